import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import BaseButton from './BaseButton.vue'
import BaseLoading from './BaseLoading.vue'
import BaseAlert from './BaseAlert.vue'

describe('BaseButton', () => {
  it.each([
    [{}, true],
    [{ disabled: true }, false],
    [{ loading: true }, false],
  ])('with %o emits click: %s', async (props, emits) => {
    const wrapper = mount(BaseButton, { props, slots: { default: 'Go' } })
    await wrapper.trigger('click')
    expect(wrapper.emitted('click') !== undefined).toBe(emits)
    expect(wrapper.attributes('disabled') !== undefined).toBe(!emits)
  })

  it('defaults to a medium secondary button of type button', () => {
    const wrapper = mount(BaseButton)
    expect(wrapper.classes()).toEqual(expect.arrayContaining(['is-secondary', 'is-md']))
    expect(wrapper.attributes('type')).toBe('button')
  })
})

describe('BaseLoading', () => {
  it.each([
    [undefined, '40px'],
    [24, '24px'],
    ['3em', '3em'],
    ['not a length', ''],
  ])('size %s gives width %s', (size, width) => {
    const wrapper = mount(BaseLoading, { props: size === undefined ? {} : { size } })
    expect((wrapper.get('.base-loading__spinner').element as HTMLElement).style.width).toBe(width)
  })
})

describe('BaseAlert', () => {
  it('takes its type as a class and emits close', async () => {
    const wrapper = mount(BaseAlert, { props: { message: 'Oops' } })
    expect(wrapper.classes()).toContain('is-error')
    await wrapper.get('button').trigger('click')
    expect(wrapper.emitted('close')).toHaveLength(1)
  })
})

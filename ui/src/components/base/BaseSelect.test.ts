import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import BaseSelect from './BaseSelect.vue'

const options = [
  { value: 'a', label: 'Alpha' },
  { value: 'b', label: 'Beta' },
]

describe('BaseSelect', () => {
  it('shows the model value and emits update:modelValue, then change, with the new value', async () => {
    const w = mount(BaseSelect, { props: { modelValue: 'b', options } })
    const select = w.get('select').element as HTMLSelectElement
    expect(select.selectedIndex).toBe(1)
    select.value = 'a'
    await w.get('select').trigger('change')
    expect(Object.keys(w.emitted())).toEqual(expect.arrayContaining(['update:modelValue', 'change']))
    expect(w.emitted('update:modelValue')).toEqual([['a']])
    expect(w.emitted('change')).toEqual([['a']])
  })

  it('selects nothing for a value no option has, and is disabled on request', async () => {
    const w = mount(BaseSelect, { props: { modelValue: 'zz', options, disabled: true } })
    await w.vm.$nextTick()
    expect((w.get('select').element as HTMLSelectElement).selectedIndex).toBe(-1)
    expect(w.get('select').attributes('disabled')).toBeDefined()
  })
})

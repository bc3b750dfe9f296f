import { describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { nextTick } from 'vue'
import I18NextVue from 'i18next-vue'
import { i18n, initLocalization } from '../i18n'
import SearchBox from './SearchBox.vue'

await initLocalization('en')

function mountBox(props: Record<string, unknown> = {}) {
  return mount(SearchBox, {
    attachTo: document.body,
    props: { open: true, value: 'img', ...props },
    global: { plugins: [[I18NextVue, { i18next: i18n }]] },
  })
}

describe('SearchBox', () => {
  it.each([
    ['no computed matches', { resultTotal: null }, ''],
    ['a blank input', { value: '  ', resultTotal: 2, resultIndex: 0 }, ''],
    ['empty matches', { resultTotal: 0, resultIndex: -1 }, '0/0'],
    ['the second of seven', { resultTotal: 7, resultIndex: 1 }, '2/7'],
    ['an active position below 0', { resultTotal: 3, resultIndex: -1 }, '1/3'],
    ['an active position past the end', { resultTotal: 3, resultIndex: 9 }, '3/3'],
  ])('counter with %s: "%s"', (_name, props, text) => {
    const w = mountBox(props)
    expect(w.get('[data-testid="search-counter"]').text()).toBe(text)
    w.unmount()
  })

  it('takes the focus with its text selected, and labels its parts', async () => {
    const w = mountBox()
    await nextTick()
    const input = w.get('input').element as HTMLInputElement
    expect(document.activeElement).toBe(input)
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, 3])
    expect(w.get('input').attributes()).toMatchObject({
      placeholder: 'Search file name',
      'aria-label': 'Search file name',
      autocomplete: 'off',
    })
    expect(w.findAll('button').map((b) => b.attributes('aria-label'))).toEqual(['Previous match', 'Next match', 'Close search'])
    w.unmount()
  })

  it('submits on Enter, closes on Escape without the window seeing it, and keeps Ctrl+F from the web view', async () => {
    const w = mountBox()
    const seen = vi.fn()
    window.addEventListener('keydown', seen)
    const input = w.get('input')
    const press = (init: KeyboardEventInit) => {
      const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init })
      input.element.dispatchEvent(event)
      return event.defaultPrevented
    }
    expect([press({ key: 'Enter' }), press({ key: 'Escape' }), press({ key: 'f', ctrlKey: true }), press({ key: '+' })]).toEqual([
      true,
      true,
      true,
      false,
    ])
    expect([w.emitted('submit'), w.emitted('close')]).toEqual([[[]], [[]]])
    expect(seen.mock.calls.map(([e]) => (e as KeyboardEvent).key)).toEqual(['Enter', 'f', '+'])
    await input.setValue('abc')
    expect(w.emitted('input')?.at(-1)).toEqual(['abc'])
    window.removeEventListener('keydown', seen)
    w.unmount()
  })

  it('disables previous and next without matches', () => {
    const w = mountBox({ hasResults: false })
    expect(w.findAll('button').map((b) => b.attributes('disabled') !== undefined)).toEqual([true, true, false])
    w.unmount()
  })
})

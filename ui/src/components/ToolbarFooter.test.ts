import { afterEach, describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import I18NextVue from 'i18next-vue'
import { installFakeBridge, type FakeBridge } from '../bridge/testing'
import { i18n, initLocalization } from '../i18n'
import ToolbarFooter from './ToolbarFooter.vue'

await initLocalization('en')

let bridge: FakeBridge
afterEach(() => bridge.restore())

function mountToolbar(props: Record<string, unknown> = {}, os = 'linux') {
  bridge = installFakeBridge({ osType: os })
  return mount(ToolbarFooter, {
    attachTo: document.body,
    props: { zoomPercentage: '100%', pageIndicator: '3/120', ...props },
    global: { plugins: [[I18NextVue, { i18next: i18n }]] },
  })
}

const tooltips = (w: ReturnType<typeof mountToolbar>) => w.findAll('.toolbar-tooltip').map((t) => t.findAll('span').map((s) => s.text()))

describe('ToolbarFooter', () => {
  it('has four groups of buttons, each reporting its own event in order', async () => {
    const w = mountToolbar()
    expect(w.findAll('.toolbar-group').map((g) => g.findAll('button').length)).toEqual([2, 2, 5, 1])
    expect(w.get('[data-testid="toolbar-page"]').text()).toBe('3/120')
    expect(w.get('[data-testid="toolbar-zoom"]').text()).toBe('100%')
    for (const button of w.findAll('button')) await button.trigger('click')
    const order = ['prev', 'next', 'zoomOut', 'zoomIn', 'fitWindow', 'fitActual', 'rotateRight', 'flipHorizontal', 'play', 'toggleInfo']
    for (const name of order) expect(w.emitted(name), name).toHaveLength(1)
    w.unmount()
  })

  it.each([
    ['linux', 'Ctrl'],
    ['macos', 'Command'],
  ])('on %s shows the titles with their shortcuts written with %s', (os, mod) => {
    const w = mountToolbar({}, os)
    expect(tooltips(w)).toEqual([
      ['Previous', 'Shortcut: ←'],
      ['Next', 'Shortcut: →'],
      ['Zoom Out', `Shortcut: ${mod} + -`],
      ['Zoom In', `Shortcut: ${mod} + +`],
      ['Fit Window', `Shortcut: ${mod} + 9`],
      ['Actual Size', `Shortcut: ${mod} + 0`],
      ['Rotate Right', `Shortcut: ${mod} + R`],
      ['Flip Horizontal', `Shortcut: ${mod} + T`],
      ['Play', 'Shortcut: None'],
      ['Metadata', `Shortcut: ${mod} + I`],
    ])
    expect(w.findAll('button').map((b) => b.attributes('aria-label'))[8]).toBe('Play')
    w.unmount()
  })

  it('shows Pause while playing and the info button active while the panel is open', () => {
    const w = mountToolbar({ isPlaying: true, isInfoOpen: true })
    expect(w.get('[data-testid="toolbar-play"] button').attributes('aria-label')).toBe('Pause')
    expect(w.get('[data-testid="toolbar-toggleInfo"] button').classes()).toContain('is-active')
    w.unmount()
  })

  it('drops the focus when the pointer leaves the band', async () => {
    const w = mountToolbar()
    const button = w.get('[data-testid="toolbar-next"] button').element as HTMLButtonElement
    button.focus()
    expect(document.activeElement).toBe(button)
    await w.get('.toolbar-shell').trigger('pointerleave')
    expect(document.activeElement).not.toBe(button)
    w.unmount()
  })
})

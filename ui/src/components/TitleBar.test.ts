import { afterEach, beforeAll, describe, expect, it } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import I18NextVue from 'i18next-vue'
import { installFakeBridge, type FakeBridge } from '../bridge/testing'
import { i18n, initLocalization } from '../i18n'
import TitleBar from './TitleBar.vue'
import WindowControls from './WindowControls.vue'

let bridge: FakeBridge
let wrapper: VueWrapper | undefined

beforeAll(async () => {
  const b = installFakeBridge()
  await initLocalization('en')
  b.restore()
})
afterEach(() => {
  wrapper?.unmount()
  bridge?.restore()
})

const flush = () => new Promise((resolve) => setTimeout(resolve, 0))
const global = { plugins: [[I18NextVue, { i18next: i18n }]] as never }

describe('title bar', () => {
  it.each([
    ['', 'Pelura'],
    [undefined, 'Pelura'],
    ['IMG_0001.jpg', 'IMG_0001.jpg'],
  ])('title %j shows %s', async (title, shown) => {
    bridge = installFakeBridge()
    bridge.on('plugin:window|is_fullscreen', () => false)
    wrapper = mount(TitleBar, { props: { title }, global })
    await flush()
    expect(wrapper.find('[data-testid="title-bar-title"]').text()).toBe(shown)
  })

  it('hides in full screen and comes back after a resize', async () => {
    bridge = installFakeBridge()
    let fullscreen = true
    bridge.on('plugin:window|is_fullscreen', () => fullscreen)
    wrapper = mount(TitleBar, { props: { title: 'x' }, global })
    await flush()
    expect(wrapper.find('[data-testid="title-bar"]').exists()).toBe(false)
    fullscreen = false
    bridge.emit('window-resized', { width: 800, height: 600 }, 'main')
    await flush()
    expect(wrapper.find('[data-testid="title-bar"]').exists()).toBe(true)
  })

  it.each([
    [
      'a press and a move of a few pixels moves the window',
      [
        ['down', 1, 100, 100],
        ['move', 1, 104, 103],
      ],
      ['start_dragging'],
    ],
    [
      'a press that barely moves does not',
      [
        ['down', 1, 100, 100],
        ['move', 1, 102, 101],
        ['up', 0, 102, 101],
      ],
      [],
    ],
    [
      'a double press maximises and never moves',
      [
        ['down', 1, 100, 100],
        ['up', 0, 100, 100],
        ['down', 2, 100, 100],
        ['move', 1, 120, 100],
      ],
      ['internal_toggle_maximize'],
    ],
    [
      'a move after the release does not',
      [
        ['down', 1, 100, 100],
        ['up', 0, 100, 100],
        ['move', 0, 140, 100],
      ],
      [],
    ],
    [
      'a move seen without the button held ends the press',
      [
        ['down', 1, 100, 100],
        ['move', 0, 140, 100],
        ['move', 1, 180, 100],
      ],
      [],
    ],
    [
      'the right button does nothing',
      [
        ['down-right', 1, 100, 100],
        ['move', 2, 140, 100],
      ],
      [],
    ],
  ] as const)('%s', async (_name, steps, calls) => {
    bridge = installFakeBridge()
    bridge.on('plugin:window|is_fullscreen', () => false)
    bridge.on('plugin:window|start_dragging', () => null)
    bridge.on('plugin:window|internal_toggle_maximize', () => null)
    wrapper = mount(TitleBar, { global, attachTo: document.body })
    await flush()
    const centre = wrapper.find('[data-drag-region]')
    for (const [kind, n, x, y] of steps) {
      const at = { screenX: x, screenY: y }
      if (kind === 'down') await centre.trigger('mousedown', { button: 0, detail: n, buttons: 1, ...at })
      else if (kind === 'down-right') await centre.trigger('mousedown', { button: 2, detail: n, buttons: 2, ...at })
      else window.dispatchEvent(new MouseEvent(kind === 'move' ? 'mousemove' : 'mouseup', { buttons: n, ...at }))
    }
    await flush()
    expect(bridge.calls.map((c) => c.cmd).filter((c) => c !== 'plugin:window|is_fullscreen')).toEqual(
      calls.map((c) => `plugin:window|${c}`),
    )
  })
})

describe('window controls', () => {
  it('minimises, toggles maximise with its own icon state, and closes', async () => {
    bridge = installFakeBridge()
    for (const op of ['minimize', 'toggle_maximize', 'close']) bridge.on(`plugin:window|${op}`, () => null)
    wrapper = mount(WindowControls, { global })
    expect(wrapper.findAll('button').map((b) => b.attributes('aria-label'))).toEqual(['Minimize', 'Maximize', 'Close'])
    const maximise = wrapper.find('[data-testid="window-maximize"]')
    expect(maximise.attributes('data-maximized')).toBe('false')
    await wrapper.find('[data-testid="window-minimize"]').trigger('click')
    await maximise.trigger('click')
    expect(maximise.attributes('data-maximized')).toBe('true')
    await maximise.trigger('click')
    expect(maximise.attributes('data-maximized')).toBe('false')
    await wrapper.find('[data-testid="window-close"]').trigger('click')
    expect(bridge.calls.map((c) => c.cmd)).toEqual([
      'plugin:window|minimize',
      'plugin:window|toggle_maximize',
      'plugin:window|toggle_maximize',
      'plugin:window|close',
    ])
  })

  it('shows only the close button when asked', () => {
    bridge = installFakeBridge()
    wrapper = mount(WindowControls, { props: { onlyClose: true }, global })
    expect(wrapper.findAll('button').map((b) => b.attributes('data-testid'))).toEqual(['window-close'])
  })
})

import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import I18NextVue from 'i18next-vue'
import { installFakeBridge, type FakeBridge } from '../bridge/testing'
import { i18n, initLocalization } from '../i18n'
import { feedbackUrl } from '../lib/pageConfig'
import MenuBar from './MenuBar.vue'

let bridge: FakeBridge
let wrapper: VueWrapper | undefined

beforeAll(async () => {
  const b = installFakeBridge()
  await initLocalization('en')
  b.restore()
})

afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  bridge?.restore()
  vi.useRealTimers()
})

const recent = [
  { path: '/photos/trip', isDirectory: true, timestamp: 2 },
  { path: 'C:\\pics\\', isDirectory: true, timestamp: 1 },
  { path: '/photos/a.jpg', isDirectory: false, timestamp: 0 },
]

function mountMenu(recentItems = recent) {
  bridge = installFakeBridge()
  wrapper = mount(MenuBar, {
    props: { recentItems },
    attachTo: document.body,
    global: { plugins: [[I18NextVue, { i18next: i18n }]] },
  })
  return wrapper
}

const open = (w: VueWrapper) =>
  (['file', 'edit', 'view', 'help'] as const).filter((m) => w.find(`[data-testid="menu-${m}-dropdown"]`).exists())

const flush = () => new Promise((resolve) => setTimeout(resolve, 0))

describe('menu bar', () => {
  it('opens, switches and closes menus from their labels', async () => {
    const w = mountMenu()
    expect(w.findAll('.menu-label').map((l) => l.text())).toEqual(['File', 'Edit', 'View', 'Help'])
    await w.find('[data-testid="menu-file"]').trigger('click')
    expect(open(w)).toEqual(['file'])
    await w.find('[data-testid="menu-edit"]').trigger('click')
    expect(open(w)).toEqual(['edit'])
    await w.find('[data-testid="menu-edit"]').trigger('click')
    expect(open(w)).toEqual([])
  })

  it('closes on a click elsewhere in the window and on Escape', async () => {
    const w = mountMenu()
    await w.find('[data-testid="menu-file"]').trigger('click')
    document.body.dispatchEvent(new MouseEvent('click', { bubbles: true }))
    await w.vm.$nextTick()
    expect(open(w)).toEqual([])
    await w.find('[data-testid="menu-help"]').trigger('click')
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))
    await w.vm.$nextTick()
    expect(open(w)).toEqual([])
  })

  it('stops listening when unmounted', async () => {
    const w = mountMenu()
    const removed = vi.spyOn(window, 'removeEventListener')
    w.unmount()
    wrapper = undefined
    expect(removed.mock.calls.map((c) => c[0]).sort()).toEqual(['click', 'keydown'])
  })

  it('emits the item actions and closes the menu', async () => {
    const w = mountMenu()
    const cases: Array<[string, string, string]> = [
      ['file', 'menu-open-file', 'openFile'],
      ['file', 'menu-open-directory', 'openDirectory'],
      ['edit', 'menu-search', 'toggleSearch'],
      ['view', 'menu-toggle-thumbnails', 'toggleThumbnails'],
    ]
    for (const [menu, item, event] of cases) {
      await w.find(`[data-testid="menu-${menu}"]`).trigger('click')
      await w.find(`[data-testid="${item}"]`).trigger('click')
      expect(w.emitted(event), event).toHaveLength(1)
      expect(open(w)).toEqual([])
    }
    expect(w.find('[data-testid="menu-file"]').exists()).toBe(true)
  })

  it('calls the host for Settings, Quit and Feedback', async () => {
    const w = mountMenu()
    bridge.on('open_settings_window', () => null)
    bridge.on('quit_app', () => null)
    bridge.on('plugin:opener|open_url', () => null)
    for (const [menu, item] of [
      ['file', 'menu-settings'],
      ['file', 'menu-quit'],
      ['help', 'menu-feedback'],
    ]) {
      await w.find(`[data-testid="menu-${menu}"]`).trigger('click')
      await w.find(`[data-testid="${item}"]`).trigger('click')
    }
    expect(bridge.calls).toEqual([
      { cmd: 'open_settings_window', args: {} },
      { cmd: 'quit_app', args: {} },
      { cmd: 'plugin:opener|open_url', args: { url: feedbackUrl } },
    ])
    expect(feedbackUrl).toMatch(/^https:\/\//)
  })

  it('shows the About box with the name and version', async () => {
    const w = mountMenu()
    bridge.on('app_metadata', () => ({ name: 'Pelura', version: '1.3.12' }))
    bridge.on('plugin:dialog|message', () => new Promise(() => {}))
    await w.find('[data-testid="menu-help"]').trigger('click')
    await w.find('[data-testid="menu-about"]').trigger('click')
    await flush()
    const message = bridge.calls.find((c) => c.cmd === 'plugin:dialog|message')
    expect(message?.args).toMatchObject({ title: 'Pelura', message: 'Pelura\nVersion: 1.3.12' })
    // Closed although the box has not been dismissed.
    expect(open(w)).toEqual([])
  })

  it('keeps the menu open and shows no box when the metadata fails', async () => {
    const w = mountMenu()
    bridge.on('app_metadata', () => {
      throw 'nope'
    })
    vi.spyOn(console, 'error').mockImplementation(() => {})
    await w.find('[data-testid="menu-help"]').trigger('click')
    await w.find('[data-testid="menu-about"]').trigger('click')
    await flush()
    expect(bridge.calls.map((c) => c.cmd)).toEqual(['app_metadata'])
    expect(open(w)).toEqual(['help'])
  })

  it('has no Open Recent entry without recent items', async () => {
    const w = mountMenu([])
    await w.find('[data-testid="menu-file"]').trigger('click')
    expect(w.find('[data-testid="menu-open-recent"]').exists()).toBe(false)
  })

  it('lists recent items by their last component and selects one', async () => {
    const w = mountMenu()
    await w.find('[data-testid="menu-file"]').trigger('click')
    await w.find('[data-testid="menu-open-recent"]').trigger('mouseenter')
    const items = w.findAll('[data-testid="menu-recent-submenu"] .menu-item')
    expect(items.map((i) => i.text())).toEqual(['trip', 'C:\\pics\\', 'a.jpg', 'Clear'])
    expect(items[0].attributes('title')).toBe('/photos/trip')
    await items[2].trigger('click')
    expect(w.emitted('selectRecent')).toEqual([['/photos/a.jpg', false]])
    expect(open(w)).toEqual([])
  })

  it('keeps the submenu open when the pointer crosses to it within 100 ms', async () => {
    vi.useFakeTimers()
    const w = mountMenu()
    await w.find('[data-testid="menu-file"]').trigger('click')
    const entry = w.find('[data-testid="menu-open-recent"]')
    await entry.trigger('mouseenter')
    await entry.trigger('mouseleave')
    vi.advanceTimersByTime(60)
    await w.find('[data-testid="menu-recent-submenu"]').trigger('mouseenter')
    vi.advanceTimersByTime(200)
    await w.vm.$nextTick()
    expect(w.find('[data-testid="menu-recent-submenu"]').exists()).toBe(true)
    await w.find('[data-testid="menu-recent-submenu"]').trigger('mouseleave')
    vi.advanceTimersByTime(99)
    await w.vm.$nextTick()
    expect(w.find('[data-testid="menu-recent-submenu"]').exists()).toBe(true)
    vi.advanceTimersByTime(1)
    await w.vm.$nextTick()
    expect(w.find('[data-testid="menu-recent-submenu"]').exists()).toBe(false)
    expect(open(w)).toEqual(['file'])
  })
})

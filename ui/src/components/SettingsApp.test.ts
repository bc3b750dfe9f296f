import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import I18NextVue from 'i18next-vue'
import { installFakeBridge, type FakeBridge } from '../bridge/testing'
import { createSettingsStore, type SettingsStore } from '../composables/useSettings'
import { i18n, initLocalization } from '../i18n'

const holder = vi.hoisted(() => ({ store: null as SettingsStore | null }))
vi.mock('../composables/useSettings', async (original) => ({
  ...(await original<typeof import('../composables/useSettings')>()),
  useSettings: () => holder.store!,
}))

const { default: SettingsApp } = await import('./SettingsApp.vue')

let bridge: FakeBridge
let wrapper: VueWrapper | undefined

const flush = () => new Promise((resolve) => setTimeout(resolve, 0))
const stored = { recursiveSubdirectories: true, theme: 'dark', language: 'en', autoplayIntervalMs: 2000, wheelZoomStep: 0.1 }

interface Options {
  settings?: Record<string, unknown>
  stats?: () => unknown
  clear?: () => unknown
}

async function mountSettings({
  settings = stored,
  stats = () => ({ bytes: 1536, count: 3, path: '/data/thumbnails' }),
  clear,
}: Options = {}) {
  bridge = installFakeBridge()
  bridge.on('get_settings', () => settings)
  bridge.on('update_settings', () => null)
  bridge.on('emit_settings_changed', () => null)
  bridge.on('get_thumbnail_cache_stats', stats)
  bridge.on('clear_thumbnail_cache', clear ?? (() => ({ bytes: 0, count: 0, path: '/data/thumbnails' })))
  bridge.on('reveal_in_thumbnail_cache', () => null)
  bridge.on('plugin:window|is_fullscreen', () => false)
  holder.store = createSettingsStore()
  await holder.store.ensureSettingsLoaded()
  await i18n.changeLanguage('en')
  wrapper = mount(SettingsApp, { attachTo: document.body, global: { plugins: [[I18NextVue, { i18next: i18n }]] } })
  await flush()
  await flush()
  return wrapper
}

const saves = () => bridge.calls.filter((c) => c.cmd === 'update_settings' || c.cmd === 'emit_settings_changed')
const savedRecords = () => bridge.calls.filter((c) => c.cmd === 'update_settings').map((c) => c.args.settings as Record<string, unknown>)

async function commit(w: VueWrapper, testId: string, text: string) {
  const input = w.get(`[data-testid="${testId}"]`)
  ;(input.element as HTMLInputElement).value = text
  await input.trigger('change')
  await flush()
  return (input.element as HTMLInputElement).value
}

beforeAll(async () => {
  const b = installFakeBridge()
  await initLocalization('en')
  b.restore()
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  bridge?.restore()
  vi.restoreAllMocks()
})

describe('settings page', () => {
  it('saves and announces nothing when opened', async () => {
    await mountSettings()
    await flush()
    expect(saves()).toEqual([])
  })

  it('one change gives one update and one announcement', async () => {
    const w = await mountSettings()
    await w.get('[data-value="light"]').trigger('click')
    await flush()
    expect(saves().map((c) => c.cmd)).toEqual(['update_settings', 'emit_settings_changed'])
    expect(savedRecords()[0]).toEqual({ ...stored, theme: 'light' })
    expect(w.get('[data-value="light"]').classes()).toContain('is-active')
    expect(document.documentElement.getAttribute('data-theme')).toBe('light')
  })

  it('lays out the theme buttons, the language names and the checkbox', async () => {
    const w = await mountSettings()
    expect(w.findAll('.theme-button').map((b) => b.text())).toEqual(['Light', 'Dark', 'System'])
    expect(w.get('[data-value="dark"]').classes()).toContain('is-active')
    expect(w.findAll('option').map((o) => o.text())).toEqual([
      'Deutsch',
      'English',
      'Français',
      'Italiano',
      '日本語',
      '한국어',
      'Русский',
      '简体中文',
      '繁體中文',
    ])
    const box = w.get('[data-testid="recursive-checkbox"]')
    expect((box.element as HTMLInputElement).checked).toBe(true)
    await box.trigger('change')
    await flush()
    expect(savedRecords()).toEqual([{ ...stored, recursiveSubdirectories: false }])
  })

  it.each([
    ['0.05', '2.0', null],
    ['abc', '2.0', null],
    ['', '2.0', null],
    ['0.1', '0.1', 100],
    ['2.5', '2.5', 2500],
    ['0.15', '0.2', 150],
    // The shown 2.0 stays, so only the rewrite after the change puts it back.
    ['2.04', '2.0', 2040],
  ])('interval %s shows %s and stores %s', async (text, shown, ms) => {
    const w = await mountSettings()
    expect(await commit(w, 'interval-input', text)).toBe(shown)
    expect(savedRecords().map((r) => r.autoplayIntervalMs)).toEqual(ms === null ? [] : [ms])
  })

  it.each([
    ['1.5', '0.1', null],
    ['0', '0.1', null],
    ['x', '0.1', null],
    ['1', '1', 1],
    ['0.01', '0.01', 0.01],
    ['0.015', '0.015', 0.015],
  ])('wheel step %s shows %s and stores %s', async (text, shown, step) => {
    const w = await mountSettings()
    expect(await commit(w, 'wheel-step-input', text)).toBe(shown)
    expect(savedRecords().map((r) => r.wheelZoomStep)).toEqual(step === null ? [] : [step])
  })

  it('reads 1.50 KB · 3 items for 1,536 bytes in 3 files', async () => {
    const w = await mountSettings()
    expect(w.get('[data-testid="cache-line"]').text()).toBe('1.50 KB·3 items')
    expect(w.get('[data-testid="cache-size"]').text()).toBe('1.50 KB')
    expect(w.get('[data-testid="cache-count"]').text()).toBe('3 items')
  })

  it('shows "-" for both parts and the failure in the alert without statistics', async () => {
    const w = await mountSettings({
      stats: () => {
        throw '创建目录失败: Permission denied (os error 13)'
      },
    })
    expect(w.get('[data-testid="cache-size"]').text()).toBe('-')
    expect(w.get('[data-testid="cache-count"]').text()).toBe('-')
    expect(w.get('[data-testid="settings-error"]').text()).toContain('Could not create the folder: Permission denied (os error 13)')
    await w.get('[data-testid="settings-error"] button').trigger('click')
    expect(w.find('[data-testid="settings-error"]').exists()).toBe(false)
  })

  it('keeps both buttons busy until the statistics arrive', async () => {
    let answer: (v: unknown) => void = () => {}
    const w = await mountSettings({ stats: () => new Promise((resolve) => (answer = resolve)) })
    expect(w.get('[data-testid="cache-clear"]').attributes('disabled')).toBeDefined()
    expect(w.get('[data-testid="cache-reveal"]').attributes('disabled')).toBeDefined()
    answer({ bytes: 10, count: 1, path: '/t' })
    await flush()
    expect(w.get('[data-testid="cache-clear"]').attributes('disabled')).toBeUndefined()
  })

  it('Clear empties the cache and its line; reveal opens the cache folder', async () => {
    const w = await mountSettings()
    await w.get('[data-testid="cache-clear"]').trigger('click')
    await flush()
    expect(bridge.calls.filter((c) => c.cmd === 'clear_thumbnail_cache')).toHaveLength(1)
    expect(w.get('[data-testid="cache-line"]').text()).toBe('0 B·0 items')
    await w.get('[data-testid="cache-reveal"]').trigger('click')
    await flush()
    expect(bridge.calls.filter((c) => c.cmd === 'reveal_in_thumbnail_cache').map((c) => c.args)).toEqual([{ path: '/data/thumbnails' }])
  })

  it('an unknown stored language leaves the select empty; choosing an entry replaces it', async () => {
    const w = await mountSettings({ settings: { ...stored, language: 'pt-BR' } })
    const select = w.get('[data-testid="language-select"] select').element as HTMLSelectElement
    expect(select.selectedIndex).toBe(-1)
    select.value = 'de'
    await w.get('[data-testid="language-select"] select').trigger('change')
    await flush()
    expect(savedRecords().map((r) => r.language)).toEqual(['de'])
    expect(i18n.language).toBe('de')
    expect(w.get('.settings-app').text()).toContain('Einstellungen')
    await i18n.changeLanguage('en')
  })

  it('retitles the native window when the language changes, on Linux too', async () => {
    const w = await mountSettings()
    const titles: unknown[] = []
    bridge.on('plugin:window|set_title', (args) => void titles.push(args.title))
    const select = w.get('[data-testid="language-select"] select')
    ;(select.element as HTMLSelectElement).value = 'ru'
    await select.trigger('change')
    await flush()
    await flush()
    expect(titles.at(-1)).toBe('Настройки')
    await i18n.changeLanguage('en')
  })

  it('follows an announcement from another window without saving it', async () => {
    const w = await mountSettings()
    bridge.emit('settings-changed', { ...stored, theme: 'light', autoplayIntervalMs: 3500 })
    await flush()
    expect(w.get('[data-value="light"]').classes()).toContain('is-active')
    expect((w.get('[data-testid="interval-input"]').element as HTMLInputElement).value).toBe('3.5')
    expect(saves()).toEqual([])
  })
})

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h } from 'vue'

const App = defineComponent({ render: () => h('div', { id: 'main-root' }, 'main') })
const SettingsApp = defineComponent({ render: () => h('div', { id: 'settings-root' }, 'settings') })

const flush = () => new Promise((resolve) => setTimeout(resolve, 0))

// The settings store is one per page: every case loads a fresh page.
async function loadPage(search: string, settings: Record<string, unknown>, locale: string | null) {
  vi.resetModules()
  // A fresh localisation instance, as a new page load would have.
  vi.doMock('i18next', async () => {
    const actual = await vi.importActual<typeof import('i18next')>('i18next')
    return { ...actual, default: actual.default.createInstance() }
  })
  window.history.replaceState(null, '', '/index.html' + search)
  const { installFakeBridge } = await import('./bridge/testing')
  const bridge = installFakeBridge()
  bridge.on('get_settings', () => settings)
  bridge.on('plugin:os|locale', () => locale)
  bridge.on('update_settings', () => null)
  bridge.on('emit_settings_changed', () => null)
  const { bootstrap, isSettingsQuery } = await import('./boot')
  const { i18n } = await import('./i18n')
  return { bridge, bootstrap, isSettingsQuery, i18n }
}

const defaults = { recursiveSubdirectories: true, theme: 'system', language: '', autoplayIntervalMs: 2000, wheelZoomStep: 0.1 }

beforeEach(() => {
  document.body.innerHTML = '<div id="app"></div>'
})
afterEach(() => {
  window.history.replaceState(null, '', '/')
})

describe('bootstrap', () => {
  it('starts in the stored language without asking the system', async () => {
    const page = await loadPage('', { ...defaults, language: 'fr' }, 'de-DE')
    await page.bootstrap({ App, SettingsApp })
    await flush()
    expect(page.i18n.language).toBe('fr')
    expect(page.bridge.calls.map((c) => c.cmd)).not.toContain('plugin:os|locale')
    expect(page.bridge.calls.map((c) => c.cmd)).not.toContain('update_settings')
  })

  it('resolves an empty language from the system and writes it back once', async () => {
    const page = await loadPage('', defaults, 'ko-KR')
    await page.bootstrap({ App, SettingsApp })
    await flush()
    expect(page.i18n.language).toBe('ko')
    const updates = page.bridge.calls.filter((c) => c.cmd === 'update_settings')
    expect(updates).toHaveLength(1)
    expect(updates[0].args.settings).toEqual({ ...defaults, language: 'ko' })
  })

  it('still mounts in English when the locale query fails', async () => {
    const page = await loadPage('', defaults, null)
    page.bridge.on('plugin:os|locale', () => {
      throw 'no os plugin'
    })
    vi.spyOn(console, 'error').mockImplementation(() => {})
    await page.bootstrap({ App, SettingsApp })
    expect(page.i18n.language).toBe('en')
    expect(document.querySelector('#main-root')).not.toBeNull()
  })

  it.each([
    ['?settings=1', '#settings-root'],
    ['?settings=true', '#main-root'],
    ['?settings=01', '#main-root'],
    ['', '#main-root'],
  ])('%s mounts %s', async (search, selector) => {
    const page = await loadPage(search, { ...defaults, language: 'en' }, null)
    await page.bootstrap({ App, SettingsApp })
    expect(document.querySelector(selector)).not.toBeNull()
    expect(document.querySelectorAll('#app > div')).toHaveLength(1)
  })
})

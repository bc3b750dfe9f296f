import { afterEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, nextTick } from 'vue'
import { mount } from '@vue/test-utils'
import { installFakeBridge, type FakeBridge } from './bridge/testing'
import { applyInitialTheme, applyTheme, resolveTheme } from './theme'

let bridge: FakeBridge | undefined

// A controllable stand-in for the system's dark-mode preference.
function fakeScheme(dark: boolean) {
  const listeners = new Set<() => void>()
  const media = {
    get matches() {
      return dark
    },
    addEventListener: (_: string, l: () => void) => listeners.add(l),
    removeEventListener: (_: string, l: () => void) => listeners.delete(l),
  }
  vi.stubGlobal('matchMedia', () => media)
  return {
    set(value: boolean) {
      dark = value
      for (const l of [...listeners]) l()
    },
    listeners,
  }
}

const root = () => document.documentElement

afterEach(() => {
  bridge?.restore()
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
  vi.resetModules()
  root().removeAttribute('data-theme')
  root().style.colorScheme = ''
})

describe('theme', () => {
  it.each([
    ['system', true, 'dark'],
    ['system', false, 'light'],
    ['light', true, 'light'],
    ['dark', false, 'dark'],
    ['sepia', true, 'sepia'],
  ])('%s with a dark system %s applies %s', (preference, dark, applied) => {
    fakeScheme(dark)
    expect(resolveTheme(preference)).toBe(applied)
    applyTheme(preference)
    expect(root().getAttribute('data-theme')).toBe(applied)
    expect(root().style.colorScheme).toBe(applied)
  })

  it('applies the stored theme early, and nothing when it is empty', async () => {
    fakeScheme(false)
    bridge = installFakeBridge()
    bridge.on('get_settings', () => ({ theme: 'system' }))
    await applyInitialTheme()
    expect(root().getAttribute('data-theme')).toBe('light')
    root().removeAttribute('data-theme')
    bridge.on('get_settings', () => ({ theme: '' }))
    await applyInitialTheme()
    expect(root().hasAttribute('data-theme')).toBe(false)
  })

  it("hands its answer to the settings store's first load: get_settings is asked once", async () => {
    fakeScheme(false)
    vi.resetModules()
    const testing = await import('./bridge/testing')
    bridge = testing.installFakeBridge()
    bridge.on('get_settings', () => ({ theme: 'dark', language: 'en', wheelZoomStep: 0.3 }))
    const { askEarly } = await import('./bridge/earlyAnswers')
    const theme = await import('./theme')
    const { createSettingsStore } = await import('./composables/useSettings')
    await theme.applyInitialTheme(askEarly('get_settings', {}))
    const store = createSettingsStore()
    await store.ensureSettingsLoaded()
    expect(root().getAttribute('data-theme')).toBe('dark')
    expect(store.wheelZoomStep.value).toBe(0.3)
    expect(bridge.calls.filter((c) => c.cmd === 'get_settings')).toHaveLength(1)
  })

  it('logs a failed early load and leaves the default set', async () => {
    bridge = installFakeBridge()
    bridge.on('get_settings', () => {
      throw 'bridge down'
    })
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {})
    await applyInitialTheme()
    expect(errors).toHaveBeenCalledWith('Failed to load settings:', 'bridge down')
    expect(root().hasAttribute('data-theme')).toBe(false)
  })
})

describe('useTheme', () => {
  async function mountWithTheme(theme: string, dark: boolean) {
    const scheme = fakeScheme(dark)
    vi.resetModules()
    // Fresh modules, so that this page gets its own settings store.
    const testing = await import('./bridge/testing')
    bridge = testing.installFakeBridge()
    bridge.on('get_settings', () => ({
      recursiveSubdirectories: true,
      theme,
      language: 'en',
      autoplayIntervalMs: 2000,
      wheelZoomStep: 0.1,
    }))
    bridge.on('update_settings', () => null)
    bridge.on('emit_settings_changed', () => null)
    const { useTheme } = await import('./composables/useTheme')
    const { useSettings } = await import('./composables/useSettings')
    await useSettings().ensureSettingsLoaded()
    let api!: ReturnType<typeof useTheme>
    const wrapper = mount(defineComponent({ setup: () => ((api = useTheme()), () => h('div')) }))
    return { scheme, wrapper, api: () => api }
  }

  it('follows the system preference live only in "system" mode', async () => {
    const { scheme, wrapper, api } = await mountWithTheme('system', true)
    expect(bridge!.calls.map((c) => c.cmd)).toEqual(['get_settings'])
    scheme.set(false)
    expect(root().getAttribute('data-theme')).toBe('light')
    api().setThemePreference('dark')
    expect(root().getAttribute('data-theme')).toBe('dark')
    scheme.set(false)
    expect(root().getAttribute('data-theme')).toBe('dark')
    wrapper.unmount()
    expect(scheme.listeners.size).toBe(0)
  })

  it('applies an announced theme', async () => {
    await mountWithTheme('light', false)
    bridge!.emit('settings-changed', {
      recursiveSubdirectories: true,
      theme: 'dark',
      language: 'en',
      autoplayIntervalMs: 2000,
      wheelZoomStep: 0.1,
    })
    await nextTick()
    expect(root().getAttribute('data-theme')).toBe('dark')
  })
})

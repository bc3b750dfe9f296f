import { afterEach, describe, expect, it, vi } from 'vitest'
import { installFakeBridge, type FakeBridge } from '../bridge/testing'
import { createSettingsStore } from './useSettings'

let bridge: FakeBridge | undefined
afterEach(() => {
  bridge?.restore()
  vi.restoreAllMocks()
})

const flush = () => new Promise((resolve) => setTimeout(resolve, 0))

const stored = { recursiveSubdirectories: false, theme: 'dark', language: 'fr', autoplayIntervalMs: 3000, wheelZoomStep: 0.2 }

function saves(b: FakeBridge) {
  return b.calls.filter((c) => c.cmd === 'update_settings' || c.cmd === 'emit_settings_changed')
}

describe('settings store', () => {
  it('applies the loaded record without saving it', async () => {
    bridge = installFakeBridge()
    bridge.on('get_settings', () => stored)
    const store = createSettingsStore()
    await store.ensureSettingsLoaded()
    await flush()
    expect(store.settingsLoaded.value).toBe(true)
    expect(store.themePreference.value).toBe('dark')
    expect(store.languagePreference.value).toBe('fr')
    expect(store.autoplayIntervalMs.value).toBe(3000)
    expect(saves(bridge)).toEqual([])
  })

  it('keeps its initial values when the load fails', async () => {
    bridge = installFakeBridge()
    bridge.on('get_settings', () => {
      throw 'bridge down'
    })
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const store = createSettingsStore()
    await store.ensureSettingsLoaded()
    expect(store.settingsLoaded.value).toBe(true)
    expect(store.languagePreference.value).toBe('zh-CN')
    expect(store.themePreference.value).toBe('system')
    expect(saves(bridge)).toEqual([])
  })

  it('saves and announces one change once, the whole record in order', async () => {
    bridge = installFakeBridge()
    bridge.on('get_settings', () => stored)
    bridge.on('update_settings', () => null)
    bridge.on('emit_settings_changed', () => null)
    const store = createSettingsStore()
    await store.ensureSettingsLoaded()
    store.setThemePreference('light')
    await flush()
    const sent = saves(bridge)
    expect(sent.map((c) => c.cmd)).toEqual(['update_settings', 'emit_settings_changed'])
    const record = sent[0].args.settings as Record<string, unknown>
    expect(Object.keys(record)).toEqual(['recursiveSubdirectories', 'theme', 'language', 'autoplayIntervalMs', 'wheelZoomStep'])
    expect(record).toEqual({ ...stored, theme: 'light' })
    expect(sent[1].args.settings).toEqual(record)
  })

  it('applies an announcement without saving again', async () => {
    bridge = installFakeBridge()
    bridge.on('get_settings', () => stored)
    const store = createSettingsStore()
    await store.ensureSettingsLoaded()
    bridge.emit('settings-changed', { ...stored, language: 'ja', wheelZoomStep: undefined })
    await flush()
    expect(store.languagePreference.value).toBe('ja')
    expect(store.wheelZoomStep.value).toBe(0.1)
    expect(saves(bridge)).toEqual([])
  })

  it('does not lose a change made while a save is in flight', async () => {
    bridge = installFakeBridge()
    bridge.on('get_settings', () => stored)
    let release!: () => void
    const firstUpdate = new Promise<void>((resolve) => (release = resolve))
    let updates = 0
    bridge.on('update_settings', () => (++updates === 1 ? firstUpdate : null))
    bridge.on('emit_settings_changed', () => null)
    const store = createSettingsStore()
    await store.ensureSettingsLoaded()
    store.setThemePreference('light')
    store.setAutoplayIntervalMs(500)
    await flush()
    expect(saves(bridge).map((c) => c.cmd)).toEqual(['update_settings'])
    release()
    await flush()
    const sent = saves(bridge)
    expect(sent.map((c) => c.cmd)).toEqual(['update_settings', 'emit_settings_changed', 'update_settings', 'emit_settings_changed'])
    expect(sent[2].args.settings).toMatchObject({ theme: 'light', autoplayIntervalMs: 500 })
  })

  it('announces nothing after a failed write', async () => {
    bridge = installFakeBridge()
    bridge.on('get_settings', () => stored)
    bridge.on('update_settings', () => {
      throw '写入失败'
    })
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {})
    const store = createSettingsStore()
    await store.ensureSettingsLoaded()
    store.setWheelZoomStep(0.5)
    await flush()
    expect(saves(bridge).map((c) => c.cmd)).toEqual(['update_settings'])
    expect(errors).toHaveBeenCalledWith('Failed to save settings:', '写入失败')
    expect(store.wheelZoomStep.value).toBe(0.5)
  })
})

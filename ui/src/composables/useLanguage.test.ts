import { afterEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h } from 'vue'
import { mount } from '@vue/test-utils'

const flush = () => new Promise((resolve) => setTimeout(resolve, 0))
const record = { recursiveSubdirectories: true, theme: 'dark', language: 'en', autoplayIntervalMs: 2000, wheelZoomStep: 0.1 }

afterEach(() => vi.resetModules())

// A fresh page: its own settings store and bridge modules.
async function mountPage(os: string) {
  vi.resetModules()
  const { installFakeBridge } = await import('../bridge/testing')
  const bridge = installFakeBridge({ osType: os })
  bridge.on('get_settings', () => record)
  bridge.on('update_settings', () => null)
  bridge.on('emit_settings_changed', () => null)
  bridge.on('set_menu_language', () => {
    throw 'not on this platform'
  })
  const { default: I18NextVue } = await import('i18next-vue')
  const { i18n, initLocalization } = await import('../i18n')
  const { useLanguage } = await import('./useLanguage')
  await initLocalization('en')
  let api!: ReturnType<typeof useLanguage>
  const Root = defineComponent({
    setup: () => ((api = useLanguage()), () => h('span', i18n.t('settings.title'))),
  })
  const wrapper = mount(defineComponent({ components: { Root }, template: '<div><Root /><i>{{ $t("toolbar.play") }}</i></div>' }), {
    global: { plugins: [[I18NextVue, { i18next: i18n }]] },
  })
  await flush()
  return { bridge, wrapper, i18n, api: () => api }
}

describe('useLanguage', () => {
  it('follows a language announced by another window, without saving it', async () => {
    const { bridge, wrapper, i18n } = await mountPage('linux')
    expect(wrapper.find('i').text()).toBe('Play')
    bridge.emit('settings-changed', { ...record, language: 'de' })
    await flush()
    expect(i18n.language).toBe('de')
    expect(wrapper.find('i').text()).toBe('Abspielen')
    expect(bridge.calls.map((c) => c.cmd)).toEqual(['get_settings'])
  })

  it('stores a chosen language and tells the native menu only on macOS', async () => {
    for (const [os, menuCalls] of [
      ['linux', 0],
      ['macos', 1],
    ] as const) {
      const { bridge, api, i18n } = await mountPage(os)
      bridge.calls.length = 0
      api().setLanguagePreference('ru')
      await flush()
      expect(i18n.language).toBe('ru')
      expect(bridge.calls.filter((c) => c.cmd === 'update_settings')).toHaveLength(1)
      const menu = bridge.calls.filter((c) => c.cmd === 'set_menu_language')
      expect(menu.length > 0 ? 1 : 0, os).toBe(menuCalls)
      if (menu.length) expect(menu[0].args).toEqual({ language: 'ru' })
    }
  })
})

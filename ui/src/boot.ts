import { createApp, type Component } from 'vue'
import I18NextVue from 'i18next-vue'
import { i18n, initLocalization } from './i18n'
import { useSettings } from './composables/useSettings'
import { markStartup } from './bridge/startupTrace'

export function isSettingsQuery(search: string): boolean {
  return new URLSearchParams(search).get('settings') === '1'
}

export interface Roots {
  App: Component
  SettingsApp: Component
}

export async function bootstrap(roots: Roots, mountPoint: string | Element = '#app') {
  const settings = useSettings()
  await settings.ensureSettingsLoaded()
  markStartup('settings loaded')
  await initLocalization(settings.languagePreference.value)
  markStartup('localisation ready')
  // An empty stored language is written back as the resolved one.
  settings.setLanguagePreference(i18n.language)
  const root = isSettingsQuery(window.location.search) ? roots.SettingsApp : roots.App
  const app = createApp(root)
  app.use(I18NextVue, { i18next: i18n })
  app.mount(mountPoint)
  markStartup('mounted')
  return app
}

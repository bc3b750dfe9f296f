import { onMounted, watch } from 'vue'
import { osType } from '../bridge'
import { setMenuLanguage } from '../bridge/host'
import { i18n, switchLanguage } from '../i18n'
import { useSettings } from './useSettings'

function syncMenuLanguage(code: string) {
  if (osType() !== 'macos') return
  setMenuLanguage(code).catch(() => {})
}

export function useLanguage() {
  const { languagePreference, setLanguagePreference: storeLanguage, ensureSettingsLoaded } = useSettings()

  async function follow(code: string) {
    if (i18n.language !== code) await switchLanguage(code)
    syncMenuLanguage(code)
  }

  onMounted(async () => {
    await ensureSettingsLoaded()
    await follow(languagePreference.value)
  })

  watch(languagePreference, (code) => void follow(code))

  function setLanguagePreference(code: string) {
    storeLanguage(code)
    void switchLanguage(code)
    syncMenuLanguage(code)
  }

  return { languagePreference, setLanguagePreference }
}

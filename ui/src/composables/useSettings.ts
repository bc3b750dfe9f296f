// The page's settings store: one per page, mirrored from the host and saved
// back whenever a value changes here.
import { ref, watch, type Ref } from 'vue'
import { listen } from '../bridge'
import { emitSettingsChanged, getSettings, updateSettings, type AppSettings, type ThemePreference } from '../bridge/host'
import { i18n } from '../i18n'

export type { AppSettings, ThemePreference }

export interface SettingsStore {
  recursiveSubdirectories: Ref<boolean>
  themePreference: Ref<ThemePreference>
  languagePreference: Ref<string>
  autoplayIntervalMs: Ref<number>
  wheelZoomStep: Ref<number>
  settingsLoaded: Ref<boolean>
  ensureSettingsLoaded: () => Promise<void>
  setRecursiveSubdirectories: (value: boolean) => void
  setThemePreference: (value: ThemePreference) => void
  setLanguagePreference: (value: string) => void
  setAutoplayIntervalMs: (value: number) => void
  setWheelZoomStep: (value: number) => void
}

type SettingsRecord = Partial<AppSettings> | null | undefined

export function createSettingsStore(): SettingsStore {
  const recursiveSubdirectories = ref(true)
  const themePreference = ref<ThemePreference>('system')
  const languagePreference = ref('zh-CN')
  const autoplayIntervalMs = ref(2000)
  const wheelZoomStep = ref(0.1)
  const settingsLoaded = ref(false)

  // Assignments from a load or an announcement must not be saved again.
  let applying = false
  let saving = false
  let changedWhileSaving = false

  function snapshot(): AppSettings {
    return {
      recursiveSubdirectories: recursiveSubdirectories.value,
      theme: themePreference.value,
      language: languagePreference.value,
      autoplayIntervalMs: autoplayIntervalMs.value,
      wheelZoomStep: wheelZoomStep.value,
    }
  }

  function apply(record: SettingsRecord, languageFallback: () => string | undefined) {
    if (!record || typeof record !== 'object') return
    applying = true
    try {
      recursiveSubdirectories.value = record.recursiveSubdirectories as boolean
      themePreference.value = record.theme as string
      const language = record.language
      languagePreference.value = language ? language : (languageFallback() ?? '')
      autoplayIntervalMs.value = record.autoplayIntervalMs ?? 2000
      wheelZoomStep.value = record.wheelZoomStep ?? 0.1
    } finally {
      applying = false
    }
  }

  async function save(): Promise<void> {
    if (saving) {
      // Saves never overlap; the one in flight is followed by another so
      // that this change is not left unsaved.
      changedWhileSaving = true
      return
    }
    saving = true
    try {
      do {
        changedWhileSaving = false
        const settings = snapshot()
        try {
          await updateSettings(settings)
          await emitSettingsChanged(settings)
        } catch (e) {
          console.error('Failed to save settings:', e)
        }
      } while (changedWhileSaving)
    } finally {
      saving = false
    }
  }

  watch(
    [recursiveSubdirectories, themePreference, languagePreference, autoplayIntervalMs, wheelZoomStep],
    () => {
      if (!applying) void save()
    },
    { flush: 'sync' },
  )

  const loading = (async () => {
    try {
      const record = await getSettings()
      apply(record, () => i18n.language)
    } catch (e) {
      console.error('Failed to load settings:', e)
    } finally {
      settingsLoaded.value = true
    }
  })()

  void listen<AppSettings>('settings-changed', (event) => {
    const record = event.payload
    if (!record || typeof record !== 'object') return
    apply(record, () => record.language)
  })

  return {
    recursiveSubdirectories,
    themePreference,
    languagePreference,
    autoplayIntervalMs,
    wheelZoomStep,
    settingsLoaded,
    ensureSettingsLoaded: () => (settingsLoaded.value ? Promise.resolve() : loading),
    setRecursiveSubdirectories: (value) => void (recursiveSubdirectories.value = value),
    setThemePreference: (value) => void (themePreference.value = value),
    setLanguagePreference: (value) => void (languagePreference.value = value),
    setAutoplayIntervalMs: (value) => void (autoplayIntervalMs.value = value),
    setWheelZoomStep: (value) => void (wheelZoomStep.value = value),
  }
}

let store: SettingsStore | null = null

export function useSettings(): SettingsStore {
  if (!store) store = createSettingsStore()
  return store
}

import { onBeforeUnmount, onMounted, watch } from 'vue'
import { applyTheme, darkSchemeQuery } from '../theme'
import { useSettings, type ThemePreference } from './useSettings'

export function useTheme() {
  const { themePreference, setThemePreference: storeTheme } = useSettings()
  let media: MediaQueryList | null = null

  const onSchemeChange = () => {
    if (themePreference.value === 'system') applyTheme('system')
  }

  onMounted(() => {
    media = window.matchMedia?.(darkSchemeQuery) ?? null
    media?.addEventListener('change', onSchemeChange)
  })
  onBeforeUnmount(() => {
    media?.removeEventListener('change', onSchemeChange)
    media = null
  })

  // The value present at mount was applied by the early theme step.
  watch(themePreference, (value) => applyTheme(value))

  function setThemePreference(value: ThemePreference) {
    storeTheme(value)
    applyTheme(value)
  }

  return { themePreference, setThemePreference }
}

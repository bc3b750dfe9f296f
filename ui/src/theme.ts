// The theme chunk: applies the stored theme as early as possible and carries
// the page's command bridge, which the main script takes from here.
import { getSettings } from './bridge/host'
import { askEarly, askEarlyForOpenFile } from './bridge/earlyAnswers'

export * from './bridge'

export const darkSchemeQuery = '(prefers-color-scheme: dark)'

export function resolveTheme(preference: string): string {
  if (preference === 'system') return window.matchMedia?.(darkSchemeQuery).matches ? 'dark' : 'light'
  return preference
}

export function applyTheme(preference: string): void {
  const theme = resolveTheme(preference)
  const root = document.documentElement
  root.setAttribute('data-theme', theme)
  root.style.colorScheme = theme
}

/** The early theme step, on `answer` to get_settings (asked now when none is given). */
export async function applyInitialTheme(answer: Promise<unknown> = getSettings()): Promise<void> {
  try {
    const settings = (await answer) as Awaited<ReturnType<typeof getSettings>>
    if (settings?.theme) applyTheme(settings.theme)
  } catch (e) {
    console.error('Failed to load settings:', e)
  }
}

if (!import.meta.env.VITEST) {
  // The photo's bytes travel while the rest of the page loads and boots.
  askEarlyForOpenFile(window.location.search)
  // The settings store's first load takes the same answer.
  void applyInitialTheme(askEarly('get_settings', {}))
}

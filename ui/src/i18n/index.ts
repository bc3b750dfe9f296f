// The page's localisation: one i18next instance per page, nine built-in tables.
import i18next from 'i18next'
import { osLocale } from '../bridge/shell'
import en from './locales/en'
import de from './locales/de'
import fr from './locales/fr'
import it from './locales/it'
import ja from './locales/ja'
import ko from './locales/ko'
import ru from './locales/ru'
import zhCN from './locales/zh-CN'
import zhTW from './locales/zh-TW'

export interface LanguageOption {
  value: string
  name: string
}

export const languageOptions: LanguageOption[] = [
  { value: 'de', name: 'Deutsch' },
  { value: 'en', name: 'English' },
  { value: 'fr', name: 'Français' },
  { value: 'it', name: 'Italiano' },
  { value: 'ja', name: '日本語' },
  { value: 'ko', name: '한국어' },
  { value: 'ru', name: 'Русский' },
  { value: 'zh-CN', name: '简体中文' },
  { value: 'zh-TW', name: '繁體中文' },
]

export const translationResources = {
  de: { translation: de },
  en: { translation: en },
  fr: { translation: fr },
  it: { translation: it },
  ja: { translation: ja },
  ko: { translation: ko },
  ru: { translation: ru },
  'zh-CN': { translation: zhCN },
  'zh-TW': { translation: zhTW },
}

// The default instance, so that state modules can translate through it too.
export const i18n = i18next

export type Translate = (key: string, vars?: Record<string, unknown>) => string

/** Texts for code outside components; components use the plugin's t. */
export const translate: Translate = (key, vars) => i18n.t(key, vars)

// First match wins; plain text prefixes of the lower-cased tag.
const localePrefixes: Array<[string, string]> = [
  ['zh-hant', 'zh-TW'],
  ['zh-tw', 'zh-TW'],
  ['zh-hans', 'zh-CN'],
  ['zh-cn', 'zh-CN'],
  ['de', 'de'],
  ['fr', 'fr'],
  ['it', 'it'],
  ['ja', 'ja'],
  ['ko', 'ko'],
  ['ru', 'ru'],
]

export function languageForLocale(locale: string | null | undefined): string {
  if (!locale) return 'en'
  const tag = locale.toLowerCase()
  for (const [prefix, code] of localePrefixes) {
    if (tag.startsWith(prefix)) return code
  }
  return 'en'
}

export async function resolveLanguage(preference?: string | null): Promise<string> {
  if (preference) return preference
  let locale: string | null = null
  try {
    locale = await osLocale()
  } catch (e) {
    // A failing query counts as no locale, so the page still mounts.
    console.error('Failed to read the system locale:', e)
  }
  return languageForLocale(typeof locale === 'string' ? locale : null)
}

export async function initLocalization(preference?: string | null): Promise<void> {
  const lng = await resolveLanguage(preference)
  await i18n.init({
    resources: translationResources,
    lng,
    fallbackLng: 'en',
    initAsync: false,
    // Vue's text bindings escape; nothing is ever rendered as HTML.
    interpolation: { escapeValue: false },
  })
}

export async function switchLanguage(code: string): Promise<string> {
  await i18n.changeLanguage(code)
  return code
}

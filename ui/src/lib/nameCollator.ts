// The collator file names are sorted with: numeric, case and accents ignored.
import i18next from 'i18next'

/**
 * A POSIX default locale ("C", as minimal systems set it) resolves to a tag
 * with the "va-posix" variant, whose collation orders by code point, so case
 * and accents would count.
 */
export function isPosixLocale(tag: string): boolean {
  return /-u(?:-[a-z0-9]{2,8})*-va-posix(?:-|$)/i.test(tag)
}

/** The locale to collate in: the default one, unless it is POSIX; then the interface language. */
export function collatorLocale(defaultLocale: string, uiLanguage: string | undefined): string | undefined {
  return isPosixLocale(defaultLocale) ? uiLanguage || 'en' : undefined
}

const defaultLocale = new Intl.Collator().resolvedOptions().locale
let cached: { language: string | undefined; collator: Intl.Collator } | undefined

// Sorting calls this for every comparison: only a language change makes a new collator.
export function nameCollator(): Intl.Collator {
  const language = i18next.language
  if (!cached || cached.language !== language) {
    const locale = collatorLocale(defaultLocale, language)
    cached = { language, collator: new Intl.Collator(locale, { numeric: true, sensitivity: 'base' }) }
  }
  return cached.collator
}

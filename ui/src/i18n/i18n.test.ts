import { afterEach, describe, expect, it } from 'vitest'
import { installFakeBridge, type FakeBridge } from '../bridge/testing'
import { i18n, initLocalization, languageForLocale, languageOptions, resolveLanguage, switchLanguage, translationResources } from '.'

let bridge: FakeBridge | undefined
afterEach(() => bridge?.restore())

type Tree = Record<string, Record<string, string>>

function flatten(table: Tree): Map<string, string> {
  const out = new Map<string, string>()
  for (const [group, keys] of Object.entries(table)) {
    for (const [key, text] of Object.entries(keys)) out.set(`${group}.${key}`, text)
  }
  return out
}

const placeholders = (text: string) => [...text.matchAll(/\{\{\s*(\w+)\s*\}\}/g)].map((m) => m[1]).sort()

describe('languageForLocale', () => {
  it.each([
    ['zh-Hant-HK', 'zh-TW'],
    ['zh-TW', 'zh-TW'],
    ['zh-HK', 'en'],
    ['zh-SG', 'en'],
    ['zh-Hans-SG', 'zh-CN'],
    ['zh-CN', 'zh-CN'],
    ['de-CH', 'de'],
    ['FR-ca', 'fr'],
    ['it', 'it'],
    ['ja-JP', 'ja'],
    ['ko-KR', 'ko'],
    ['ru-RU', 'ru'],
    ['pt-BR', 'en'],
    // Plain prefixes: "details" begins with "de".
    ['details', 'de'],
    ['', 'en'],
    [null, 'en'],
  ])('%s gives %s', (locale, expected) => {
    expect(languageForLocale(locale)).toBe(expected)
  })
})

describe('resolveLanguage', () => {
  it('returns a stored preference unchanged without asking the system', async () => {
    bridge = installFakeBridge()
    bridge.on('plugin:os|locale', () => 'de-DE')
    expect(await resolveLanguage('fr')).toBe('fr')
    expect(await resolveLanguage('xx-unknown')).toBe('xx-unknown')
    expect(bridge.calls).toEqual([])
  })

  it.each([
    ['ko-KR', 'ko'],
    [null, 'en'],
    ['', 'en'],
  ])('asks the system when the preference is empty (%s)', async (locale, expected) => {
    bridge = installFakeBridge()
    bridge.on('plugin:os|locale', () => locale)
    expect(await resolveLanguage('')).toBe(expected)
  })

  it('treats a failing locale query as no locale', async () => {
    bridge = installFakeBridge()
    bridge.on('plugin:os|locale', () => {
      throw 'os plugin unavailable'
    })
    expect(await resolveLanguage(undefined)).toBe('en')
  })
})

describe('translation tables', () => {
  const english = flatten(translationResources.en.translation as Tree)

  it('English holds 106 keys in nine groups', () => {
    expect(english.size).toBe(106)
    expect(Object.keys(translationResources.en.translation)).toHaveLength(9)
  })

  it('offers the nine languages, each with a table', () => {
    expect(languageOptions.map((o) => o.value)).toEqual(['de', 'en', 'fr', 'it', 'ja', 'ko', 'ru', 'zh-CN', 'zh-TW'])
    expect(Object.keys(translationResources).sort()).toEqual(languageOptions.map((o) => o.value).sort())
  })

  it.each(languageOptions.map((o) => o.value).filter((code) => code !== 'en'))(
    '%s has exactly the English keys and placeholders, and no empty text',
    (code) => {
      const table = flatten(translationResources[code as keyof typeof translationResources].translation as Tree)
      expect([...table.keys()].sort()).toEqual([...english.keys()].sort())
      for (const [key, text] of table) {
        expect(text.trim(), key).not.toBe('')
        expect(placeholders(text), key).toEqual(placeholders(english.get(key)!))
      }
    },
  )
})

describe('settings hints', () => {
  it.each(languageOptions.map((o) => o.value))('%s writes the numbers as the number fields show them', (code) => {
    const settings = translationResources[code as keyof typeof translationResources].translation.settings
    for (const hint of [settings.autoplayIntervalHint, settings.wheelZoomStepHint]) {
      expect(hint).toMatch(/0\.1/)
      expect(hint).not.toMatch(/\d,\d/)
    }
  })
})

describe('lookup', () => {
  it('falls back to English for a code without a table and to the key when unknown', async () => {
    bridge = installFakeBridge()
    await initLocalization('xx')
    expect(i18n.language).toBe('xx')
    expect(i18n.t('settings.title')).toBe('Settings')
    expect(i18n.t('nothing.here')).toBe('nothing.here')
  })

  it('inserts values without HTML escaping', async () => {
    bridge = installFakeBridge()
    await initLocalization('en')
    expect(i18n.t('status.loadFailed', { detail: '<b>a & b</b>' })).toBe('Failed to load images: <b>a & b</b>')
  })

  it('switches languages at run time', async () => {
    bridge = installFakeBridge()
    await initLocalization('en')
    expect(await switchLanguage('ja')).toBe('ja')
    expect(i18n.t('settings.title')).toBe('設定')
    expect(i18n.t('toolbar.shortcut', { shortcut: 'Ctrl + 9' })).toBe('ショートカット: Ctrl + 9')
  })
})

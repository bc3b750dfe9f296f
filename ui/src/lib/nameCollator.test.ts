import { describe, expect, it } from 'vitest'
import { collatorLocale, isPosixLocale } from './nameCollator'

describe('name collation locale', () => {
  it.each([
    ['en-US-u-va-posix', true],
    ['en-US-u-co-phonebk-va-posix', true],
    ['en-US', false],
    ['de-DE', false],
    ['en-US-posix', false],
  ])('%s is POSIX: %s', (tag, posix) => {
    expect(isPosixLocale(tag)).toBe(posix)
  })

  it.each([
    ['en-US-u-va-posix', 'de', 'de'],
    ['en-US-u-va-posix', '', 'en'],
    ['en-US-u-va-posix', undefined, 'en'],
    ['fr-FR', 'de', undefined],
  ])('default %s with interface %s collates in %s', (tag, ui, want) => {
    expect(collatorLocale(tag, ui)).toBe(want)
  })

  it('ignores case under a POSIX default locale', () => {
    const collator = new Intl.Collator(collatorLocale('en-US-u-va-posix', 'en'), { numeric: true, sensitivity: 'base' })
    expect(['Zebra', 'apple', 'Émile', 'img10', 'img9'].sort(collator.compare)).toEqual(['apple', 'Émile', 'img9', 'img10', 'Zebra'])
  })
})

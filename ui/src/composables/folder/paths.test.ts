import { describe, expect, it } from 'vitest'
import { normalizePathKey } from './paths'

describe('normalizePathKey', () => {
  it.each([
    ['/pics/a.jpg', '/pics/a.jpg', 'linux', true],
    ['/pics//a.jpg', '/pics/a.jpg', 'linux', true],
    ['/pics/./a.jpg', '/pics/a.jpg', 'linux', true],
    ['/pics/sub/../a.jpg', '/pics/a.jpg', 'linux', true],
    ['/pics/', '/pics', 'linux', true],
    ['/pics/A.jpg', '/pics/a.jpg', 'linux', false],
    ['/pics/a.jpg', '/other/a.jpg', 'linux', false],
    ['C:\\Pics\\A.JPG', 'c:/pics/a.jpg', 'windows', true],
    ['C:\\pics\\a.jpg', 'C:\\pics\\b.jpg', 'windows', false],
  ])('%s vs %s on %s: equal %s', (a, b, os, equal) => {
    expect(normalizePathKey(a, os) === normalizePathKey(b, os)).toBe(equal)
  })
})

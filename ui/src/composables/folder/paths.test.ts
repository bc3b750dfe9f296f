import { describe, expect, it } from 'vitest'
import { normalizePathKey } from './paths'

describe('normalizePathKey', () => {
  it.each([
    ['/pics/a.jpg', '/pics/a.jpg', 'linux', ['/pics/a.jpg', '/pics/a.jpg']],
    ['/pics//a.jpg', '/pics/a.jpg', 'linux', ['/pics/a.jpg', '/pics/a.jpg']],
    ['/pics/./a.jpg', '/pics/a.jpg', 'linux', ['/pics/a.jpg', '/pics/a.jpg']],
    ['/pics/sub/../a.jpg', '/pics/a.jpg', 'linux', ['/pics/a.jpg', '/pics/a.jpg']],
    ['/pics/', '/pics', 'linux', ['/pics', '/pics']],
    ['/pics/A.jpg', '/pics/a.jpg', 'linux', ['/pics/A.jpg', '/pics/a.jpg']],
    ['/pics/a.jpg', '/other/a.jpg', 'linux', ['/pics/a.jpg', '/other/a.jpg']],
    ['C:\\Pics\\A.JPG', 'c:/pics/a.jpg', 'windows', ['c:/pics/a.jpg', 'c:/pics/a.jpg']],
    ['C:\\pics\\a.jpg', 'C:\\pics\\b.jpg', 'windows', ['c:/pics/a.jpg', 'c:/pics/b.jpg']],
  ])('%s and %s on %s have the keys %j', (a, b, os, keys) => {
    expect([normalizePathKey(a, os), normalizePathKey(b, os)]).toEqual(keys)
  })
})

import { describe, expect, it, vi } from 'vitest'
import { revokeObjectUrl } from './objectUrl'
import { isPermissionError } from './permission'

describe('isPermissionError', () => {
  it.each([
    ['Operation not permitted (os error 1)', true],
    ['Permission denied (os error 13)', true],
    ['permission denied', true],
    ['EPERM: operation not permitted', true],
    ['Input/output error (os error 5)', false],
    ['OPERATION NOT PERMITTED', false],
    ['', false],
    [null, false],
  ])('%s -> %s', (text, expected) => {
    expect(isPermissionError(text)).toBe(expected)
  })
})

describe('revokeObjectUrl', () => {
  it.each([
    ['blob:http://x/1', true],
    ['asset://localhost/a.png', false],
    ['http://asset.localhost/asset/a.png', false],
    ['', false],
    [null, false],
  ])('%s revoked: %s', (url, revoked) => {
    const spy = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {})
    revokeObjectUrl(url)
    expect(spy.mock.calls.length > 0).toBe(revoked)
    spy.mockRestore()
  })
})

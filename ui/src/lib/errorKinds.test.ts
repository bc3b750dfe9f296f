import { describe, expect, it } from 'vitest'
import errorList from '../../../config/errors.json'
import { isHostError, type HostErrorKind } from './errorKinds'
import { isPermissionError } from './permission'

const kinds: HostErrorKind[] = ['not_found', 'permission_denied']

describe('isHostError', () => {
  // The host's own texts: os_error_text, and the prefixes that carry one.
  it.each([
    ['No such file or directory (os error 2)', 'not_found'],
    ['Not a directory (os error 20)', 'not_found'],
    ['Operation not permitted (os error 1)', 'permission_denied'],
    ['Permission denied (os error 13)', 'permission_denied'],
    ['创建目录失败: Permission denied (os error 13)', 'permission_denied'],
    ['Input/output error (os error 5)', null],
    ['Resource temporarily unavailable (os error 11)', null],
    ['Is a directory (os error 21)', null],
    ['文件过大: 10 字节, 上限为 9 字节', null],
    ['', null],
  ])('%j is of kind %s', (text, expected) => {
    for (const kind of kinds) expect(isHostError(kind, text), kind).toBe(kind === expected)
  })

  it('reads every error number and marker of the shared list', () => {
    expect(errorList.kinds.map((entry) => entry.kind).sort()).toEqual([...kinds].sort())
    for (const entry of errorList.kinds) {
      const kind = entry.kind as HostErrorKind
      for (const n of entry.osErrors) {
        expect(isHostError(kind, `Some failure ${errorList.osErrorMark.replace('{n}', String(n))}`), `${kind} ${n}`).toBe(true)
        expect(isHostError(kind, `Some failure (os error ${n + 1000})`), `${kind} ${n + 1000}`).toBe(false)
      }
      for (const marker of entry.markers) expect(isHostError(kind, `x: ${marker}`), marker).toBe(true)
    }
  })

  it('decides permission for the folder model as the list says', () => {
    expect(isPermissionError('Permission denied (os error 13)')).toBe(true)
    expect(isPermissionError('No such file or directory (os error 2)')).toBe(false)
    expect(isPermissionError(null)).toBe(false)
  })
})

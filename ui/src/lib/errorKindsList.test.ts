import { describe, expect, it, vi } from 'vitest'
import { isHostError } from './errorKinds'
import { isPermissionError } from './permission'

// Another list: the decisions follow it, and no pattern of their own.
vi.mock('../../../config/errors.json', () => ({
  default: {
    osErrorMark: '[errno {n}]',
    kinds: [
      { kind: 'not_found', osErrors: [5], markers: [] },
      { kind: 'permission_denied', osErrors: [], markers: ['refused'] },
    ],
  },
}))

describe('host error kinds', () => {
  it.each([
    ['not_found', 'Input/output error [errno 5]', true],
    ['not_found', 'No such file or directory (os error 2)', false],
    ['permission_denied', 'access refused', true],
    ['permission_denied', 'Permission denied (os error 13)', false],
  ] as const)('%s for %j: %s', (kind, text, expected) => {
    expect(isHostError(kind, text)).toBe(expected)
  })

  it('gives the permission decision from the list', () => {
    expect(isPermissionError('access refused')).toBe(true)
    expect(isPermissionError('Operation not permitted (os error 1)')).toBe(false)
  })
})

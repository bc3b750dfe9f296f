import { describe, expect, it } from 'vitest'
import { firstFitMode, fitZoom } from './fit'

describe('fit', () => {
  it.each([
    [{ width: 2000, height: 1000 }, 90, 0.4],
    [{ width: 2000, height: 1000 }, 270, 0.4],
    [{ width: 2000, height: 1000 }, 0, 0.5],
    [{ width: 200, height: 100 }, 0, 5],
    [null, 0, null],
    [{ width: 0, height: 100 }, 0, null],
  ])('%o rotated %i in 1000 x 800 fits at %s', (size, rotation, expected) => {
    expect(fitZoom(size, rotation, { width: 1000, height: 800 })).toBe(expected)
  })

  it.each([
    [{ width: 1000, height: 800 }, 'actual'],
    [{ width: 1001, height: 10 }, 'window'],
    [{ width: 10, height: 801 }, 'window'],
  ])('%o first shows in 1000 x 800 at the %s fit', (size, mode) => {
    expect(firstFitMode(size, { width: 1000, height: 800 })).toBe(mode)
  })
})

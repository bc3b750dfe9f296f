import { describe, expect, it } from 'vitest'
import { clampAutoplayIntervalMs, clampWheelZoomStep } from './settingsLimits'

describe('settings read from disk are clamped to the settings page limits', () => {
  it.each([
    [0.1, 0.1],
    [0, 0.01],
    [-3, 0.01],
    [1.5, 1],
    [0.015, 0.015],
    [Number.NaN, 0.1],
    [Number.POSITIVE_INFINITY, 0.1],
    ['0.5', 0.1],
  ])('wheel step %s -> %s', (value, expected) => {
    expect(clampWheelZoomStep(value)).toBe(expected)
  })

  it.each([
    [2000, 2000],
    [0, 100],
    [50, 100],
    [2 ** 40, 2 ** 31 - 1],
    [Number.POSITIVE_INFINITY, 2 ** 31 - 1],
    [Number.NaN, 2000],
    [null, 2000],
  ])('autoplay interval %s -> %s', (value, expected) => {
    expect(clampAutoplayIntervalMs(value)).toBe(expected)
  })
})

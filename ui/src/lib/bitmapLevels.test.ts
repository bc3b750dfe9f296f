import { describe, expect, it } from 'vitest'
import { fakeBitmap } from '../testing/fakeBitmap'
import { closeBitmap, drawSourceFor, setReducedLevels } from './bitmapLevels'

function photo() {
  const bitmap = fakeBitmap(6000, 4000)
  const levels = [fakeBitmap(3000, 2000), fakeBitmap(1500, 1000), fakeBitmap(750, 500)]
  setReducedLevels(bitmap, levels)
  return { bitmap, levels }
}

describe('the source a shrunk bitmap is drawn from', () => {
  it.each([
    ['at actual size, the bitmap itself', 1, -1],
    ['enlarged, the bitmap itself', 4, -1],
    ['just under actual size, the bitmap itself', 0.6, -1],
    ['at one half, the first halved copy', 0.5, 0],
    ['at a fit of 17 %, the quarter copy, never less than the drawing', 0.17, 2 - 1],
    ['at one eighth, the smallest copy', 0.125, 2],
    ['far below the smallest copy, the smallest copy', 0.01, 2],
  ])('%s', (_name, scale, index) => {
    const { bitmap, levels } = photo()
    const { source } = drawSourceFor(bitmap, scale)
    expect(source).toBe(index < 0 ? bitmap : levels[index])
    expect(source.width / bitmap.width).toBeGreaterThanOrEqual(Math.min(scale, 1 / 8))
  })

  it('draws a bitmap without copies from itself, and closing closes the copies too', () => {
    const plain = fakeBitmap(100, 100)
    expect(drawSourceFor(plain, 0.1).source).toBe(plain)
    const { bitmap, levels } = photo()
    closeBitmap(bitmap)
    expect(bitmap.close).toHaveBeenCalled()
    for (const level of levels) expect(level.close).toHaveBeenCalled()
    expect(drawSourceFor(bitmap, 0.1).source).toBe(bitmap)
  })
})

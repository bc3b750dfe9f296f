import { describe, expect, it } from 'vitest'
import { zoomInStep, zoomOutStep } from './adaptiveZoom'

const percent = (zoom: number) => Math.round(zoom * 100)

describe('adaptive toolbar zoom against the keyboard step', () => {
  it.each([
    // zoom, toolbar in, toolbar out, keyboard in, keyboard out (percent)
    [0.1, 20, 9, 20, 0],
    [0.05, 6, 4, 15, 0],
    [1, 110, 90, 110, 90],
    [2, 220, 190, 210, 190],
    [3, 330, 270, 310, 290],
  ])('at %s: toolbar %i / %i, keyboard %i / %i', (zoom, tIn, tOut, kIn, kOut) => {
    expect(percent(zoom + zoomInStep(zoom))).toBe(tIn)
    expect(percent(zoom - zoomOutStep(zoom))).toBe(tOut)
    expect(percent(zoom + 0.1)).toBe(kIn)
    expect(Math.max(0, percent(zoom - 0.1))).toBe(kOut)
  })

  it.each([null, undefined, 0])('an item whose zoom was never set (%s) takes the plain step', (zoom) => {
    expect([zoomInStep(zoom), zoomOutStep(zoom)]).toEqual([0.1, 0.1])
  })
})

import { describe, expect, it } from 'vitest'
import { estimatedSubmenuHeight, placeContextMenu, placeSubmenu, submenuSize } from './menuPlacement'

const view = { width: 1200, height: 700 }

describe('context menu placement', () => {
  it.each([
    [{ x: 1190, y: 690 }, view, { x: 972, y: 392 }],
    [{ x: 100, y: 50 }, view, { x: 100, y: 50 }],
    [{ x: 2, y: 3 }, view, { x: 8, y: 8 }],
    [
      { x: 150, y: 150 },
      { width: 200, height: 250 },
      { x: 8, y: 8 },
    ],
  ])('a right click at %o in %o opens at %o', (pointer, size, expected) => {
    expect(placeContextMenu(pointer, size)).toEqual(expected)
  })
})

describe('submenu placement', () => {
  const row = (left: number, top: number) => ({ left, right: left + 220, top, bottom: top + 34 })
  it.each([
    ['right of its row', row(100, 100), { width: 160, height: 284 }, { x: 324, y: 100 }],
    ['left of its row at the right edge', row(972, 100), { width: 160, height: 284 }, { x: 808, y: 100 }],
    ['up from the row bottom at the lower edge', row(100, 600), { width: 160, height: 284 }, { x: 324, y: 350 }],
    ['at the margin when taller than the space above', row(100, 100), { width: 160, height: 690 }, { x: 324, y: 8 }],
    ['at the margin when it fits neither side', row(8, 100), { width: 1100, height: 100 }, { x: 8, y: 100 }],
    ['within the window when the row is off the bottom', row(100, 690), { width: 160, height: 100 }, { x: 324, y: 592 }],
  ])('%s', (_name, rect, size, expected) => {
    expect(placeSubmenu(rect, size, view)).toEqual(expected)
  })

  it.each([
    [8, 284],
    [3, 114],
    [12, 320],
  ])('%i rows are estimated at %i px', (rows, height) => {
    expect(estimatedSubmenuHeight(rows)).toBe(height)
  })

  it('uses the measured size, falling back to 160 wide and the estimate', () => {
    expect(submenuSize({ width: 180, height: 90 }, 8)).toEqual({ width: 180, height: 90 })
    expect(submenuSize({ width: 0, height: 0 }, 8)).toEqual({ width: 160, height: 284 })
    expect(submenuSize(null, 2)).toEqual({ width: 160, height: 80 })
  })
})

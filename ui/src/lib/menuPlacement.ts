// Where the context menu and its submenus go, in window pixels.

export const contextMenuWidth = 220
export const contextMenuHeight = 300
export const menuMargin = 8
export const submenuRowHeight = 34
export const submenuExtraHeight = 12
export const submenuMaxHeight = 320
export const submenuFallbackWidth = 160
export const sortMenuRowCount = 8

export interface Point {
  x: number
  y: number
}

export interface Size {
  width: number
  height: number
}

export interface RowRect {
  left: number
  right: number
  top: number
  bottom: number
}

function clamp(value: number, min: number, max: number): number {
  // Where the bounds cross, the margin wins.
  return Math.max(min, Math.min(value, max))
}

/** The main menu's corner for a right click at `pointer`, kept inside the window. */
export function placeContextMenu(pointer: Point, view: Size): Point {
  return {
    x: clamp(pointer.x, menuMargin, Math.max(menuMargin, view.width - contextMenuWidth - menuMargin)),
    y: clamp(pointer.y, menuMargin, Math.max(menuMargin, view.height - contextMenuHeight - menuMargin)),
  }
}

/** A submenu's height before it is drawn. */
export function estimatedSubmenuHeight(rows: number): number {
  return Math.min(rows * submenuRowHeight + submenuExtraHeight, submenuMaxHeight)
}

/** The size to place a submenu with: as measured, else the fallbacks. */
export function submenuSize(measured: Size | null, rows: number): Size {
  return {
    width: measured && measured.width > 0 ? measured.width : submenuFallbackWidth,
    height: measured && measured.height > 0 ? measured.height : estimatedSubmenuHeight(rows),
  }
}

/** Beside the row that opens it: right of it, else left; shifted up when it would run off the bottom. */
export function placeSubmenu(row: RowRect, size: Size, view: Size): Point {
  let x = row.right + 4
  let y = row.top
  if (x + size.width > view.width - menuMargin) x = Math.max(menuMargin, row.left - size.width - 4)
  if (view.height - y - menuMargin < size.height) {
    y = Math.min(row.bottom, view.height - menuMargin) - size.height
    if (y < menuMargin) y = menuMargin
  }
  return {
    x: clamp(x, menuMargin, view.width - size.width - menuMargin),
    y: clamp(y, menuMargin, view.height - size.height - menuMargin),
  }
}

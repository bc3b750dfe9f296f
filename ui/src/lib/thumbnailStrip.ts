import { thumbnailBaseSize, thumbnailRowHeight } from '../composables/folder/thumbnailQueue'

/** Pixels beyond each edge of the strip's viewport whose rows are kept. */
export const thumbnailLookAhead = 200
/** The scroll area's top (and bottom) padding. */
export const thumbnailStripPadding = 10

export interface RowRange {
  first: number
  last: number
}

/**
 * The rows in view with the look-ahead on both sides. `last` may be one past
 * the final row; callers skip positions without an item.
 */
export function visibleThumbnailRange(scrollOffset: number, viewportHeight: number, count: number): RowRange {
  const first = Math.max(0, Math.floor((scrollOffset - thumbnailLookAhead) / thumbnailRowHeight))
  const last = Math.min(count, Math.floor((scrollOffset + viewportHeight + thumbnailLookAhead) / thumbnailRowHeight))
  return { first, last }
}

/** The scroll offset that puts row `index` in the middle of the viewport. */
export function centredScrollOffset(index: number, viewportHeight: number, scrollHeight: number): number {
  const target = index * thumbnailRowHeight + thumbnailStripPadding - (viewportHeight - thumbnailRowHeight) / 2
  return Math.min(Math.max(0, target), Math.max(0, scrollHeight - viewportHeight))
}

/** Pixels asked of the host for a row's thumbnail at this device pixel ratio; null when unusable. */
export function thumbnailRequestSize(devicePixelRatio: number): number | null {
  const size = Math.ceil(thumbnailBaseSize * devicePixelRatio)
  return size > 0 ? size : null
}

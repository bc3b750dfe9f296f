// Shrunk copies of decoded bitmaps: level k is the bitmap halved k times.
// The stage draws a shrunk image from the smallest level still at least as
// large as the drawing, so no frame resamples a large bitmap far down.
import { reducedLevelSizes } from './decodeProtocol'

const levelsOf = new WeakMap<ImageBitmap, ImageBitmap[]>()

export function setReducedLevels(bitmap: ImageBitmap, levels: ImageBitmap[]): void {
  if (levels.length > 0) levelsOf.set(bitmap, levels)
}

/** The source to draw a bitmap from at `scale` (drawn pixels per bitmap pixel), and that source's own scale. */
export function drawSourceFor(bitmap: ImageBitmap, scale: number): { source: ImageBitmap; scale: number } {
  let best = { source: bitmap, scale: 1 }
  const levels = levelsOf.get(bitmap)
  if (!levels) return best
  for (const level of levels) {
    const levelScale = level.width / bitmap.width
    if (levelScale < scale) break
    best = { source: level, scale: levelScale }
  }
  return best
}

const pixelBytes = (size: { width: number; height: number }) => size.width * size.height * 4

/** Bytes of decoded pixels a bitmap holds, its shrunk copies included. */
export function bitmapBytes(bitmap: ImageBitmap): number {
  let total = pixelBytes(bitmap)
  for (const level of levelsOf.get(bitmap) ?? []) total += pixelBytes(level)
  return total
}

/** Bytes a width x height image will hold once decoded with its shrunk copies. */
export function decodedBytesOf(width: number, height: number): number {
  return reducedLevelSizes(width, height).reduce((sum, size) => sum + pixelBytes(size), pixelBytes({ width, height }))
}

// A preview standing in for a larger image is drawn at that image's size.
const standInSizes = new WeakMap<ImageBitmap, { width: number; height: number }>()
// Stand-ins that are the image itself reduced for the screen: the full image
// is needed only when the view draws more pixels than they hold.
const screenCopies = new WeakSet<ImageBitmap>()

/**
 * Marks a bitmap as a stand-in drawn at the given size until the real image
 * replaces it: a preview the full image follows, or a screen copy that serves
 * until the view asks for more.
 */
export function setStandInSize(
  bitmap: ImageBitmap,
  size: { width: number; height: number },
  kind: 'preview' | 'screen copy' = 'preview',
): void {
  standInSizes.set(bitmap, { width: size.width, height: size.height })
  if (kind === 'screen copy') screenCopies.add(bitmap)
}

export function isStandIn(bitmap: ImageBitmap | null | undefined): boolean {
  return !!bitmap && standInSizes.has(bitmap)
}

export function isScreenCopy(bitmap: ImageBitmap | null | undefined): boolean {
  return !!bitmap && screenCopies.has(bitmap)
}

// Bitmaps decoded from JPEGs: nothing behind them shows through.
const opaqueBitmaps = new WeakSet<ImageBitmap>()

/** Marks a bitmap as having no transparent pixels (a JPEG's). */
export function markOpaque(bitmap: ImageBitmap): void {
  opaqueBitmaps.add(bitmap)
}

export function isOpaque(bitmap: ImageBitmap | null | undefined): boolean {
  return !!bitmap && opaqueBitmaps.has(bitmap)
}

/** The size a bitmap is drawn at: a stand-in's, else its own. */
export function drawnSizeOf(bitmap: ImageBitmap): { width: number; height: number } {
  return standInSizes.get(bitmap) ?? { width: bitmap.width, height: bitmap.height }
}

/** Closes a bitmap and its shrunk copies. */
export function closeBitmap(bitmap: ImageBitmap | null | undefined): void {
  if (!bitmap) return
  for (const level of levelsOf.get(bitmap) ?? []) level.close()
  levelsOf.delete(bitmap)
  bitmap.close()
}

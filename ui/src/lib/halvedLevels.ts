// Halved copies of a decoded bitmap: each level is a 2 x 2 average of the
// one above it, made while its longer side stays at least
// `reducedLevelMinSide`, so a photo drawn shrunk shows its fine textures
// without moiré.
import { reducedLevelMinSide } from './decodeProtocol'

function halve(source: ImageBitmap): ImageBitmap {
  const width = Math.max(1, Math.round(source.width / 2))
  const height = Math.max(1, Math.round(source.height / 2))
  const canvas = new OffscreenCanvas(width, height)
  const ctx = canvas.getContext('2d')
  if (!ctx) throw new Error('No 2D context for a shrunk copy')
  // Bilinear sampling at exactly one half is the 2 x 2 box average.
  ctx.imageSmoothingEnabled = true
  ctx.imageSmoothingQuality = 'low'
  ctx.drawImage(source, 0, 0, width, height)
  return canvas.transferToImageBitmap()
}

/** Each halving of `bitmap` in turn, largest first, made as it is asked for. */
function* halvings(bitmap: ImageBitmap): Generator<ImageBitmap> {
  let level = bitmap
  while (Math.max(level.width, level.height) / 2 >= reducedLevelMinSide) {
    level = halve(level)
    yield level
  }
}

/** The halved copies of `bitmap`, largest first. */
export function halvedLevels(bitmap: ImageBitmap): ImageBitmap[] {
  return [...halvings(bitmap)]
}

/** The same, one level per task, so the page's thread is never held for all of them at once. */
export async function halvedLevelsInTurns(bitmap: ImageBitmap): Promise<ImageBitmap[]> {
  const levels: ImageBitmap[] = []
  const next = halvings(bitmap)
  for (;;) {
    await new Promise((turn) => setTimeout(turn, 0))
    const made = next.next()
    if (made.done) return levels
    levels.push(made.value)
  }
}

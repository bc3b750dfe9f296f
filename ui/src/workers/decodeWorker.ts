// Decodes image bytes off the page's thread and makes the halved copies the
// stage draws shrunk images from: each level is a 2 x 2 average of the one
// above it, so a photo at fit shows its fine textures without moiré.
import { reducedLevelMinSide, type DecodeReply, type DecodeRequest } from '../lib/decodeProtocol'

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<DecodeRequest>) => void) | null
  postMessage(message: DecodeReply, transfer: Transferable[]): void
}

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

scope.onmessage = async (event) => {
  const { id, bytes, type } = event.data
  try {
    const bitmap = await createImageBitmap(new Blob([bytes], { type }))
    const levels: ImageBitmap[] = []
    let level = bitmap
    while (Math.max(level.width, level.height) / 2 >= reducedLevelMinSide) {
      level = halve(level)
      levels.push(level)
    }
    scope.postMessage({ id, bitmap, levels }, [bitmap, ...levels])
  } catch (error) {
    scope.postMessage({ id, error: error instanceof Error ? error.message : String(error) }, [])
  }
}

// Decodes image bytes off the page's thread and makes the halved copies the
// stage draws shrunk images from.
import type { DecodeReply, DecodeRequest } from '../lib/decodeProtocol'
import { halvedLevels } from '../lib/halvedLevels'
import { pixelFrameImageData, pixelFrameType } from '../lib/pixelFrame'

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<DecodeRequest>) => void) | null
  postMessage(message: DecodeReply, transfer: Transferable[]): void
}

scope.onmessage = async (event) => {
  const { id, bytes, type } = event.data
  try {
    const source = type === pixelFrameType ? pixelFrameImageData(bytes) : new Blob([bytes], { type })
    const bitmap = await createImageBitmap(source)
    const levels = halvedLevels(bitmap)
    scope.postMessage({ id, bitmap, levels }, [bitmap, ...levels])
  } catch (error) {
    scope.postMessage({ id, error: error instanceof Error ? error.message : String(error) }, [])
  }
}

// Bitmap decoding in a worker, so large photos never hold up the page's
// thread; falls back to the page's own decoder where workers or offscreen
// canvases are missing.
import type { DecodeReply, DecodeRequest } from './decodeProtocol'
import { setReducedLevels } from './bitmapLevels'
import { markStartup } from '../bridge/startupTrace'

let worker: Worker | null = null
// A worker that failed (its script would not load, say) is not tried again.
let workerFailed = false
let nextId = 1
const pending = new Map<number, { resolve: (b: ImageBitmap) => void; reject: (e: Error) => void }>()

function canUseWorker(): boolean {
  return !workerFailed && typeof Worker !== 'undefined' && typeof OffscreenCanvas !== 'undefined'
}

function failAll(message: string): void {
  for (const { reject } of pending.values()) reject(new Error(message))
  pending.clear()
  worker?.terminate()
  worker = null
}

function decoder(): Worker {
  if (worker) return worker
  const next = new Worker(new URL('../workers/decodeWorker.ts', import.meta.url), { type: 'module' })
  next.onmessage = (event: MessageEvent<DecodeReply>) => {
    const reply = event.data
    const waiting = pending.get(reply.id)
    pending.delete(reply.id)
    if (reply.error !== undefined) {
      waiting?.reject(new Error(reply.error))
      return
    }
    if (!waiting) {
      reply.bitmap.close()
      for (const level of reply.levels) level.close()
      return
    }
    setReducedLevels(reply.bitmap, reply.levels)
    markStartup('first bitmap decoded')
    waiting.resolve(reply.bitmap)
  }
  next.onerror = (event) => {
    workerFailed = true
    failAll(event.message || 'The image decoder stopped')
  }
  worker = next
  return next
}

/**
 * Decodes image bytes to a bitmap, with shrunk copies, off the page's thread
 * when it can. The bytes are handed to the worker, so the caller loses them.
 */
export function decodeBytesOffThread(bytes: ArrayBuffer, type: string): Promise<ImageBitmap> {
  if (!canUseWorker()) return createImageBitmap(new Blob([bytes], { type }))
  return new Promise<ImageBitmap>((resolve, reject) => {
    const id = nextId++
    pending.set(id, { resolve, reject })
    const request: DecodeRequest = { id, bytes, type }
    try {
      decoder().postMessage(request, [bytes])
    } catch {
      // A buffer the host filled through the engine's C interface (large
      // answers arrive so) can't be transferred; a copy of it can.
      const copy = bytes.slice(0)
      decoder().postMessage({ ...request, bytes: copy }, [copy])
    }
  })
}

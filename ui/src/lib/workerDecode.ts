// Bitmap decoding in workers, so large photos never hold up the page's
// thread; falls back to the page's own decoder where workers or offscreen
// canvases are missing. Each worker decodes one image at a time; waiting
// decodes start urgent ones first (the photo shown), then in the order asked.
import type { DecodeReply, DecodeRequest } from './decodeProtocol'
import { closeBitmap, setReducedLevels } from './bitmapLevels'
import { markStartup } from '../bridge/startupTrace'
import { halvedLevels, halvedLevelsInTurns } from './halvedLevels'
import { jpegFrameSize } from './jpegFrame'
import { pngSize } from './pngHeader'
import { isPixelFrame, pixelFrameBitmap, pixelFrameType } from './pixelFrame'

export interface DecodeOptions {
  /** Gives up the decode: one still waiting never starts; a running one's result is closed. */
  signal?: AbortSignal
  /** Asked whenever a worker comes free; an urgent decode starts before the others. */
  urgent?: () => boolean
}

/**
 * JPEGs and PNGs up to this many pixels (a screen copy, a phone's small photo) are
 * decoded by an image element, whose decode runs off the page's thread in
 * the engine itself, and copied into a bitmap: quicker than a worker, whose
 * first decodes pay for its fresh memory, and no worker to start.
 */
export const elementDecodeMaxPixels = 6_000_000

/** Most decodes run at once, one per worker. */
export const decoderCount = 2

/**
 * Bytes a worker decodes before it is replaced by a fresh one. A worker's
 * engine collects the blobs and buffers of finished decodes only when its
 * own small heap asks for it, so a long-lived worker keeps tens of megabytes
 * for every large photo it has decoded; ending it frees them all at once.
 */
export const workerRetireBytes = 16 * 1024 * 1024

/** The rejection of a decode given up through its signal. */
export class DecodeAborted extends Error {
  constructor() {
    super('The decode was given up')
    this.name = 'DecodeAborted'
  }
}

interface Job {
  id: number
  bytes: ArrayBuffer
  type: string
  options: DecodeOptions
  resolve: (b: ImageBitmap) => void
  reject: (e: Error) => void
}

interface Decoder {
  worker: Worker
  job: Job | null
  /** Bytes of the decodes sent to this worker. */
  decodedBytes: number
}

const decoders: Decoder[] = []
const waiting: Job[] = []
// A worker that failed (its script would not load, say) is not tried again.
let workerFailed = false
let nextId = 1

function canUseWorker(): boolean {
  return !workerFailed && typeof Worker !== 'undefined' && typeof OffscreenCanvas !== 'undefined'
}

function isUrgent(job: Job): boolean {
  return job.options.urgent?.() ?? false
}

function failAll(message: string): void {
  workerFailed = true
  const jobs = [...waiting, ...decoders.map((d) => d.job).filter((j): j is Job => j !== null)]
  waiting.length = 0
  for (const decoder of decoders.splice(0)) decoder.worker.terminate()
  for (const job of jobs) job.reject(new Error(message))
}

function startWorker(): Decoder {
  const decoder: Decoder = {
    worker: new Worker(new URL('../workers/decodeWorker.ts', import.meta.url), { type: 'module' }),
    job: null,
    decodedBytes: 0,
  }
  decoder.worker.onmessage = (event: MessageEvent<DecodeReply>) => finish(decoder, event.data)
  decoder.worker.onerror = (event) => failAll(event.message || 'The image decoder stopped')
  decoders.push(decoder)
  return decoder
}

function finish(decoder: Decoder, reply: DecodeReply): void {
  const job = decoder.job
  if (!job || job.id !== reply.id) {
    if (reply.bitmap) release(reply.bitmap, reply.levels)
    return
  }
  decoder.job = null
  if (reply.error !== undefined) job.reject(new Error(reply.error))
  else if (job.options.signal?.aborted) {
    release(reply.bitmap, reply.levels)
    job.reject(new DecodeAborted())
  } else {
    setReducedLevels(reply.bitmap, reply.levels)
    markStartup('first bitmap decoded')
    job.resolve(reply.bitmap)
  }
  if (decoder.decodedBytes >= workerRetireBytes) retire(decoder)
  schedule()
}

/** Ends a worker that has decoded its share and starts its successor, which loads while it waits. */
function retire(decoder: Decoder): void {
  decoders.splice(decoders.indexOf(decoder), 1)
  decoder.worker.terminate()
  startWorker()
}

function release(bitmap: ImageBitmap, levels: ImageBitmap[]): void {
  setReducedLevels(bitmap, levels)
  closeBitmap(bitmap)
}

function send(decoder: Decoder, job: Job): void {
  decoder.job = job
  decoder.decodedBytes += job.bytes.byteLength
  const request: DecodeRequest = { id: job.id, bytes: job.bytes, type: job.type }
  // The worker owns the bytes from here.
  job.bytes = new ArrayBuffer(0)
  try {
    decoder.worker.postMessage(request, [request.bytes])
  } catch {
    // A buffer the host filled through the engine's C interface may not be
    // transferable; a copy of it is.
    const copy = request.bytes.slice(0)
    decoder.worker.postMessage({ ...request, bytes: copy }, [copy])
  }
}

/** Takes the next job: the first urgent one, else the first asked for. */
function takeNext(): Job | undefined {
  const index = waiting.findIndex(isUrgent)
  return waiting.splice(index >= 0 ? index : 0, 1)[0]
}

function schedule(): void {
  while (waiting.length > 0) {
    let decoder = decoders.find((d) => d.job === null)
    if (!decoder && decoders.length < decoderCount) decoder = startWorker()
    if (!decoder && waiting.some(isUrgent)) {
      // An urgent decode does not wait behind one that was given up.
      const stale = decoders.find((d) => d.job?.options.signal?.aborted)
      if (stale) {
        decoders.splice(decoders.indexOf(stale), 1)
        stale.worker.terminate()
        stale.job?.reject(new DecodeAborted())
        decoder = startWorker()
      }
    }
    if (!decoder) return
    const job = takeNext()
    if (job) send(decoder, job)
  }
}

/** Starts a decoding worker ahead of the first decode, so its loading is not on the first photo's road. */
export function prepareDecoder(): void {
  if (canUseWorker() && decoders.length === 0) startWorker()
}

function decodeOnPage(bytes: ArrayBuffer, type: string, signal?: AbortSignal): Promise<ImageBitmap> {
  if (signal?.aborted) return Promise.reject(new DecodeAborted())
  return createImageBitmap(new Blob([bytes], { type })).then((bitmap) => {
    if (!signal?.aborted) return bitmap
    bitmap.close()
    throw new DecodeAborted()
  })
}

async function decodeWithElement(bytes: ArrayBuffer, type: string, signal?: AbortSignal, atOnce = false): Promise<ImageBitmap> {
  const url = URL.createObjectURL(new Blob([bytes], { type }))
  try {
    const element = new Image()
    element.src = url
    await element.decode()
    if (signal?.aborted) throw new DecodeAborted()
    const bitmap = await createImageBitmap(element)
    // The element's decoded frame goes now rather than whenever the element is collected.
    element.removeAttribute('src')
    return await withPageLevels(bitmap, signal, atOnce)
  } finally {
    URL.revokeObjectURL(url)
  }
}

/** A pixel frame's bitmap made on the page's thread, in one copy; the frame stays readable. */
async function decodeFrameOnPage(bytes: ArrayBuffer, signal?: AbortSignal, atOnce = false): Promise<ImageBitmap> {
  if (signal?.aborted) throw new DecodeAborted()
  return withPageLevels(await pixelFrameBitmap(bytes), signal, atOnce)
}

/** Pixels up to which a bitmap's halved copies may be made in one task: a large screen's worth, about 20 ms. */
const halvedAtOnceMaxPixels = 2560 * 1600

/**
 * A bitmap the page made itself, with the halved copies its drawing wants:
 * one level per task, or, `atOnce` for a bitmap no larger than a screen, all
 * in this task (turns would wait for whatever holds the page's thread).
 */
async function withPageLevels(bitmap: ImageBitmap, signal?: AbortSignal, atOnce = false): Promise<ImageBitmap> {
  if (signal?.aborted) {
    bitmap.close()
    throw new DecodeAborted()
  }
  if (drawnBelowHalf(bitmap)) {
    const inOneTask = atOnce && bitmap.width * bitmap.height <= halvedAtOnceMaxPixels
    setReducedLevels(bitmap, inOneTask ? halvedLevels(bitmap) : await halvedLevelsInTurns(bitmap))
  }
  markStartup('first bitmap decoded')
  return bitmap
}

// The stage takes most of the window; a bitmap this much larger than the
// window is drawn at fit below half its size and wants halved copies.
const stageShareOfWindow = 0.8

function drawnBelowHalf(bitmap: ImageBitmap): boolean {
  if (typeof OffscreenCanvas === 'undefined' || typeof window === 'undefined') return false
  const ratio = window.devicePixelRatio || 1
  const limit = 2 * stageShareOfWindow * ratio
  return bitmap.width > limit * window.innerWidth || bitmap.height > limit * window.innerHeight
}

function decodesWithElement(bytes: ArrayBuffer, type: string): boolean {
  if (typeof Image === 'undefined') return false
  const size = type === 'image/jpeg' ? jpegFrameSize(bytes) : type === 'image/png' ? pngSize(bytes) : null
  return !!size && size.width * size.height <= elementDecodeMaxPixels
}

interface Ahead {
  bitmap: Promise<ImageBitmap>
  timer: ReturnType<typeof setTimeout>
}

// Decodes begun before anyone asked, by the bytes they were begun for.
const ahead = new WeakMap<ArrayBuffer, Ahead>()

/**
 * Begins decoding bytes nobody has asked to see yet (the photo a window opens
 * with, while the page still boots), where that leaves the bytes readable: a
 * pixel frame, or a JPEG or PNG the image element decodes. The first decode
 * of these very bytes takes the bitmap; one nobody takes within `keepMs` is closed.
 */
export function decodeAhead(bytes: ArrayBuffer, keepMs: number): void {
  if (ahead.has(bytes)) return
  const frame = isPixelFrame(bytes)
  const type = pngSize(bytes) ? 'image/png' : 'image/jpeg'
  if (!frame && !decodesWithElement(bytes, type)) return
  // A frame becomes a bitmap at once, in one copy on the page's thread: an
  // image element's decode would wait for the mount to end, and a worker is
  // still loading. Its halved copies are made at once too, so that the
  // page's first frame can draw it.
  const bitmap = frame ? decodeFrameOnPage(bytes, undefined, true) : decodeWithElement(bytes, type, undefined, true)
  // A failure nobody takes is not an unhandled one; the taker still sees it.
  bitmap.catch(() => {})
  const timer = setTimeout(() => {
    ahead.delete(bytes)
    void bitmap.then(closeBitmap, () => {})
  }, keepMs)
  ahead.set(bytes, { bitmap, timer })
}

function takeDecodedAhead(bytes: ArrayBuffer, signal?: AbortSignal): Promise<ImageBitmap> | null {
  const found = ahead.get(bytes)
  if (!found) return null
  ahead.delete(bytes)
  clearTimeout(found.timer)
  return found.bitmap.then((bitmap) => {
    if (!signal?.aborted) return bitmap
    closeBitmap(bitmap)
    throw new DecodeAborted()
  })
}

/**
 * Decodes image bytes to a bitmap off the page's thread when it can: small
 * JPEGs and PNGs in the engine's own image decoder, everything else (pixel
 * frames too) in a worker, with shrunk copies. The bytes may be handed to a
 * worker, so the caller loses them.
 */
export function decodeBytesOffThread(bytes: ArrayBuffer, type: string, options: DecodeOptions = {}): Promise<ImageBitmap> {
  if (options.signal?.aborted) return Promise.reject(new DecodeAborted())
  const early = takeDecodedAhead(bytes, options.signal)
  if (early) return early
  const frame = isPixelFrame(bytes)
  if (frame && !canUseWorker()) return decodeFrameOnPage(bytes, options.signal)
  if (!frame && decodesWithElement(bytes, type)) return decodeWithElement(bytes, type, options.signal)
  if (!canUseWorker()) return decodeOnPage(bytes, type, options.signal)
  if (options.signal?.aborted) return Promise.reject(new DecodeAborted())
  return new Promise<ImageBitmap>((resolve, reject) => {
    const job: Job = { id: nextId++, bytes, type: frame ? pixelFrameType : type, options, resolve, reject }
    waiting.push(job)
    options.signal?.addEventListener(
      'abort',
      () => {
        const index = waiting.indexOf(job)
        if (index >= 0) {
          waiting.splice(index, 1)
          reject(new DecodeAborted())
        } else schedule()
      },
      { once: true },
    )
    schedule()
  })
}

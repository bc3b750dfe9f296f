import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { fakeBitmap } from '../testing/fakeBitmap'
import type { DecodeReply, DecodeRequest } from './decodeProtocol'
import { pixelFrameType } from './pixelFrame'
import { pixelFrame } from '../testing/pixelFrame'
import { deferred, flushTasks } from '../testing/helpers'

// A stand-in worker that answers each request as the test says.
class FakeWorker {
  static made: FakeWorker[] = []
  static readonly decodes = (r: DecodeRequest): DecodeReply => ({ id: r.id, bitmap: fakeBitmap(8, 8), levels: [] })
  static answer: (request: DecodeRequest) => DecodeReply | 'crash' = FakeWorker.decodes
  onmessage: ((event: MessageEvent<DecodeReply>) => void) | null = null
  onerror: ((event: ErrorEvent) => void) | null = null
  static pinned = new Set<ArrayBuffer>()
  /** While set, requests wait for `reply`. */
  static holding = false
  reply(bitmap = fakeBitmap(8, 8), levels: ImageBitmap[] = []) {
    const request = this.requests[this.requests.length - 1]
    this.onmessage?.({ data: { id: request.id, bitmap, levels } } as unknown as MessageEvent<DecodeReply>)
  }
  requests: DecodeRequest[] = []
  terminate = vi.fn()
  constructor() {
    FakeWorker.made.push(this)
  }
  postMessage(request: DecodeRequest, transfer: Transferable[] = []) {
    if (transfer.some((t) => FakeWorker.pinned.has(t as ArrayBuffer))) throw new DOMException('Cannot transfer', 'DataCloneError')
    this.requests.push(request)
    if (FakeWorker.holding) return
    const reply = FakeWorker.answer(request)
    queueMicrotask(() => {
      if (reply === 'crash') this.onerror?.({ message: 'script failed' } as ErrorEvent)
      else this.onmessage?.({ data: reply } as MessageEvent<DecodeReply>)
    })
  }
}

beforeEach(() => {
  vi.resetModules()
  FakeWorker.made = []
  FakeWorker.holding = false
  FakeWorker.answer = FakeWorker.decodes
  vi.stubGlobal('Worker', FakeWorker)
  vi.stubGlobal('OffscreenCanvas', class {})
  vi.stubGlobal(
    'createImageBitmap',
    vi.fn(async () => fakeBitmap(2, 2)),
  )
})
afterEach(() => vi.unstubAllGlobals())

const load = async () => ({ ...(await import('./workerDecode')), ...(await import('./bitmapLevels')) })

/** Every decode from here on gives a new bitmap of this size, which is returned. */
function everyDecodeGives(width: number, height: number): ReturnType<typeof fakeBitmap> {
  const bitmap = fakeBitmap(width, height)
  vi.stubGlobal(
    'createImageBitmap',
    vi.fn(async () => bitmap),
  )
  return bitmap
}

describe('decoding in the worker', () => {
  it('hands the bytes over and registers the halved copies it sends back', async () => {
    const levels = [fakeBitmap(4, 4), fakeBitmap(2, 2)]
    FakeWorker.answer = (r) => ({ id: r.id, bitmap: fakeBitmap(8, 8), levels })
    const { decodeBytesOffThread, drawSourceFor } = await load()
    const bitmap = await decodeBytesOffThread(new ArrayBuffer(3), 'image/jpeg')
    expect(FakeWorker.made).toHaveLength(1)
    expect(FakeWorker.made[0].requests[0]).toMatchObject({ type: 'image/jpeg' })
    expect(drawSourceFor(bitmap, 0.25).source).toBe(levels[1])
    await decodeBytesOffThread(new ArrayBuffer(3), 'image/png')
    expect(FakeWorker.made).toHaveLength(1)
  })

  it('ends a worker once it has decoded its share of bytes, with its successor already loading', async () => {
    const { decodeBytesOffThread, workerRetireBytes } = await load()
    await decodeBytesOffThread(new ArrayBuffer(workerRetireBytes - 2), 'image/jpeg')
    expect(FakeWorker.made).toHaveLength(1)
    expect(FakeWorker.made[0].terminate).not.toHaveBeenCalled()
    await decodeBytesOffThread(new ArrayBuffer(2), 'image/jpeg')
    expect(FakeWorker.made[0].terminate).toHaveBeenCalledOnce()
    expect(FakeWorker.made).toHaveLength(2)
    await decodeBytesOffThread(new ArrayBuffer(3), 'image/png')
    expect(FakeWorker.made).toHaveLength(2)
    expect(FakeWorker.made[1].requests).toHaveLength(1)
  })

  it('ends a worker whose decode failed or was given up once it has decoded its share', async () => {
    FakeWorker.answer = (r) => ({ id: r.id, error: 'The source image could not be decoded.' })
    const { decodeBytesOffThread, workerRetireBytes } = await load()
    await expect(decodeBytesOffThread(new ArrayBuffer(workerRetireBytes), 'image/jpeg')).rejects.toThrow()
    expect(FakeWorker.made[0].terminate).toHaveBeenCalledOnce()
    expect(FakeWorker.made).toHaveLength(2)
  })

  it('starts one worker ahead of the first decode, which then goes to it', async () => {
    const { decodeBytesOffThread, prepareDecoder } = await load()
    prepareDecoder()
    prepareDecoder()
    expect(FakeWorker.made).toHaveLength(1)
    expect(FakeWorker.made[0].requests).toHaveLength(0)
    await decodeBytesOffThread(new ArrayBuffer(3), 'image/jpeg')
    expect(FakeWorker.made).toHaveLength(1)
    expect(FakeWorker.made[0].requests).toHaveLength(1)
  })

  it('hands over a copy of bytes whose buffer cannot be transferred', async () => {
    const { decodeBytesOffThread } = await load()
    const bytes = new Uint8Array([1, 2, 3]).buffer
    FakeWorker.pinned.add(bytes)
    await decodeBytesOffThread(bytes, 'image/jpeg')
    const sent = FakeWorker.made[0].requests[0].bytes
    expect(sent).not.toBe(bytes)
    expect([...new Uint8Array(sent)]).toEqual([1, 2, 3])
    FakeWorker.pinned.clear()
  })

  it("rejects with the decoder's message for bytes it cannot decode", async () => {
    FakeWorker.answer = (r) => ({ id: r.id, error: 'The source image could not be decoded.' })
    const { decodeBytesOffThread } = await load()
    await expect(decodeBytesOffThread(new ArrayBuffer(3), 'image/jpeg')).rejects.toThrow('The source image could not be decoded.')
  })

  it('after a worker failure, rejects what was waiting and decodes on the page from then on', async () => {
    FakeWorker.answer = () => 'crash'
    const { decodeBytesOffThread } = await load()
    await expect(decodeBytesOffThread(new ArrayBuffer(3), 'image/jpeg')).rejects.toThrow('script failed')
    const bitmap = await decodeBytesOffThread(new ArrayBuffer(3), 'image/jpeg')
    expect(bitmap.width).toBe(2)
    expect(FakeWorker.made).toHaveLength(1)
  })

  it('decodes on the page where there is no offscreen canvas', async () => {
    vi.stubGlobal('OffscreenCanvas', undefined)
    const { decodeBytesOffThread } = await load()
    expect((await decodeBytesOffThread(new ArrayBuffer(3), 'image/jpeg')).width).toBe(2)
    expect(FakeWorker.made).toHaveLength(0)
  })
})

describe('the order of decodes', () => {
  const bytesOf = (n: number) => new Uint8Array([n]).buffer
  const sentTo = (w: FakeWorker) => w.requests.map((r) => new Uint8Array(r.bytes)[0])
  const flush = () => new Promise((r) => setTimeout(r, 0))

  it('runs two at a time and starts an urgent one first when a worker comes free', async () => {
    FakeWorker.holding = true
    const { decodeBytesOffThread, decoderCount } = await load()
    let urgent = 0
    const results = [1, 2, 3, 4].map((n) => decodeBytesOffThread(bytesOf(n), 'image/jpeg', { urgent: () => urgent === n }))
    expect(FakeWorker.made).toHaveLength(decoderCount)
    expect(FakeWorker.made.map(sentTo)).toEqual([[1], [2]])
    urgent = 4
    FakeWorker.made[1].reply()
    await results[1]
    expect(FakeWorker.made.map(sentTo)).toEqual([[1], [2, 4]])
    FakeWorker.made[0].reply()
    expect(FakeWorker.made.map(sentTo)).toEqual([
      [1, 3],
      [2, 4],
    ])
  })

  it('never starts a decode given up while it waits, and closes the answer of one given up while it runs', async () => {
    FakeWorker.holding = true
    const { decodeBytesOffThread, DecodeAborted } = await load()
    const stops = [1, 2, 3].map(() => new AbortController())
    const results = [1, 2, 3].map((n) => decodeBytesOffThread(bytesOf(n), 'image/jpeg', { signal: stops[n - 1].signal }))
    results.forEach((r) => r.catch(() => {}))
    stops[2].abort()
    await expect(results[2]).rejects.toBeInstanceOf(DecodeAborted)
    stops[0].abort()
    const answer = fakeBitmap(8, 8)
    const copy = fakeBitmap(4, 4)
    FakeWorker.made[0].reply(answer, [copy])
    await expect(results[0]).rejects.toBeInstanceOf(DecodeAborted)
    expect(answer.close).toHaveBeenCalled()
    expect(copy.close).toHaveBeenCalled()
    await flush()
    expect(FakeWorker.made.flatMap(sentTo)).toEqual([1, 2])
  })

  it('lets an urgent decode take over a worker whose decode was given up', async () => {
    FakeWorker.holding = true
    const { decodeBytesOffThread } = await load()
    const stop = new AbortController()
    decodeBytesOffThread(bytesOf(1), 'image/jpeg', { signal: stop.signal }).catch(() => {})
    decodeBytesOffThread(bytesOf(2), 'image/jpeg')
    const current = decodeBytesOffThread(bytesOf(3), 'image/jpeg', { urgent: () => true })
    expect(FakeWorker.made.map(sentTo)).toEqual([[1], [2]])
    stop.abort()
    expect(FakeWorker.made[0].terminate).toHaveBeenCalled()
    expect(FakeWorker.made.map(sentTo)).toEqual([[1], [2], [3]])
    FakeWorker.made[2].reply(fakeBitmap(6, 6))
    expect((await current).width).toBe(6)
  })
})

/** A JPEG's first segments up to its frame header, declaring width x height. */
function jpegHead(width: number, height: number, app1 = 0): ArrayBuffer {
  const app = app1 ? [0xff, 0xe1, (app1 + 2) >> 8, (app1 + 2) & 0xff, ...new Array(app1).fill(0)] : []
  const sof = [0xff, 0xc2, 0, 11, 8, height >> 8, height & 0xff, width >> 8, width & 0xff, 1, 1, 0x11, 0]
  return new Uint8Array([0xff, 0xd8, ...app, ...sof, 0xff, 0xda]).buffer
}

function pngHead(width: number, height: number): ArrayBuffer {
  const be = (n: number) => [n >>> 24, (n >> 16) & 0xff, (n >> 8) & 0xff, n & 0xff]
  const ihdr = [...be(13), 0x49, 0x48, 0x44, 0x52, ...be(width), ...be(height), 8, 6, 0, 0, 0]
  return new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, ...ihdr]).buffer
}

describe('decoding small JPEGs and PNGs with an image element', () => {
  const images: Array<{ removeAttribute: ReturnType<typeof vi.fn> }> = []
  beforeEach(() => {
    images.length = 0
    class FakeImage {
      src = ''
      constructor() {
        images.push(this)
      }
      decode = vi.fn(async () => {})
      removeAttribute = vi.fn()
    }
    vi.stubGlobal('Image', FakeImage)
  })

  it.each([
    ['a screen copy', 'element', jpegHead(2250, 1500), 'image/jpeg'],
    ['a screen copy behind an EXIF segment', 'element', jpegHead(2250, 1500, 300), 'image/jpeg'],
    ['a 24 MP photo', 'worker', jpegHead(6000, 4000), 'image/jpeg'],
    ['a screen-sized PNG', 'element', pngHead(1000, 750), 'image/png'],
    ['a 24 MP PNG', 'worker', pngHead(6000, 4000), 'image/png'],
    ['a PNG cut before its size', 'worker', pngHead(1000, 750).slice(0, 20), 'image/png'],
    ['a WebP', 'worker', new Uint8Array([0x52, 0x49, 0x46, 0x46]).buffer, 'image/webp'],
    ['a JPEG cut before its frame header', 'worker', jpegHead(100, 100).slice(0, 6), 'image/jpeg'],
  ])('decodes %s in the %s', async (_what, where, bytes, type) => {
    const { decodeBytesOffThread } = await load()
    await decodeBytesOffThread(bytes, type)
    expect(FakeWorker.made.length > 0 ? 'worker' : 'element').toBe(where)
    // The element lets go of its decoded frame once the bitmap is made.
    if (where === 'element') expect(images[0]?.removeAttribute).toHaveBeenCalledWith('src')
  })

  it('hands a decode begun ahead to the first decode of the same bytes, and only to it', async () => {
    const { decodeAhead, decodeBytesOffThread, DecodeAborted } = await load()
    const first = everyDecodeGives(1200, 800)
    const bytes = jpegHead(1200, 800)
    decodeAhead(bytes, 20_000)
    expect(images).toHaveLength(1)
    // Other bytes of the same photo are not these bytes.
    await decodeBytesOffThread(jpegHead(1200, 800), 'image/jpeg')
    expect(images).toHaveLength(2)
    expect(await decodeBytesOffThread(bytes, 'image/jpeg')).toBe(first)
    expect(images).toHaveLength(2)
    await decodeBytesOffThread(bytes, 'image/jpeg')
    expect(images).toHaveLength(3)
    // A taker that gave up meanwhile gets no bitmap, and the bitmap is closed.
    const given = everyDecodeGives(1200, 800)
    decodeAhead(bytes, 20_000)
    const controller = new AbortController()
    const taken = decodeBytesOffThread(bytes, 'image/jpeg', { signal: controller.signal })
    controller.abort()
    await expect(taken).rejects.toBeInstanceOf(DecodeAborted)
    expect(given.close).toHaveBeenCalled()
  })

  it('closes a bitmap decoded ahead that nobody takes in time', async () => {
    vi.useFakeTimers()
    try {
      const { decodeAhead, decodeBytesOffThread } = await load()
      const bitmap = everyDecodeGives(1200, 800)
      const bytes = jpegHead(1200, 800)
      decodeAhead(bytes, 1000)
      await vi.advanceTimersByTimeAsync(1001)
      expect(bitmap.close).toHaveBeenCalled()
      await decodeBytesOffThread(bytes, 'image/jpeg')
      expect(images).toHaveLength(2)
    } finally {
      vi.useRealTimers()
    }
  })

  it.each([
    ['a 24 MP photo', jpegHead(6000, 4000)],
    ['a 24 MP PNG', pngHead(6000, 4000)],
    ['a WebP', new Uint8Array([0x52, 0x49, 0x46, 0x46]).buffer],
  ])('begins no decode ahead for %s, whose bytes a worker would take', async (_what, bytes) => {
    const { decodeAhead } = await load()
    decodeAhead(bytes, 20_000)
    expect(images).toHaveLength(0)
    expect(FakeWorker.made).toHaveLength(0)
  })

  it('closes the bitmap of a decode given up meanwhile', async () => {
    const { decodeBytesOffThread, DecodeAborted } = await load()
    const controller = new AbortController()
    const bitmap = fakeBitmap(2, 2)
    vi.stubGlobal(
      'createImageBitmap',
      vi.fn(async () => {
        controller.abort()
        return bitmap
      }),
    )
    await expect(decodeBytesOffThread(jpegHead(800, 600), 'image/jpeg', { signal: controller.signal })).rejects.toBeInstanceOf(
      DecodeAborted,
    )
    expect(bitmap.close).toHaveBeenCalled()
  })
})

describe('pixel frames', () => {
  it('makes a frame decoded ahead into a bitmap at once, leaves its bytes readable, and hands the bitmap to their first decode', async () => {
    const { decodeAhead, decodeBytesOffThread } = await load()
    const bitmap = everyDecodeGives(600, 400)
    const frame = pixelFrame(6, 4)
    decodeAhead(frame, 20_000)
    const made = vi.mocked(createImageBitmap).mock.calls
    expect(made).toHaveLength(1)
    const data = made[0]?.[0] as ImageData
    expect([data.width, data.height, data.data.buffer]).toEqual([6, 4, frame])
    expect(frame.byteLength).toBe(6 * 4 * 4 + 16)
    expect(await decodeBytesOffThread(frame, 'image/jpeg')).toBe(bitmap)
    expect(FakeWorker.made).toHaveLength(0)
  })

  // The window (1024 x 768 here) draws both below half their size.
  it.each([
    { what: 'a screen-sized frame gets them without waiting for turns', width: 1800, height: 1200, atOnce: true },
    { what: 'a larger one waits for the turns', width: 4000, height: 2600, atOnce: false },
  ])('halved copies of a frame decoded ahead: $what', async ({ width, height, atOnce }) => {
    const level = fakeBitmap(width / 2, height / 2)
    const turns = deferred<ImageBitmap[]>()
    vi.doMock('./halvedLevels', () => ({ halvedLevels: () => [level], halvedLevelsInTurns: () => turns.promise }))
    try {
      const { decodeAhead, decodeBytesOffThread, drawSourceFor } = await load()
      const bitmap = everyDecodeGives(width, height)
      const frame = pixelFrame(6, 4)
      decodeAhead(frame, 20_000)
      let settled = false
      const taken = decodeBytesOffThread(frame, 'image/jpeg').then((b) => ((settled = true), b))
      await flushTasks()
      expect(settled).toBe(atOnce)
      turns.resolve([level])
      expect(await taken).toBe(bitmap)
      expect(drawSourceFor(bitmap, 0.4).source).toBe(level)
    } finally {
      vi.doUnmock('./halvedLevels')
    }
  })

  it('hands a frame nobody decoded ahead to a worker as a frame', async () => {
    const { decodeBytesOffThread } = await load()
    await decodeBytesOffThread(pixelFrame(6, 4, [0xff, 0xd8, 0xff]), 'image/jpeg')
    expect(FakeWorker.made[0]?.requests[0]?.type).toBe(pixelFrameType)
  })
})

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { fakeBitmap } from '../testing/fakeBitmap'
import type { DecodeReply, DecodeRequest } from './decodeProtocol'

// A stand-in worker that answers each request as the test says.
class FakeWorker {
  static made: FakeWorker[] = []
  static answer: (request: DecodeRequest) => DecodeReply | 'crash' = (r) => ({ id: r.id, bitmap: fakeBitmap(8, 8), levels: [] })
  onmessage: ((event: MessageEvent<DecodeReply>) => void) | null = null
  onerror: ((event: ErrorEvent) => void) | null = null
  static pinned = new Set<ArrayBuffer>()
  requests: DecodeRequest[] = []
  terminate = vi.fn()
  constructor() {
    FakeWorker.made.push(this)
  }
  postMessage(request: DecodeRequest, transfer: Transferable[] = []) {
    if (transfer.some((t) => FakeWorker.pinned.has(t as ArrayBuffer))) throw new DOMException('Cannot transfer', 'DataCloneError')
    this.requests.push(request)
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
  vi.stubGlobal('Worker', FakeWorker)
  vi.stubGlobal('OffscreenCanvas', class {})
  vi.stubGlobal('createImageBitmap', vi.fn(async () => fakeBitmap(2, 2)))
})
afterEach(() => vi.unstubAllGlobals())

const load = async () => ({ ...(await import('./workerDecode')), ...(await import('./bitmapLevels')) })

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

  it('rejects with the decoder\'s message for bytes it cannot decode', async () => {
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

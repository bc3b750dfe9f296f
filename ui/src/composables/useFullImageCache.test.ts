import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { computed, reactive, ref, type Ref } from 'vue'
import { installFakeBridge, type FakeBridge } from '../bridge/testing'
import { fakeBitmap } from '../testing/fakeBitmap'
import type { DecodeOptions } from '../lib/workerDecode'
import { createImageItem, type ImageItem } from './folder/imageItem'
import { isOpaque, setReducedLevels } from '../lib/bitmapLevels'
import { preloadOrder, useFullImageCache, type BitmapDecoder, type FullImageCacheOptions } from './useFullImageCache'

const PNG = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0x0d, 0x49, 0x48, 0x44, 0x52])
const SVG = new TextEncoder().encode('<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>')
const WEBP = new TextEncoder().encode('RIFF\x1a\x00\x00\x00WEBPVP8 ')

let bridge: FakeBridge
let clock: number
let urls: number

const flush = async () => {
  for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0))
}
const decodes = () => bridge.calls.filter((c) => c.cmd === 'decode_image_bytes').map((c) => c.args.path)

function setup(
  paths: string[],
  index = 0,
  bitmapSize = { width: 10, height: 10 },
  decodeBitmap?: BitmapDecoder,
  cacheOptions: FullImageCacheOptions = {},
) {
  const items = ref(paths.map((p) => reactive(createImageItem(p)) as ImageItem)) as Ref<ImageItem[]>
  const currentIndex = ref(index)
  const currentImage = computed(() => items.value[currentIndex.value] ?? null)
  const bitmaps: ReturnType<typeof fakeBitmap>[] = []
  const cache = useFullImageCache(items, currentIndex, currentImage, {
    containerDimensions: ref({ width: 1000, height: 800 }),
    decodeBitmap:
      decodeBitmap ??
      (async () => {
        const b = fakeBitmap(bitmapSize.width, bitmapSize.height)
        bitmaps.push(b)
        return b
      }),
    now: () => clock,
    ...cacheOptions,
  })
  // What the viewer does whenever the current image changes.
  const show = async (i: number, { preload = true } = {}) => {
    currentIndex.value = i
    cache.requestVersion.value += 1
    cache.loadFullImage()
    if (preload) cache.rebuildPreloadQueues()
    await flush()
  }
  return { items, currentIndex, cache, bitmaps, show }
}

beforeEach(() => {
  clock = 0
  urls = 0
  bridge = installFakeBridge()
  bridge.on('decode_image_bytes', () => PNG.slice().buffer)
  vi.spyOn(URL, 'createObjectURL').mockImplementation(() => `blob:${++urls}`)
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {})
})
afterEach(() => {
  bridge.restore()
  vi.restoreAllMocks()
})

const names = (n: number) => Array.from({ length: n }, (_, i) => `/p/${i}.png`)

describe('preloadOrder', () => {
  it.each([
    [0, 10, 1, 3, [0, 1, 2, 3]],
    [5, 10, -1, 3, [5, 4, 6, 3, 7, 2, 8]],
    [0, 1, 1, 3, [0]],
    [9, 10, 1, 2, [9, 8, 7]],
    [0, 0, 1, 3, []],
    [10, 10, 1, 3, []],
  ] as const)('index %i of %i, direction %i, range %i', (i, n, d, range, expected) => {
    expect(preloadOrder(i, n, d, range)).toEqual(expected)
  })
})

describe('loading and preloading', () => {
  it('loads the current image, then its neighbours ahead first', async () => {
    const { show } = setup(names(10), 0)
    await show(0)
    expect(decodes().slice(0, 4)).toEqual(['/p/0.png', '/p/1.png', '/p/2.png', '/p/3.png'])
  })

  it('preloads behind first after moving backward', async () => {
    const { show } = setup(names(10), 6)
    await show(5)
    expect(decodes()).toEqual(['/p/5.png', '/p/4.png', '/p/6.png', '/p/3.png', '/p/7.png', '/p/2.png', '/p/8.png'])
  })

  it('stores a bitmap with its size and fits a large image to the stage', async () => {
    const { show, items, cache } = setup(names(1), 0, { width: 2000, height: 1000 })
    await show(0)
    expect(items.value[0]).toMatchObject({ mime: 'image/png', width: 2000, height: 1000, fitMode: 'window', zoom: 0.5, loadError: null })
    expect(cache.fullImageCache.get('/p/0.png')?.bitmap).toBe(items.value[0].bitmap)
    expect(cache.isMainLoading.value).toBe(false)
  })

  it.each([
    ['a JPEG', new Uint8Array([0xff, 0xd8, 0xff, 0xe0]), true],
    ['a PNG', PNG, false],
    ['a PNG named as a JPEG', PNG, false],
  ])('marks the bitmap of %s opaque only when its bytes are a JPEG', async (what, bytes, opaque) => {
    bridge.on('decode_image_bytes', () => bytes.slice().buffer)
    const { show, items } = setup([what === 'a PNG' ? '/p/a.png' : '/p/a.jpg'])
    await show(0)
    expect(isOpaque(items.value[0].bitmap)).toBe(opaque)
  })

  it.each([
    ['svg', SVG, 'image/svg+xml', false, 4],
    ['webp', WEBP, 'image/webp', true, 300],
  ])('hands %s to the image element as an object URL', async (_name, bytes, mime, asksSize, width) => {
    bridge.on('decode_image_bytes', () => bytes.slice().buffer)
    bridge.on('get_image_size', () => ({ width: 300, height: 200 }))
    const { show, items, bitmaps } = setup(['/p/a.x'], 0)
    await show(0)
    expect(items.value[0].mime).toBe(mime)
    expect(items.value[0].src).toMatch(/^blob:/)
    expect(bitmaps).toHaveLength(0)
    expect(bridge.calls.some((c) => c.cmd === 'get_image_size')).toBe(asksSize)
    // An SVG's size comes from its own root element, not from the host.
    expect(items.value[0].width).toBe(width)
  })

  it('shows a WebP without a size when the size probe fails', async () => {
    bridge.on('decode_image_bytes', () => WEBP.slice().buffer)
    bridge.on('get_image_size', () => Promise.reject('无法获取图片尺寸'))
    const { show, items } = setup(['/p/a.webp'], 0)
    await show(0)
    expect(items.value[0].loadError).toBeNull()
    expect(items.value[0].width).toBeUndefined()
    expect(items.value[0].src).toMatch(/^blob:/)
  })

  it.each([
    ['a host error', () => Promise.reject('不支持的文件格式'), '不支持的文件格式'],
    ['an empty answer', () => new ArrayBuffer(0), 'Empty image data'],
  ])('records %s and does not fetch the image again', async (_name, answer, message) => {
    bridge.on('decode_image_bytes', answer)
    const { show, items, cache } = setup(names(2), 0)
    await show(0, { preload: false })
    expect(items.value[0].loadError).toBe(message)
    expect(cache.isMainLoading.value).toBe(false)
    await show(1, { preload: false })
    await show(0, { preload: false })
    expect(decodes().filter((p) => p === '/p/0.png')).toHaveLength(1)
  })

  it('starts no fetch when returning to a cached image', async () => {
    const { show } = setup(names(2), 0)
    await show(0, { preload: false })
    await show(1, { preload: false })
    await show(0, { preload: false })
    expect(decodes()).toEqual(['/p/0.png', '/p/1.png'])
  })
})

describe('late answers', () => {
  it.each([
    ['the bytes are on their way', 'bytes'],
    ['the bitmap is being decoded', 'bitmap'],
  ])('releases the answer for an item that left the list while %s', async (_name, stage) => {
    let sendBytes!: () => void
    let finishDecode!: () => void
    const bytesSent = new Promise<void>((r) => (sendBytes = r))
    const decoded = new Promise<void>((r) => (finishDecode = r))
    bridge.on('decode_image_bytes', async ({ path }) => {
      if (path === '/p/gone.png') await bytesSent
      return PNG.slice().buffer
    })
    const late = fakeBitmap()
    const { show, items, cache } = setup(['/p/gone.png', '/p/stay.png'], 0, undefined, async () => {
      await decoded
      return late
    })
    await show(0, { preload: false })
    if (stage === 'bitmap') {
      sendBytes()
      await flush()
    }
    items.value = [items.value[1]]
    await flush()
    sendBytes()
    finishDecode()
    await flush()
    expect(cache.fullImageCache.has('/p/gone.png')).toBe(false)
    if (stage === 'bitmap') expect(late.close).toHaveBeenCalled()
    expect(items.value[0].path).toBe('/p/stay.png')
  })

  it('stores a neighbour that finished after the user moved on', async () => {
    const { show, items } = setup(names(3), 0)
    await show(0)
    await show(2)
    expect(items.value[1].bitmap).not.toBeNull()
  })
})

describe('eviction', () => {
  it('spares the current image when it is the least recently used', async () => {
    // 0 and 2 are neighbours still to load; 1 is the current image; 3..17 fill the cache.
    const { show, items, cache, currentIndex, bitmaps } = setup(names(18), 1)
    await show(1, { preload: false })
    for (let i = 3; i <= 17; i++) await show(i, { preload: false })
    expect(cache.fullImageCache.size).toBe(16)
    const second = items.value[3].bitmap
    currentIndex.value = 1
    cache.rebuildPreloadQueues()
    await flush()
    expect(cache.fullImageCache.size).toBe(16)
    expect(cache.fullImageCache.has('/p/1.png')).toBe(true)
    expect(cache.fullImageCache.has('/p/3.png')).toBe(false)
    expect(items.value[3].bitmap).toBeNull()
    expect(bitmaps.find((b) => b === second)?.close).toHaveBeenCalled()
  })

  it('drops entries whose path left the list and keeps the others', async () => {
    const { show, items, cache } = setup(names(3), 0)
    await show(0, { preload: false })
    await show(1, { preload: false })
    const kept = items.value[1]
    const dropped = items.value[0].bitmap as ReturnType<typeof fakeBitmap>
    items.value = [kept, items.value[2]]
    await flush()
    expect([...cache.fullImageCache.keys()]).toContain('/p/1.png')
    expect(cache.fullImageCache.has('/p/0.png')).toBe(false)
    expect(dropped.close).toHaveBeenCalled()
  })
})

describe('the byte budget', () => {
  // Each 10 x 10 bitmap holds 400 bytes.
  const budget = (images: number) => ({ byteBudget: images * 400 })
  const cached = (cache: { fullImageCache: Map<string, unknown> }) => [...cache.fullImageCache.keys()].map((p) => Number(p.slice(3, -4)))

  it.each([
    // images the budget holds, images shown in turn, entries left (least recently used first)
    ['the least recently used go first', 3, [0, 1, 2, 3, 4], [2, 3, 4]],
    ['showing an image again makes it the most recently used', 3, [0, 1, 2, 0, 5], [2, 0, 5]],
    ['a neighbour stays though it is the least recently used', 3, [3, 9, 8, 4], [3, 8, 4]],
    ['both neighbours stay', 3, [5, 9, 3, 4], [5, 3, 4]],
    ['the neighbours go before the current image when it alone fills the budget', 1, [0, 1, 2], [2]],
  ])('%s', async (_name, images, shown, left) => {
    const { show, items, cache, bitmaps } = setup(names(10), shown[0], undefined, undefined, budget(images))
    for (const i of shown) await show(i, { preload: false })
    expect(cached(cache)).toEqual(left)
    expect(cache.cachedBytes()).toBe(left.length * 400)
    for (const item of items.value) {
      const kept = left.includes(Number(item.path.slice(3, -4)))
      expect(item.bitmap !== null).toBe(kept)
    }
    // Every bitmap that left the cache was closed; none that stayed.
    const closed = bitmaps.filter((b) => b.close.mock.calls.length > 0)
    expect(closed).toHaveLength(new Set(shown).size - left.length)
  })

  it('counts the halved copies with their bitmap', async () => {
    const levels: ReturnType<typeof fakeBitmap>[] = []
    const decode = async () => {
      const bitmap = fakeBitmap(20, 10)
      const copies = [fakeBitmap(10, 5), fakeBitmap(5, 3)]
      levels.push(...copies)
      setReducedLevels(bitmap, copies)
      return bitmap
    }
    // Two bitmaps alone (1600 bytes) would fit; with their copies (2 x 1060) they do not.
    const { show, cache } = setup(names(5), 0, undefined, decode, { byteBudget: 2000 })
    await show(0, { preload: false })
    await show(3, { preload: false })
    expect(cached(cache)).toEqual([3])
    expect(cache.cachedBytes()).toBe(1060)
    expect(levels.slice(0, 2).every((l) => l.close.mock.calls.length === 1)).toBe(true)
  })

  it("preloads no farther than the budget reaches once an image's size is known", async () => {
    const { show, cache } = setup(names(10), 0, undefined, undefined, budget(3))
    await show(0)
    expect(decodes()).toEqual(['/p/0.png', '/p/1.png', '/p/2.png'])
    await show(1)
    expect(decodes()).toEqual(['/p/0.png', '/p/1.png', '/p/2.png'])
    expect(cached(cache)).toEqual([0, 2, 1])
  })
})

describe('stepping', () => {
  /** A decoder whose decodes wait until released; records each decode's options and bitmap. */
  function gatedDecoder() {
    const started: Array<{ options: DecodeOptions; bitmap: ReturnType<typeof fakeBitmap>; finish: () => void }> = []
    const decode: BitmapDecoder = (_blob, options) =>
      new Promise((resolve) => {
        const bitmap = fakeBitmap()
        started.push({ options, bitmap, finish: () => resolve(bitmap) })
      })
    return { started, decode }
  }

  it('fetches the current image at once while the preloads hold every slot, and its decode is urgent', async () => {
    const { started, decode } = gatedDecoder()
    const { show, items } = setup(names(20), 0, undefined, decode)
    await show(0)
    expect(decodes()).toEqual(['/p/0.png', '/p/1.png'])
    await show(10)
    expect(decodes()).toEqual(['/p/0.png', '/p/1.png', '/p/10.png'])
    expect(started.map((s) => s.options.urgent?.())).toEqual([false, false, true])
    started[2].finish()
    await flush()
    expect(items.value[10].bitmap).toBe(started[2].bitmap)
  })

  it('gives up the loads of images no longer near, closes what they bring, and loads them afresh when wanted', async () => {
    const { started, decode } = gatedDecoder()
    const { show, items, cache } = setup(names(20), 0, undefined, decode)
    await show(0)
    await show(10)
    expect(started.map((s) => s.options.signal?.aborted)).toEqual([true, true, false])
    // Back at 1 before the given-up decodes end: 1 is fetched again, as the current image.
    await show(1)
    expect(decodes().filter((p) => p === '/p/1.png')).toHaveLength(2)
    const again = started.findIndex((s, i) => i > 2 && s.options.urgent?.())
    expect(again).toBeGreaterThan(2)
    for (const s of started.slice(0, 2)) s.finish()
    await flush()
    expect(started[0].bitmap.close).toHaveBeenCalled()
    expect(started[1].bitmap.close).toHaveBeenCalled()
    expect(items.value[1].bitmap).toBeNull()
    started[again].finish()
    await flush()
    expect(items.value[1].bitmap).toBe(started[again].bitmap)
    expect(cache.fullImageCache.get('/p/1.png')?.bitmap).toBe(started[again].bitmap)
  })
})

describe('preload adaptation', () => {
  it.each([
    [249, 4, 3],
    [250, 3, 2],
    [1200, 3, 2],
    [1201, 2, 2],
  ])('a preload of %i ms gives range %i and concurrency %i', async (ms, range, concurrency) => {
    bridge.on('decode_image_bytes', () => {
      clock += ms
      return PNG.slice().buffer
    })
    const { show, items, cache } = setup(names(2), 0)
    items.value[0].bitmap = fakeBitmap()
    await show(0)
    expect(decodes()).toEqual(['/p/1.png'])
    expect(cache.mainPreloadRange.value).toBe(range)
    expect(cache.preloadConcurrency.value).toBe(concurrency)
  })
})

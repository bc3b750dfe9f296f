// A large JPEG is shown from the host's copy for the stage; its full pixels
// are loaded only when the view draws more than the copy holds, and then take
// the copy's place at the same zoom and pan.
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { reactive, ref, type Ref } from 'vue'
import { installFakeBridge, type FakeBridge } from '../bridge/testing'
import { isScreenCopy } from '../lib/bitmapLevels'
import { fakeBitmap } from '../testing/fakeBitmap'
import { deferred, flushTasks, nextFrame, pointerAt, recordingCanvas, stageElement } from '../testing/helpers'
import { createImageItem, type ImageItem } from './folder/imageItem'
import { useViewer } from './useViewer'

// Complete JPEGs whose last byte tells the fake decoder which picture it is.
const COPY = [0xff, 0xd8, 0xff, 0xd9, 1]
const FULL = [0xff, 0xd8, 0xff, 0xd9, 2]
const DETAIL = [0xff, 0xd8, 0xff, 0xd9, 3]

let bridge: FakeBridge
beforeEach(() => {
  bridge = installFakeBridge()
})
afterEach(() => bridge.restore())

const flush = flushTasks
const frame = nextFrame
// The stage's box in device pixels (the test's pixel ratio is 1).
const fit = () => ({ fitWidth: 1000, fitHeight: 800 })

interface Options {
  names?: string[]
  full?: { width: number; height: number }
  copy?: { width: number; height: number }
  /** The host's answer to a request for the full image. */
  fullAnswer?: () => Promise<ArrayBuffer>
  /** Sizes of the copies the host makes for boxes wider than the window, by their marker. */
  detail?: { width: number; height: number }
}

function setup({
  names = ['/p/a.jpg'],
  full = { width: 6000, height: 4000 },
  copy = { width: 1536, height: 1024 },
  fullAnswer = async () => new Uint8Array(FULL).buffer,
  detail = { width: 3000, height: 2000 },
}: Options = {}) {
  bridge.on('decode_image_bytes', (args) => {
    if (!args.fitWidth) return fullAnswer()
    return new Uint8Array((args.fitWidth as number) > window.innerWidth ? DETAIL : COPY).buffer
  })
  bridge.on('get_image_size', () => full)
  const bitmaps: Array<ImageBitmap & { close: unknown }> = []
  const decodeBitmap = async (blob: Blob) => {
    const marker = new Uint8Array(await blob.arrayBuffer())[4]
    const s = marker === 1 ? copy : marker === 3 ? detail : full
    const bitmap = fakeBitmap(s.width, s.height)
    bitmaps.push(bitmap)
    return bitmap
  }
  const items = ref<ImageItem[]>([]) as Ref<ImageItem[]>
  const currentIndex = ref(0)
  const viewer = useViewer(items, currentIndex, { decodeBitmap })
  const { canvas, draws } = recordingCanvas()
  viewer.setImageStageRef(stageElement(1000, 800))
  viewer.setCanvasRef(canvas)
  items.value = names.map((name) => reactive(createImageItem(name)) as ImageItem)
  const decodes = () => bridge.calls.filter((c) => c.cmd === 'decode_image_bytes').map((c) => c.args)
  return { bitmaps, viewer, draws, items, currentIndex, decodes, item: () => items.value[0] as ImageItem }
}

describe('a large JPEG', () => {
  it('is drawn from its screen copy at the full size, and its full pixels are not loaded at the fit', async () => {
    const { bitmaps, viewer, draws, decodes, item } = setup()
    await flush()
    await frame()
    const [copy] = bitmaps
    expect(item().bitmap).toBe(copy)
    expect(isScreenCopy(copy)).toBe(true)
    expect(item()).toMatchObject({ width: 6000, height: 4000, fitMode: 'window' })
    expect(viewer.zoomPercentage.value).toBe('17%')
    expect(draws.at(-1)).toEqual({ bitmap: copy, rect: [-3000, -2000, 6000, 4000] })
    expect(viewer.isMainLoading.value).toBe(false)
    expect(decodes()).toEqual([{ path: '/p/a.jpg', ...fit() }])
  })

  it('loads its full pixels once zoomed past the copy, and they take its place at the same zoom and pan', async () => {
    const full = deferred<void>()
    const { bitmaps, viewer, draws, decodes, item } = setup({
      fullAnswer: async () => {
        await full.promise
        return new Uint8Array(FULL).buffer
      },
    })
    await flush()
    const [copy] = bitmaps
    // A step in still fits the copy (17% + 5% of 6000 is 1320 drawn of its 1536).
    viewer.zoomIn(0.05)
    await frame()
    await flush()
    expect(decodes()).toHaveLength(1)
    // Actual size draws 6000 pixels from the copy's 1536.
    viewer.setFitMode('actual')
    viewer.handlePointerDown(pointerAt('pointerdown', 100, 100))
    viewer.handlePointerMove(pointerAt('pointermove', 140, 90))
    await frame()
    viewer.handlePointerUp(pointerAt('pointerup', 140, 90))
    await frame()
    await flush()
    expect(decodes()).toEqual([{ path: '/p/a.jpg', ...fit() }, { path: '/p/a.jpg' }])
    // The copy stays shown, with no spinner over it, while the full image comes.
    expect(item().bitmap).toBe(copy)
    expect(viewer.isMainLoading.value).toBe(false)
    const transform = viewer.imageStyle.value?.transform
    const fits = viewer.fitRuns.value

    full.resolve()
    await flush()
    await frame()
    const whole = bitmaps[1]
    expect(item().bitmap).toBe(whole)
    expect(isScreenCopy(whole)).toBe(false)
    expect(copy.close).toHaveBeenCalled()
    expect(item()).toMatchObject({ width: 6000, height: 4000, zoom: 1, fitMode: 'actual' })
    expect(viewer.imageStyle.value?.transform).toBe(transform)
    expect(transform).toContain('translate3d(40px, -10px, 0)')
    expect(viewer.fitRuns.value).toBe(fits)
    expect(draws.at(-1)?.bitmap).toBe(whole)
    // Drawn at more zooms, it asks nothing more.
    viewer.zoomIn(1)
    await frame()
    await flush()
    expect(decodes()).toHaveLength(2)
  })

  it('asks for a copy of the drawn size when zoomed in to under half, and for the photo itself past half', async () => {
    const { bitmaps, viewer, decodes, item } = setup()
    await flush()
    const [copy] = bitmaps
    // From the fit (1/6) to 40%: 2400 x 1600 drawn from the copy's 1536.
    viewer.zoomIn(0.4 - (item().zoom ?? 0))
    await frame()
    await flush()
    expect(decodes()).toEqual([
      { path: '/p/a.jpg', ...fit() },
      { path: '/p/a.jpg', fitWidth: 2400, fitHeight: 1600 },
    ])
    const closer = bitmaps[1]
    expect(item().bitmap).toBe(closer)
    expect(isScreenCopy(closer)).toBe(true)
    expect(copy.close).toHaveBeenCalled()
    expect(item()).toMatchObject({ width: 6000, height: 4000, zoom: 0.4 })
    // Still inside the closer copy: nothing more is asked.
    viewer.zoomIn(0.05)
    await frame()
    await flush()
    expect(decodes()).toHaveLength(2)
    viewer.setFitMode('actual')
    await frame()
    await flush()
    expect(decodes().at(-1)).toEqual({ path: '/p/a.jpg' })
    expect(isScreenCopy(item().bitmap)).toBe(false)
  })

  it('keeps its copy shown when the full image fails', async () => {
    const { bitmaps, viewer, decodes, item } = setup({
      fullAnswer: async () => {
        throw 'No such file or directory (os error 2)'
      },
    })
    await flush()
    viewer.setFitMode('actual')
    await frame()
    await flush()
    await frame()
    await flush()
    expect(decodes()).toHaveLength(2)
    expect(item().bitmap).toBe(bitmaps[0])
    expect(item().loadError).toBeNull()
  })

  it('is shown as it is when the host answers the photo itself', async () => {
    const { bitmaps, item } = setup({ full: { width: 800, height: 600 }, copy: { width: 800, height: 600 } })
    await flush()
    expect(item().bitmap).toBe(bitmaps[0])
    expect(isScreenCopy(bitmaps[0])).toBe(false)
    expect(item()).toMatchObject({ width: 800, height: 600 })
  })

  it('has its neighbours preloaded as screen copies too, and shown again without a fetch', async () => {
    const { decodes, currentIndex, items } = setup({ names: ['/p/a.jpg', '/p/b.jpg', '/p/c.jpg'] })
    await flush()
    expect(decodes().map((args) => args.path)).toEqual(['/p/a.jpg', '/p/b.jpg', '/p/c.jpg'])
    expect(decodes().every((args) => args.fitWidth === fit().fitWidth)).toBe(true)
    currentIndex.value = 1
    await flush()
    expect(decodes()).toHaveLength(3)
    expect(isScreenCopy(items.value[1]?.bitmap)).toBe(true)
  })

  it.each([
    ['grown', { width: 1010, height: 900 }, true],
    ['shrunk', { width: 900, height: 700 }, false],
  ] as const)(
    'has a neighbour copied for the stage asked for again when it becomes current after the stage has %s: %s',
    async (_name, stage, again) => {
      const { decodes, currentIndex, viewer } = setup({ names: ['/p/a.jpg', '/p/b.jpg', '/p/c.jpg'] })
      await flush()
      viewer.setImageStageRef(stageElement(stage.width, stage.height))
      currentIndex.value = 1
      await flush()
      const asks = decodes().filter((args) => args.path === '/p/b.jpg')
      const grown = { path: '/p/b.jpg', fitWidth: stage.width, fitHeight: stage.height }
      expect(asks).toEqual(again ? [{ path: '/p/b.jpg', ...fit() }, grown] : [{ path: '/p/b.jpg', ...fit() }])
    },
  )
})

describe('a camera RAW file', () => {
  it('hands its preview over to the screen copy of its development at the same zoom and pan', async () => {
    const develop = deferred<void>()
    bridge.on('decode_image_bytes', async (args) => {
      if (args.preview) return new Uint8Array([0xff, 0xd8, 0xff, 0xd9, 3]).buffer
      await develop.promise
      return new Uint8Array(COPY).buffer
    })
    bridge.on('get_image_size', () => ({ width: 6000, height: 4000 }))
    const sizes: Record<number, [number, number]> = { 1: [2000, 1334], 3: [1620, 1080] }
    const bitmaps: ImageBitmap[] = []
    const decodeBitmap = async (blob: Blob) => {
      const [w, h] = sizes[new Uint8Array(await blob.arrayBuffer())[4] as number] as [number, number]
      bitmaps.push(fakeBitmap(w, h))
      return bitmaps.at(-1) as ImageBitmap
    }
    const items = ref<ImageItem[]>([]) as Ref<ImageItem[]>
    const viewer = useViewer(items, ref(0), { decodeBitmap })
    viewer.setImageStageRef(stageElement(1000, 800))
    items.value = [reactive(createImageItem('/p/shot.NEF')) as ImageItem]
    await flush()
    const [preview] = bitmaps
    expect(items.value[0]?.bitmap).toBe(preview)
    viewer.zoomIn(0.02)
    viewer.handlePointerDown(pointerAt('pointerdown', 100, 100))
    viewer.handlePointerMove(pointerAt('pointermove', 140, 90))
    await frame()
    viewer.handlePointerUp(pointerAt('pointerup', 140, 90))
    const zoom = items.value[0]?.zoom
    const transform = viewer.imageStyle.value?.transform
    const fits = viewer.fitRuns.value

    develop.resolve()
    await flush()
    const copy = bitmaps[1]
    expect(items.value[0]?.bitmap).toBe(copy)
    expect(isScreenCopy(copy)).toBe(true)
    expect(items.value[0]).toMatchObject({ width: 6000, height: 4000, zoom })
    expect(viewer.imageStyle.value?.transform).toBe(transform)
    expect(transform).toContain('translate3d(40px, -10px, 0)')
    expect(viewer.fitRuns.value).toBe(fits)
  })
})

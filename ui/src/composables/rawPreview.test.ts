// A camera RAW file shows its embedded preview first; the full development
// then takes its place at the same size on screen, zoom and pan.
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { reactive, ref, type Ref } from 'vue'
import { installFakeBridge, type FakeBridge } from '../bridge/testing'
import { fakeBitmap } from '../testing/fakeBitmap'
import { createImageItem, type ImageItem } from './folder/imageItem'
import { previewDrawnSize } from './useFullImageCache'
import { useViewer } from './useViewer'
import { deferred, flushTasks, nextFrame, pointerAt, recordingCanvas, stageElement } from '../testing/helpers'
import { pixelFrame } from '../testing/pixelFrame'
import { isOpaque } from '../lib/bitmapLevels'

// Complete JPEGs (start and end markers) whose last byte tells the fake
// decoder which picture it is given.
const PREVIEW = [0xff, 0xd8, 0xff, 0xd9, 1]
const DEVELOPED = [0xff, 0xd8, 0xff, 0xd9, 2]

let bridge: FakeBridge
beforeEach(() => {
  bridge = installFakeBridge()
})
afterEach(() => bridge.restore())

const flush = flushTasks
const frame = nextFrame

interface Options {
  preview?: { width: number; height: number } | string
  full?: { width: number; height: number }
  size?: { width: number; height: number } | null
  /** The host's failure text for the development, which then fails. */
  developFails?: string
}

/** A viewer on one RAW file whose development waits for `develop.resolve`. */
function setup({ preview = { width: 1500, height: 1000 }, full = { width: 6000, height: 4000 }, size = full, developFails }: Options = {}) {
  const develop = deferred<void>()
  bridge.on('decode_image_bytes', async ({ preview: wantsPreview }) => {
    if (wantsPreview) {
      if (typeof preview === 'string') throw preview
      return new Uint8Array(PREVIEW).buffer
    }
    await develop.promise
    if (developFails) throw developFails
    return new Uint8Array(DEVELOPED).buffer
  })
  bridge.on('get_image_size', () => {
    if (!size) throw '无法获取图片尺寸'
    return size
  })
  const bitmaps: Array<ImageBitmap & { close: unknown }> = []
  const decodeBitmap = async (blob: Blob) => {
    const kind = new Uint8Array(await blob.arrayBuffer())[4]
    const s = kind === 1 && typeof preview !== 'string' ? preview : full
    const bitmap = fakeBitmap(s.width, s.height)
    bitmaps.push(bitmap)
    return bitmap
  }
  const items = ref<ImageItem[]>([]) as Ref<ImageItem[]>
  const currentIndex = ref(0)
  const viewer = useViewer(items, currentIndex, { decodeBitmap })
  const { canvas, draws, clears } = recordingCanvas()
  viewer.setImageStageRef(stageElement(1000, 800))
  viewer.setCanvasRef(canvas)
  items.value = [reactive(createImageItem('/shots/IMG_1.CR2')) as ImageItem]
  const item = () => items.value[0]
  return { develop, bitmaps, viewer, draws, clears, item }
}

describe('a camera RAW file', () => {
  it('shows its preview at the full size, then the development at the same place and zoom', async () => {
    const { develop, bitmaps, viewer, draws, item } = setup()
    await flush()
    await frame()
    const [preview] = bitmaps
    expect(item().bitmap).toBe(preview)
    expect(item()).toMatchObject({ width: 6000, height: 4000, fitMode: 'window' })
    expect(viewer.zoomPercentage.value).toBe('17%')
    expect(viewer.isMainLoading.value).toBe(false)
    // Drawn over the full image's rectangle, not its own.
    expect(draws.at(-1)).toEqual({ bitmap: preview, rect: [-3000, -2000, 6000, 4000] })

    // The user zooms in and drags before the development is there.
    viewer.zoomIn(0.5)
    viewer.handlePointerDown(pointerAt('pointerdown', 100, 100))
    viewer.handlePointerMove(pointerAt('pointermove', 140, 90))
    await frame()
    viewer.handlePointerUp(pointerAt('pointerup', 140, 90))
    const zoom = item().zoom
    const fits = viewer.fitRuns.value
    const transform = viewer.imageStyle.value?.transform

    develop.resolve()
    await flush()
    await frame()
    const developed = bitmaps[1]
    expect(item().bitmap).toBe(developed)
    expect(preview.close).toHaveBeenCalled()
    expect(item().zoom).toBe(zoom)
    expect(viewer.fitRuns.value).toBe(fits)
    expect(viewer.imageStyle.value?.transform).toBe(transform)
    expect(transform).toContain('translate3d(40px, -10px, 0)')
    expect(draws.at(-1)?.bitmap).toBe(developed)
    expect(item()).toMatchObject({ width: 6000, height: 4000 })
  })

  it('shows a preview that comes as pixels as an opaque stand-in at the full size', async () => {
    bridge.on('decode_image_bytes', async ({ preview }) => (preview ? pixelFrame(150, 100) : new Promise(() => {})))
    bridge.on('get_image_size', () => ({ width: 6000, height: 4000 }))
    const decoded: Blob[] = []
    const decodeBitmap = async (blob: Blob) => (decoded.push(blob), fakeBitmap(150, 100))
    const items = ref<ImageItem[]>([]) as Ref<ImageItem[]>
    const viewer = useViewer(items, ref(0), { decodeBitmap })
    const { canvas, draws } = recordingCanvas()
    viewer.setImageStageRef(stageElement(1000, 800))
    viewer.setCanvasRef(canvas)
    items.value = [reactive(createImageItem('/shots/IMG_1.CR2')) as ImageItem]
    await flush()
    await frame()
    const item = items.value[0]!
    expect(decoded).toHaveLength(1)
    expect(isOpaque(item.bitmap as ImageBitmap)).toBe(true)
    expect(item).toMatchObject({ width: 6000, height: 4000 })
    expect(draws.at(-1)).toEqual({ bitmap: item.bitmap, rect: [-3000, -2000, 6000, 4000] })
  })

  it('keeps the size on screen when the full size is not known ahead', async () => {
    const { develop, bitmaps, viewer, item } = setup({ size: null })
    await flush()
    expect(item()).toMatchObject({ width: 1500, height: 1000 })
    const onScreen = (item().zoom ?? 1) * 1500
    develop.resolve()
    await flush()
    expect(item().bitmap).toBe(bitmaps[1])
    expect((item().zoom ?? 1) * 6000).toBeCloseTo(onScreen, 6)
    expect(viewer.zoomPercentage.value).toBe('17%')
  })

  it('without a usable preview, waits for the development and fits it once', async () => {
    const { develop, bitmaps, viewer, item } = setup({ preview: 'RAW 文件中未找到预览图' })
    await flush()
    expect(item().bitmap).toBeNull()
    expect(viewer.isMainLoading.value).toBe(true)
    expect(viewer.zoomPercentage.value).toBe('')
    const fits = viewer.fitRuns.value
    develop.resolve()
    await flush()
    expect(bitmaps).toHaveLength(1)
    expect(item().bitmap).toBe(bitmaps[0])
    expect(viewer.fitRuns.value).toBe(fits + 1)
    expect(viewer.zoomPercentage.value).toBe('17%')
  })

  it('shows the failure of a development alone: the preview it stood in for is let go', async () => {
    const { develop, bitmaps, viewer, draws, clears, item } = setup({ developFails: 'RAW 解码失败: Input/output error' })
    await flush()
    await frame()
    const [preview] = bitmaps
    expect(item().bitmap).toBe(preview)
    expect(draws.at(-1)?.bitmap).toBe(preview)
    const drawsBefore = draws.length
    const clearsBefore = clears.length

    develop.resolve()
    await flush()
    await frame()
    expect(item().loadError).toContain('Input/output error')
    expect(item().bitmap).toBeNull()
    expect(preview.close).toHaveBeenCalled()
    // The canvas no longer shows the preview: cleared after its last draw, and not drawn again.
    expect(clears.slice(clearsBefore)).toContain(drawsBefore)
    expect(draws.length).toBe(drawsBefore)
    expect(viewer.isMainLoading.value).toBe(false)
    expect(viewer.zoomPercentage.value).toBe('')
  })

  it('loads the development again when its load was given up while the preview showed', async () => {
    setup() // the host's answers; this test keeps its own viewer over twelve files
    const items = ref<ImageItem[]>(
      Array.from({ length: 12 }, (_, i) => reactive(createImageItem(`/shots/IMG_${i}.CR2`)) as ImageItem),
    ) as Ref<ImageItem[]>
    const currentIndex = ref(0)
    const other = useViewer(items, currentIndex, { decodeBitmap: async () => fakeBitmap(1500, 1000) })
    other.setImageStageRef(stageElement(1000, 800))
    await flush()
    expect(isStandInShown(items.value[0])).toBe(true)
    const developments = () =>
      bridge.calls.filter((c) => c.cmd === 'decode_image_bytes' && !c.args.preview && c.args.path === '/shots/IMG_0.CR2').length
    expect(developments()).toBe(1)
    currentIndex.value = 11
    await flush()
    currentIndex.value = 0
    await flush()
    expect(developments()).toBe(2)
  })

  it('asks for no preview of other files', async () => {
    bridge.on('decode_image_bytes', () => new Uint8Array(DEVELOPED).buffer)
    const items = ref<ImageItem[]>([reactive(createImageItem('/shots/a.jpg')) as ImageItem]) as Ref<ImageItem[]>
    useViewer(items, ref(0), { decodeBitmap: async () => fakeBitmap(10, 10) })
    await flush()
    const screen = { fitWidth: window.innerWidth, fitHeight: window.innerHeight }
    expect(bridge.calls.filter((c) => c.cmd === 'decode_image_bytes').map((c) => c.args)).toEqual([{ path: '/shots/a.jpg', ...screen }])
  })
})

describe('previewDrawnSize', () => {
  it.each([
    ['the same shape takes the full size', { width: 1620, height: 1080 }, { width: 6016, height: 4016 }, { width: 6016, height: 4016 }],
    [
      'a cropped preview keeps its shape at the full width',
      { width: 1920, height: 1080 },
      { width: 6000, height: 4000 },
      { width: 6000, height: 3375 },
    ],
    ['no full size keeps its own', { width: 160, height: 120 }, null, { width: 160, height: 120 }],
  ])('%s', (_what, preview, full, drawn) => {
    expect(previewDrawnSize(preview, full)).toEqual(drawn)
  })
})

function isStandInShown(item: ImageItem | undefined): boolean {
  return !!item?.bitmap && item.width === 6000
}

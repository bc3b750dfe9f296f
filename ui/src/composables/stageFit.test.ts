// The first fit of every opened image, whichever of its bitmap and the stage's
// size arrives first, and the refit on a resize that only an untouched view gets.
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { reactive, ref, type Ref } from 'vue'
import { installFakeBridge, type FakeBridge } from '../bridge/testing'
import { fakeBitmap } from '../testing/fakeBitmap'
import { createImageItem, type ImageItem } from './folder/imageItem'
import { useViewer } from './useViewer'

const PNG = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0x0d, 0x49, 0x48, 0x44, 0x52])
const SVG = new TextEncoder().encode('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 400 200"><rect width="4" height="4"/></svg>')

let bridge: FakeBridge
const flush = async () => {
  for (let i = 0; i < 8; i++) await new Promise((r) => setTimeout(r, 0))
}

function stage(width: number, height: number): HTMLDivElement {
  const el = document.createElement('div')
  Object.defineProperty(el, 'clientWidth', { value: width })
  Object.defineProperty(el, 'clientHeight', { value: height })
  return el
}

/** A viewer over `count` images whose decodes wait until released, one by one. */
function setup(count: number, size = { width: 4000, height: 2000 }) {
  const gates: Array<() => void> = []
  const items = ref<ImageItem[]>([]) as Ref<ImageItem[]>
  const currentIndex = ref(0)
  const viewer = useViewer(items, currentIndex, {
    decodeBitmap: () => new Promise((resolve) => gates.push(() => resolve(fakeBitmap(size.width, size.height)))),
  })
  const show = () => {
    items.value = Array.from({ length: count }, (_, i) => reactive(createImageItem(`/p/${i}.png`)) as ImageItem)
  }
  const releaseAll = async () => {
    await flush()
    while (gates.length) gates.shift()!()
    await flush()
  }
  return { items, currentIndex, viewer, show, releaseAll, fits: () => viewer.fitRuns.value }
}

beforeEach(() => {
  bridge = installFakeBridge()
  bridge.on('decode_image_bytes', () => PNG.slice().buffer)
})
afterEach(() => bridge.restore())

describe('the first fit of an opened image', () => {
  it.each([
    ['the stage is measured before the bitmap arrives', 'stage-first'],
    ['the bitmap arrives before the stage is measured', 'bitmap-first'],
    ['the stage is first measured with no height', 'zero-height-first'],
  ] as const)('runs once when %s', async (_name, order) => {
    const { items, viewer, show, releaseAll, fits } = setup(1)
    if (order === 'stage-first') viewer.setImageStageRef(stage(1000, 800))
    if (order === 'zero-height-first') viewer.setImageStageRef(stage(1000, 0))
    show()
    await releaseAll()
    if (order !== 'stage-first') {
      expect(fits()).toBe(0)
      viewer.setImageStageRef(stage(1000, 800))
    }
    expect(fits()).toBe(1)
    expect(items.value[0]).toMatchObject({ fitMode: 'window', zoom: 0.25 })
    // Measuring the same size again, or another look at the same bitmap, fits nothing more.
    viewer.setImageStageRef(stage(1000, 800))
    await flush()
    expect(fits()).toBe(1)
  })

  it('runs once for each image stepped to, preloaded or not', async () => {
    const { items, currentIndex, viewer, show, releaseAll, fits } = setup(3)
    viewer.setImageStageRef(stage(1000, 800))
    show()
    await releaseAll()
    expect(fits()).toBe(1)
    currentIndex.value = 1
    await releaseAll()
    expect(fits()).toBe(2)
    currentIndex.value = 2
    await releaseAll()
    expect(fits()).toBe(3)
    expect(items.value.map((i) => i.zoom)).toEqual([0.25, 0.25, 0.25])
  })

  it('fits an SVG by the size its root element asks for, and Ctrl+9 fits it to the window', async () => {
    bridge.on('decode_image_bytes', () => SVG.slice().buffer)
    const { items, viewer, show, fits } = setup(1)
    viewer.setImageStageRef(stage(1000, 800))
    show()
    await flush()
    const item = items.value[0]
    expect(item).toMatchObject({ mime: 'image/svg+xml', width: 400, height: 200 })
    viewer.handleImageLoad(new Event('load'))
    expect(fits()).toBe(1)
    expect(item).toMatchObject({ fitMode: 'actual', zoom: 1 })
    viewer.setFitMode('window')
    expect(item.zoom).toBe(2.5)
    // Drawn at the zoomed size, so the web view renders it sharp there.
    expect(viewer.imageStyle.value).toMatchObject({ width: '1000px', height: '500px' })
  })
})

describe('a stage resize', () => {
  it.each([
    ['refits an image the user has not zoomed', () => {}, 0.5],
    ['keeps the zoom the user chose', (v: ReturnType<typeof useViewer>) => v.zoomIn(0.1), 0.35],
    ['keeps actual size the user chose', (v: ReturnType<typeof useViewer>) => v.setFitMode('actual'), 1],
    ['follows a fit to the window the user chose', (v: ReturnType<typeof useViewer>) => v.setFitMode('window'), 0.5],
  ] as const)('%s', async (_name, act, zoom) => {
    const { items, viewer, show, releaseAll, fits } = setup(1)
    viewer.setImageStageRef(stage(1000, 800))
    show()
    await releaseAll()
    act(viewer)
    viewer.setImageStageRef(stage(2000, 1600))
    expect(items.value[0].zoom).toBeCloseTo(zoom)
    expect(fits()).toBe(1)
  })

  it('chooses the fit again for an untouched image that the stage now holds whole', async () => {
    const { items, viewer, show, releaseAll } = setup(1, { width: 1500, height: 1000 })
    viewer.setImageStageRef(stage(1000, 800))
    show()
    await releaseAll()
    expect(items.value[0].fitMode).toBe('window')
    viewer.setImageStageRef(stage(1600, 1200))
    expect(items.value[0]).toMatchObject({ fitMode: 'actual', zoom: 1 })
  })
})

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { reactive, ref, type Ref } from 'vue'
import { installFakeBridge, type FakeBridge } from '../bridge/testing'
import { fakeBitmap } from '../testing/fakeBitmap'
import { createImageItem, type ImageItem } from './folder/imageItem'
import { useViewer } from './useViewer'
import { stageElement } from '../testing/helpers'

const PNG = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0x0d, 0x49, 0x48, 0x44, 0x52])

let bridge: FakeBridge
let clock: number

const flush = async () => {
  for (let i = 0; i < 8; i++) await new Promise((r) => setTimeout(r, 0))
}
const decodes = () => bridge.calls.filter((c) => c.cmd === 'decode_image_bytes').map((c) => c.args.path)

function setup(
  count: number,
  {
    bitmapSize = { width: 10, height: 10 },
    decodeBitmap,
  }: {
    bitmapSize?: { width: number; height: number }
    decodeBitmap?: () => Promise<ImageBitmap>
  } = {},
) {
  const items = ref<ImageItem[]>([]) as Ref<ImageItem[]>
  const currentIndex = ref(0)
  const viewer = useViewer(items, currentIndex, {
    decodeBitmap: decodeBitmap ?? (async () => fakeBitmap(bitmapSize.width, bitmapSize.height)),
    now: () => clock,
  })
  viewer.setImageStageRef(stageElement(1000, 800))
  items.value = Array.from({ length: count }, (_, i) => reactive(createImageItem(`/p/${i}.png`)) as ImageItem)
  return { items, currentIndex, viewer }
}

beforeEach(() => {
  clock = 1000
  bridge = installFakeBridge()
  bridge.on('decode_image_bytes', () => PNG.slice().buffer)
})
afterEach(() => bridge.restore())

describe('moving to another image', () => {
  it('decodes an image beyond the preloaded neighbours, and it first', async () => {
    const { items, currentIndex } = setup(12)
    await flush()
    expect(items.value[9].bitmap).toBeNull()
    const before = decodes().length
    currentIndex.value = 9
    await flush()
    expect(decodes()[before]).toBe('/p/9.png')
    expect(items.value[9].bitmap).not.toBeNull()
  })

  it('draws the bitmap on the canvas once it arrives', async () => {
    const drawn: unknown[] = []
    const canvas = document.createElement('canvas')
    const ctx = new Proxy({}, { get: (_t, name) => (name === 'drawImage' ? (b: unknown) => drawn.push(b) : () => null), set: () => true })
    canvas.getContext = (() => ctx) as never
    let release = () => {}
    const gate = new Promise<void>((r) => (release = r))
    const { items, viewer } = setup(1, { decodeBitmap: () => gate.then(() => fakeBitmap(10, 10)) })
    viewer.setCanvasRef(canvas)
    const frame = () => new Promise((r) => requestAnimationFrame(r))
    await frame()
    expect(drawn).toEqual([])
    release()
    await flush()
    await frame()
    expect(drawn.at(-1)).toBe(items.value[0].bitmap)
  })

  it('fits an image afresh each time it comes into view, keeping its rotation', async () => {
    const { items, currentIndex, viewer } = setup(2, { bitmapSize: { width: 2000, height: 1000 } })
    await flush()
    const first = items.value[0]
    expect([first.fitMode, first.zoom]).toEqual(['window', 0.5])
    viewer.setFitMode('actual')
    viewer.rotateRight()
    currentIndex.value = 1
    await flush()
    currentIndex.value = 0
    await flush()
    expect([first.fitMode, first.zoom, first.rotation]).toEqual(['window', 0.4, 90])
  })
})

describe('keyboard', () => {
  const key = (init: KeyboardEventInit & { key: string }, target?: EventTarget) => {
    const event = new KeyboardEvent('keydown', { cancelable: true, ...init })
    if (target) Object.defineProperty(event, 'target', { value: target })
    return event
  }

  it.each([
    ['ArrowRight', {}, { index: 3 }, false],
    ['ArrowLeft', { ctrlKey: true }, { index: 1 }, false],
    ['Home', {}, { index: 0 }, true],
    ['End', {}, { index: 4 }, true],
    ['r', { ctrlKey: true }, { rotation: 90 }, true],
    ['R', { ctrlKey: true, shiftKey: true }, { rotation: 90 }, true],
    ['t', { ctrlKey: true }, { flipX: true }, true],
    ['=', { ctrlKey: true }, { zoom: 1.6 }, true],
    ['+', { ctrlKey: true, shiftKey: true }, { zoom: 1.6 }, true],
    ['-', { ctrlKey: true }, { zoom: 1.4 }, true],
    ['_', { ctrlKey: true, shiftKey: true }, { zoom: 1.4 }, true],
    ['0', { ctrlKey: true }, { zoom: 1, fitMode: 'actual' }, true],
    ['9', { ctrlKey: true }, { zoom: 80, fitMode: 'window' }, true],
    ['r', {}, {}, false],
    ['I', { ctrlKey: true, shiftKey: true }, {}, false],
  ])('%s %o', async (name, modifiers, expected, prevented) => {
    const { items, currentIndex, viewer } = setup(5)
    currentIndex.value = 2
    await flush()
    const item = items.value[2]
    item.zoom = 1.5
    const event = key({ key: name, ...modifiers })
    viewer.onKeyDown(event)
    const { index, ...view } = expected as { index?: number }
    expect(currentIndex.value).toBe(index ?? 2)
    expect({ rotation: item.rotation, flipX: item.flipX, zoom: item.zoom, fitMode: item.fitMode }).toMatchObject({
      rotation: 0,
      flipX: false,
      zoom: 1.5,
      ...view,
    })
    expect(event.defaultPrevented).toBe(prevented)
  })

  it('ignores keys typed into a text field and keys with no images', async () => {
    const { currentIndex, viewer, items } = setup(3)
    await flush()
    viewer.onKeyDown(key({ key: 'ArrowRight' }, document.createElement('input')))
    expect(currentIndex.value).toBe(0)
    items.value = []
    viewer.onKeyDown(key({ key: 'End' }))
    expect(currentIndex.value).toBe(0)
  })

  it('throttles arrow moves to one per 80 ms; a refused move does not renew the time', async () => {
    const { currentIndex, viewer } = setup(3)
    await flush()
    const press = (name: string, at: number) => {
      clock = at
      viewer.onKeyDown(key({ key: name }))
      return currentIndex.value
    }
    expect([press('ArrowRight', 2000), press('ArrowRight', 2050), press('ArrowRight', 2090)]).toEqual([1, 1, 2])
    expect(press('ArrowRight', 2200)).toBe(2)
    expect(press('ArrowLeft', 2210)).toBe(1)
  })

  it.each([
    // ms between the presses, ms the page was busy before handling them all at once, index reached
    ['presses 100 ms apart that reach a busy page together all move', 100, 1000, 5],
    ['presses 50 ms apart that reach a busy page together move every other time', 50, 1000, 3],
    ['presses 100 ms apart handled as they come all move', 100, 0, 5],
  ])('%s', async (_name, apart, busy, reached) => {
    const { currentIndex, viewer } = setup(10)
    await flush()
    // The page's clock and the viewer's stand still while the presses are handled.
    const pageNow = 50000
    const stopped = vi.spyOn(performance, 'now').mockReturnValue(pageNow)
    clock = 5000 + 4 * apart + busy
    for (let i = 0; i < 5; i++) {
      const event = key({ key: 'ArrowRight' })
      const at = busy === 0 ? pageNow : pageNow - busy - (4 - i) * apart
      Object.defineProperty(event, 'timeStamp', { value: at })
      if (busy === 0) clock = 5000 + i * apart
      viewer.onKeyDown(event)
    }
    stopped.mockRestore()
    expect(currentIndex.value).toBe(reached)
  })
})

describe('viewer controls', () => {
  // Each press is handled the moment it is made: it waited for nothing, so
  // only the viewer's clock counts.
  const key = (init: KeyboardEventInit & { key: string }) => {
    const event = new KeyboardEvent('keydown', { cancelable: true, ...init })
    Object.defineProperty(event, 'timeStamp', { get: () => performance.now() })
    return event
  }

  it.each([
    // start index, [key, time] presses, index after each
    [
      'two presses 50 ms apart move once; a third 90 ms after the first moves',
      0,
      [
        ['ArrowRight', 2000],
        ['ArrowRight', 2050],
        ['ArrowRight', 2090],
      ],
      [1, 1, 2],
    ],
    [
      'ArrowRight on the last image does not renew the time',
      3,
      [
        ['ArrowRight', 2000],
        ['ArrowRight', 2100],
        ['ArrowLeft', 2110],
      ],
      [4, 4, 3],
    ],
    [
      'a move refused by the throttle does not renew it either',
      1,
      [
        ['ArrowRight', 2000],
        ['ArrowRight', 2050],
        ['ArrowRight', 2080],
      ],
      [2, 2, 3],
    ],
    [
      'a refused move at the end leaves the way back open at once',
      4,
      [
        ['ArrowRight', 2000],
        ['ArrowLeft', 2001],
      ],
      [4, 3],
    ],
    [
      'Home and End are not throttled',
      2,
      [
        ['ArrowRight', 2000],
        ['End', 2001],
        ['Home', 2002],
        ['ArrowRight', 2003],
      ],
      [3, 4, 0, 0],
    ],
    [
      'there is no wrap-around',
      0,
      [
        ['ArrowLeft', 2000],
        ['End', 2001],
        ['ArrowRight', 2200],
      ],
      [0, 4, 4],
    ],
  ] as Array<[string, number, Array<[string, number]>, number[]]>)('%s', async (_name, start, presses, expected) => {
    const { currentIndex, viewer } = setup(5)
    currentIndex.value = start
    await flush()
    const seen = presses.map(([name, at]) => {
      clock = at
      viewer.onKeyDown(key({ key: name }))
      return currentIndex.value
    })
    expect(seen).toEqual(expected)
  })

  it('shows the position as 3/5, and 0/0 without images', async () => {
    const { items, currentIndex, viewer } = setup(5)
    currentIndex.value = 2
    expect(viewer.pageIndicator.value).toBe('3/5')
    items.value = []
    expect(viewer.pageIndicator.value).toBe('0/0')
  })

  it('opens the search with Ctrl+F, closes it with Escape, toggles the panel with Ctrl+I', async () => {
    const { viewer } = setup(3)
    await flush()
    const events = [key({ key: 'F', ctrlKey: true }), key({ key: 'i', ctrlKey: true }), key({ key: 'Escape' })]
    viewer.onKeyDown(events[0])
    expect(viewer.isSearchOpen.value).toBe(true)
    viewer.onKeyDown(events[1])
    expect(viewer.isInfoOpen.value).toBe(true)
    viewer.onKeyDown(events[2])
    expect([viewer.isSearchOpen.value, viewer.isInfoOpen.value]).toEqual([false, true])
    expect(events.map((e) => e.defaultPrevented)).toEqual([true, true, true])
    const plainEscape = key({ key: 'Escape' })
    viewer.onKeyDown(plainEscape)
    expect(plainEscape.defaultPrevented).toBe(false)
  })

  it('does nothing while a context menu is open', async () => {
    const { currentIndex, viewer } = setup(3)
    await flush()
    const menu = document.createElement('div')
    menu.className = 'context-menu'
    document.body.append(menu)
    try {
      viewer.onKeyDown(key({ key: 'ArrowRight' }))
      viewer.onKeyDown(key({ key: 'f', ctrlKey: true }))
      expect([currentIndex.value, viewer.isSearchOpen.value]).toEqual([0, false])
    } finally {
      menu.remove()
    }
  })

  it('rebuilds open search matches when the list is replaced', async () => {
    const { items, currentIndex, viewer } = setup(3)
    await flush()
    viewer.openSearch()
    viewer.setSearchQuery('2')
    viewer.performSearch()
    expect(currentIndex.value).toBe(2)
    items.value = ['/q/x2.png', '/q/y.png', '/q/z2.png', '/q/w2.png'].map((p) => reactive(createImageItem(p)) as ImageItem)
    await flush()
    expect(viewer.searchMatchCount.value).toBe(3)
    viewer.searchNext()
    expect(currentIndex.value).toBe(2)
  })

  it('closes the information panel when there is no current image', async () => {
    const { items, viewer } = setup(2)
    await flush()
    viewer.toggleInfoPanel()
    expect(viewer.isInfoOpen.value).toBe(true)
    items.value = []
    await flush()
    expect(viewer.isInfoOpen.value).toBe(false)
    viewer.toggleInfoPanel()
    expect(viewer.isInfoOpen.value).toBe(false)
  })
})

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { reactive, ref, type Ref } from 'vue'
import { installFakeBridge, type FakeBridge } from '../bridge/testing'
import { fakeBitmap } from '../testing/fakeBitmap'
import { createImageItem, type ImageItem } from './folder/imageItem'
import { useViewTransform } from './useViewTransform'
import { recordingCanvas, stageElement } from '../testing/helpers'
import { markOpaque, setStandInSize } from '../lib/bitmapLevels'

let bridge: FakeBridge
beforeEach(() => {
  bridge = installFakeBridge()
  vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame', 'setTimeout'] })
})
afterEach(() => {
  vi.useRealTimers()
  bridge.restore()
})

function setup(size: { width: number; height: number } | null, stage = { width: 1000, height: 800 }, extra: Partial<ImageItem> = {}) {
  const item = reactive({ ...createImageItem('/p/a.png'), ...extra }) as ImageItem
  if (size) item.bitmap = fakeBitmap(size.width, size.height)
  const current = ref<ImageItem | null>(item) as Ref<ImageItem | null>
  const wheelZoomStep = ref(0.1)
  const view = useViewTransform(current, { wheelZoomStep, pixelRatio: () => 2 })
  view.setImageStageRef(stageElement(stage.width, stage.height))
  view.updateImageDimensions()
  return { item, current, view, wheelZoomStep }
}

function pointer(type: string, init: { button?: number; x?: number; y?: number; target?: Element } = {}) {
  const target = init.target ?? document.createElement('div')
  Object.assign(target, { setPointerCapture: vi.fn(), releasePointerCapture: vi.fn(), hasPointerCapture: () => true })
  return {
    type,
    button: init.button ?? 0,
    pointerId: 1,
    clientX: init.x ?? 0,
    clientY: init.y ?? 0,
    currentTarget: target,
    preventDefault: vi.fn(),
  } as unknown as PointerEvent
}

describe('zoom', () => {
  it.each([
    ['in at 99.99 caps at 100', 99.99, 'in', 0.1, 100],
    ['out at 0.05 floors at 0.01', 0.05, 'out', 0.1, 0.01],
    ['in from an unset zoom', null, 'in', 0.1, 1.1],
    ['out by a given step', 2, 'out', 0.5, 1.5],
  ] as const)('%s', (_name, start, direction, step, expected) => {
    const { item, view } = setup({ width: 10, height: 10 })
    Object.assign(item, { zoom: start, fitMode: 'window' })
    if (direction === 'in') view.zoomIn(step)
    else view.zoomOut(step)
    expect(item.zoom).toBeCloseTo(expected, 10)
    expect(item.fitMode).toBe('window')
  })

  it('formats the zoom percentage and styles the image element', () => {
    const { item, view } = setup(null, undefined, { zoom: 0.335, flipX: true, rotation: 90, width: 40, height: 30 })
    expect(view.zoomPercentage.value).toBe('34%')
    expect(view.imageStyle.value?.transform).toBe('translate3d(0px, 0px, 0) scale3d(-0.335, 0.335, 1) rotate(90deg)')
    item.zoom = null
    expect(view.zoomPercentage.value).toBe('100%')
  })

  it('shows no zoom figure while the image has no size', () => {
    const { item, view } = setup(null, undefined, { zoom: 0.5 })
    expect(view.zoomPercentage.value).toBe('')
    item.bitmap = fakeBitmap(400, 300)
    expect(view.zoomPercentage.value).toBe('50%')
  })
})

describe('fit', () => {
  it('chooses the window fit only for images larger than the stage', () => {
    const big = setup({ width: 1200, height: 100 })
    big.view.initFitMode()
    expect(big.item).toMatchObject({ fitMode: 'window', zoom: 1000 / 1200 })
    const small = setup({ width: 200, height: 100 }, undefined, { zoom: 3 })
    small.view.initFitMode()
    expect(small.item).toMatchObject({ fitMode: 'actual', zoom: 1 })
  })

  it('re-fits a window-fitted image when the stage is measured again', () => {
    const { item, view } = setup({ width: 2000, height: 1000 })
    view.setFitMode('window')
    expect(item.zoom).toBe(0.5)
    item.zoom = 3
    view.setImageStageRef(stageElement(500, 800))
    expect(item.zoom).toBe(0.25)
    expect(view.containerDimensions.value).toEqual({ width: 500, height: 800 })
  })

  it('never fits an image without a size', () => {
    const { item, view } = setup(null, undefined, { zoom: 2 })
    view.setFitMode('window')
    expect(item.zoom).toBe(2)
    expect(view.canPanImage.value).toBe(false)
  })
})

describe('pan', () => {
  it.each([
    [0.2, false],
    [0.4, true],
  ])('a 3000 x 300 image at zoom %s can be dragged: %s', (zoom, expected) => {
    const { view } = setup({ width: 3000, height: 300 }, undefined, { zoom })
    expect(view.canPanImage.value).toBe(expected)
  })

  it('drags with the primary button, one update per frame, and captures the pointer', () => {
    const { view } = setup({ width: 3000, height: 3000 })
    const target = document.createElement('div')
    const down = pointer('pointerdown', { x: 10, y: 10, target })
    view.handlePointerDown(down)
    expect(down.preventDefault).toHaveBeenCalled()
    expect((target as unknown as { setPointerCapture: ReturnType<typeof vi.fn> }).setPointerCapture).toHaveBeenCalledWith(1)
    view.handlePointerMove(pointer('pointermove', { x: 20, y: 15, target }))
    view.handlePointerMove(pointer('pointermove', { x: 40, y: 30, target }))
    expect(view.panOffset.value).toEqual({ x: 0, y: 0 })
    vi.advanceTimersToNextFrame()
    expect(view.panOffset.value).toEqual({ x: 30, y: 20 })
    view.handlePointerUp(pointer('pointerup', { target }))
    expect(view.isPanning.value).toBe(false)
    view.handlePointerMove(pointer('pointermove', { x: 100, y: 100, target }))
    vi.advanceTimersToNextFrame()
    expect(view.panOffset.value).toEqual({ x: 30, y: 20 })
  })

  it.each([1, 2])('never pans with button %i', (button) => {
    const { view } = setup({ width: 3000, height: 3000 })
    view.handlePointerDown(pointer('pointerdown', { button }))
    expect(view.isPanning.value).toBe(false)
  })

  it('rotation resets the pan', () => {
    const { item, view } = setup({ width: 3000, height: 3000 })
    view.panOffset.value = { x: 5, y: 5 }
    view.rotateRight()
    expect(view.panOffset.value).toEqual({ x: 0, y: 0 })
    expect(item.rotation).toBe(90)
    for (let i = 0; i < 3; i++) view.rotateRight()
    expect(item.rotation).toBe(0)
  })
})

describe('wheel', () => {
  const wheel = (deltaY: number) => ({ deltaY, preventDefault: vi.fn() }) as unknown as WheelEvent

  it.each([
    ['linux', -100, 0.25, 1.25],
    ['linux', 100, 0.25, 0.75],
    ['macos', -100, 0.25, 0.75],
    ['linux', -100, 7, 2],
    ['linux', -100, 0, 1.01],
  ])('on %s a delta of %i with step %s gives %s', (os, delta, step, expected) => {
    bridge.restore()
    bridge = installFakeBridge({ osType: os })
    const { item, view, wheelZoomStep } = setup({ width: 10, height: 10 }, undefined, { zoom: 1 })
    wheelZoomStep.value = step
    view.handleWheel(wheel(delta))
    expect(item.zoom).toBeCloseTo(expected, 10)
  })

  it('swallows a zero delta over an image and lets it through without one', () => {
    const { item, view, current } = setup({ width: 10, height: 10 }, undefined, { zoom: 1 })
    const still = wheel(0)
    view.handleWheel(still)
    expect(still.preventDefault).toHaveBeenCalled()
    expect(item.zoom).toBe(1)
    current.value = null
    const none = wheel(-100)
    view.handleWheel(none)
    expect(none.preventDefault).not.toHaveBeenCalled()
  })
})

/** A canvas whose 2D context records each call with its arguments, objects as "bitmap". */
function callRecordingCanvas(): { canvas: HTMLCanvasElement; calls: string[] } {
  const calls: string[] = []
  const ctx = new Proxy(
    {},
    {
      get: (_t, name: string) =>
        name === 'createPattern'
          ? () => null
          : (...args: unknown[]) => void calls.push(`${name}(${args.map((a) => (typeof a === 'object' ? 'bitmap' : a)).join(',')})`),
      set: () => true,
    },
  )
  const canvas = document.createElement('canvas')
  canvas.getContext = (() => ctx) as never
  return { canvas, calls }
}

describe('canvas', () => {
  it.each([
    ['flipped at half size', { zoom: 0.5, flipX: true }, 'scale(-0.5,0.5)', 'rotate(0)'],
    // Turned upright, the 200 px side meets the 300 px width and the 400 px side the 150 px height.
    ['turned right and fitted', { rotation: 90, fitMode: 'window' }, 'scale(0.375,0.375)', 'rotate(1.5707963267948966)'],
    ['turned left and fitted', { rotation: 270, fitMode: 'window' }, 'scale(0.375,0.375)', 'rotate(4.71238898038469)'],
  ] as const)('sizes the backing store by the pixel ratio and draws %s under the view transform', (_name, extra, scale, rotate) => {
    const { item, view } = setup({ width: 400, height: 200 }, { width: 300, height: 150 }, extra)
    if (item.fitMode === 'window') view.setFitMode('window')
    const { canvas, calls } = callRecordingCanvas()
    view.setCanvasRef(canvas)
    view.renderToCanvas()
    expect([canvas.width, canvas.height, canvas.style.width, canvas.style.height]).toEqual([600, 300, '300px', '150px'])
    expect(calls.slice(2)).toEqual([
      'setTransform(2,0,0,2,0,0)',
      'translate(150,75)',
      scale,
      rotate,
      'fillRect(-200,-100,400,200)',
      'drawImage(bitmap,-200,-100)',
    ])
  })

  it.each([
    ['shrunk', 'medium', { zoom: 0.25 }],
    ['shrunk a little', 'low', { zoom: 0.45 }],
    ['shrunk by a fifth and more', 'medium', { zoom: 0.39 }],
    ['enlarged', 'high', { zoom: 2 }],
  ] as const)('draws a picture %s with the %s filter', (_name, quality, extra) => {
    const { view } = setup({ width: 400, height: 200 }, { width: 300, height: 150 }, extra)
    const qualities: unknown[] = []
    const ctx = new Proxy(
      {},
      {
        get: (_t, name) => (name === 'createPattern' ? () => null : () => {}),
        set: (_t, name, value) => (name === 'imageSmoothingQuality' && qualities.push(value), true),
      },
    )
    const canvas = document.createElement('canvas')
    canvas.getContext = (() => ctx) as never
    view.setCanvasRef(canvas)
    view.renderToCanvas()
    expect(qualities).toEqual([quality])
  })

  // A stage of 300 x 150 at pixel ratio 2 is 600 x 300 device pixels.
  it.each([
    ['a picture drawn at its own size', {}, { zoom: 0.5 }, null, 'drawImage(bitmap,1,1)'],
    ['a copy standing in for a photo ten times its size', { standIn: 10 }, { zoom: 0.05 }, null, 'drawImage(bitmap,1,1)'],
    ['a panned picture', {}, { zoom: 0.5 }, { x: 10, y: -5.3 }, 'drawImage(bitmap,21,-10)'],
    ['a picture shrunk by two pixels', {}, { zoom: 0.498 }, null, null],
    ['a flipped picture', {}, { zoom: 0.5, flipX: true }, null, null],
    ['a turned picture', {}, { zoom: 0.5, rotation: 180 }, null, null],
    ['a picture that may be transparent', { transparent: true }, { zoom: 0.5 }, null, null],
  ] as const)('draws %s 1:1 on whole device pixels only when it covers them upright', (_name, kind, extra, pan, plain) => {
    const { item, view } = setup({ width: 599, height: 299 }, { width: 300, height: 150 }, extra)
    const bitmap = item.bitmap as ImageBitmap
    if (!('transparent' in kind)) markOpaque(bitmap)
    if ('standIn' in kind) setStandInSize(bitmap, { width: 5990, height: 2990 }, 'screen copy')
    if (pan) view.panOffset.value = pan
    const { canvas, calls } = callRecordingCanvas()
    view.setCanvasRef(canvas)
    view.renderToCanvas()
    const last = calls.slice(-2)
    if (plain) expect(last).toEqual(['setTransform(1,0,0,1,0,0)', plain])
    else expect(last[0]).not.toBe('setTransform(1,0,0,1,0,0)')
    expect(last[1]).toMatch(/^drawImage\(/)
  })

  it('draws no checkerboard under an opaque picture', () => {
    const { item, view } = setup({ width: 400, height: 200 }, { width: 300, height: 150 })
    markOpaque(item.bitmap as ImageBitmap)
    const calls: string[] = []
    const ctx = new Proxy(
      {},
      {
        get: (_t, name: string) => () => void calls.push(name),
        set: () => true,
      },
    )
    const canvas = document.createElement('canvas')
    canvas.getContext = (() => ctx) as never
    view.setCanvasRef(canvas)
    view.renderToCanvas()
    expect(calls.filter((c) => c === 'fillRect' || c === 'createPattern')).toEqual([])
    expect(calls).toContain('drawImage')
  })

  it('draws nothing on a stage not yet measured, and the picture once it is', () => {
    const { view } = setup({ width: 400, height: 200 }, { width: 0, height: 0 })
    const { canvas, draws: drawn } = recordingCanvas()
    view.setCanvasRef(canvas)
    view.renderToCanvas()
    expect(drawn).toEqual([])
    expect([canvas.width, canvas.height]).toEqual([300, 150])
    view.setImageStageRef(stageElement(300, 150))
    view.renderToCanvas()
    expect(drawn).toHaveLength(1)
    expect([canvas.width, canvas.height]).toEqual([600, 300])
  })

  it('measures a stage set while out of the document once mounted, so the first frame draws the picture', () => {
    const item = reactive(createImageItem('/p/a.png')) as ImageItem
    item.bitmap = fakeBitmap(400, 200)
    const view = useViewTransform(ref(item) as Ref<ImageItem | null>, { wheelZoomStep: ref(0.1), pixelRatio: () => 1 })
    // Vue sets the ref before it inserts the tree: the stage has no size yet.
    let inDocument = false
    const el = document.createElement('div')
    Object.defineProperty(el, 'clientWidth', { get: () => (inDocument ? 300 : 0) })
    Object.defineProperty(el, 'clientHeight', { get: () => (inDocument ? 150 : 0) })
    view.setImageStageRef(el)
    const { canvas, draws: drawn } = recordingCanvas()
    view.setCanvasRef(canvas)
    view.updateImageDimensions()
    inDocument = true
    view.start()
    vi.advanceTimersToNextFrame()
    expect(view.containerDimensions.value).toEqual({ width: 300, height: 150 })
    expect(drawn).toHaveLength(1)
    view.stop()
  })
})

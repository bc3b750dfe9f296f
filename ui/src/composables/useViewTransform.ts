import { computed, onBeforeUnmount, onMounted, getCurrentInstance, ref, shallowRef, toRaw, watch, type Ref } from 'vue'
import { osType } from '../bridge'
import { markFirstDraw } from '../bridge/startupTrace'
import { drawSourceFor, drawnSizeOf, isOpaque, isScreenCopy } from '../lib/bitmapLevels'
import { firstFitMode, fitZoom, rotatedSize, type Size } from '../lib/fit'
import { clampWheelZoomStep, defaultWheelZoomStep } from '../lib/settingsLimits'
import type { FitMode, ImageItem } from './folder/imageItem'
import { setView } from './imageList'

export const minZoom = 0.01
export const maxZoom = 100
const defaultChecker = '#2a2f35'
const checkerSquare = 'rgba(255,255,255,0.08)'

export interface ViewTransformOptions {
  /** The wheelZoomStep setting; clamped to the settings page's range before use. */
  wheelZoomStep?: Ref<number>
  /** Device pixel ratio; the window's by default. */
  pixelRatio?: () => number
  /** Told when a frame draws a copy larger than it is, with the device pixels per photo pixel drawn. */
  onNeedsDetail?: (scale: number) => void
}

// Drawn pixels per screen copy pixel above which the copy no longer serves.
const detailScaleLimit = 1.01

/** A source within a device pixel of the drawn size either way is drawn at its own size. */
function coversWholePixels(source: { width: number; height: number }, width: number, height: number): boolean {
  return Math.abs(source.width - width) <= 1 && Math.abs(source.height - height) <= 1
}

// Shrunk by no more than this, every pixel still reaches the bilinear filter's
// taps: a screen copy fitted to the window (the launch's) or to a larger
// stage, drawn into the stage a little smaller, needs no mipmaps, whose
// making costs each new photo's first draw.
const mildShrink = 0.8

/** The pixel size of an item: its bitmap's, else its known width and height. */
export function imageSizeOf(item: ImageItem | null | undefined): Size | null {
  if (!item) return null
  if (item.bitmap) return drawnSizeOf(item.bitmap)
  if (item.width && item.height) return { width: item.width, height: item.height }
  return null
}

export function formatZoomPercentage(zoom: number | null | undefined): string {
  return `${Math.round((zoom ?? 1) * 100)}%`
}

export function useViewTransform(currentImage: Ref<ImageItem | null | undefined>, options: ViewTransformOptions = {}) {
  const pixelRatio = options.pixelRatio ?? (() => window.devicePixelRatio || 1)

  const panOffset = ref({ x: 0, y: 0 })
  const isPanning = ref(false)
  const imageDimensions = ref<Size | null>(null)
  const containerDimensions = ref<Size>({ width: 0, height: 0 })
  const imageStageRef = shallowRef<HTMLDivElement | null>(null)
  const canvasRef = shallowRef<HTMLCanvasElement | null>(null)

  let checkerColour: string | null = null
  let lastPixelRatio = 1
  let pattern: { ratio: number; fill: CanvasPattern | null } | null = null
  let resizeObserver: ResizeObserver | null = null
  let ratioQuery: MediaQueryList | null = null
  let themeObserver: MutationObserver | null = null
  let renderFrame: number | null = null
  let panFrame: number | null = null
  let drag: { pointerId: number; startX: number; startY: number; origin: { x: number; y: number }; dx: number; dy: number } | null = null
  // The image shown still waits for its first fit (its size or the stage's is unknown).
  let fitPending = false
  // The fit chosen on first showing stands untouched; a new stage size chooses again.
  let autoFitted = false
  // The user zoomed since the image was shown; a resize then keeps the zoom.
  let userZoomed = false
  // What the last fit was asked for: an image and the bitmap or URL it showed.
  let fitSubject: { path: string; source: ImageBitmap | string | null } | null = null
  /** First fits run so far; the fit of an image runs once however its size and the stage's arrive. */
  const fitRuns = ref(0)

  const zoomOf = (item: ImageItem) => item.zoom ?? 1

  // An image without a size yet has no zoom to tell.
  const zoomPercentage = computed(() => {
    const item = currentImage.value
    if (!item) return '100%'
    // A photo that failed shows no picture to give a zoom of.
    return imageSizeOf(item) && !item.loadError ? formatZoomPercentage(item.zoom) : ''
  })

  const imageStyle = computed((): Record<string, string> | undefined => {
    const item = currentImage.value
    if (!item) return undefined
    const zoom = zoomOf(item)
    const { x, y } = panOffset.value
    const size = item.mime === 'image/svg+xml' ? imageSizeOf(item) : null
    if (size) {
      // Laid out at the zoomed size, so the drawing is rendered sharp at that size, not scaled up.
      return {
        width: `${size.width * zoom}px`,
        height: `${size.height * zoom}px`,
        transform: `translate3d(${x}px, ${y}px, 0) scale3d(${item.flipX ? -1 : 1}, 1, 1) rotate(${item.rotation ?? 0}deg)`,
      }
    }
    return {
      transform: `translate3d(${x}px, ${y}px, 0) scale3d(${item.flipX ? -zoom : zoom}, ${zoom}, 1) rotate(${item.rotation ?? 0}deg)`,
    }
  })

  const canPanImage = computed(() => {
    const item = currentImage.value
    const size = imageDimensions.value
    const stage = containerDimensions.value
    if (!item || !size || !stage.width) return false
    const zoom = zoomOf(item)
    const turned = rotatedSize(size, item.rotation ?? 0)
    return turned.width * zoom > stage.width || turned.height * zoom > stage.height
  })

  function measure(): void {
    const el = imageStageRef.value
    if (!el) return
    const width = el.clientWidth
    const height = el.clientHeight
    const old = containerDimensions.value
    if (width === old.width && height === old.height) return
    containerDimensions.value = { width, height }
    if (fitPending) fitWhenReady()
    else if (autoFitted) chooseFit()
    else if (currentImage.value?.fitMode === 'window' && !userZoomed) applyFitWindow()
    scheduleRender()
  }

  function setImageStageRef(el: unknown): void {
    const next = el instanceof HTMLDivElement ? el : null
    if (next === imageStageRef.value) return
    if (imageStageRef.value && resizeObserver) resizeObserver.unobserve(imageStageRef.value)
    imageStageRef.value = next
    if (!next) return
    if (!resizeObserver && typeof ResizeObserver !== 'undefined') resizeObserver = new ResizeObserver(measure)
    resizeObserver?.observe(next)
    measure()
  }

  function setCanvasRef(el: unknown): void {
    const next = el instanceof HTMLCanvasElement ? el : null
    if (next === canvasRef.value) return
    canvasRef.value = next
    if (!next) return
    // A new canvas needs its backing store sized on the next drawing.
    lastPixelRatio = 0
    scheduleRender()
  }

  function updateImageDimensions(): void {
    imageDimensions.value = imageSizeOf(currentImage.value)
  }

  function resetPan(): void {
    if (panOffset.value.x !== 0 || panOffset.value.y !== 0) panOffset.value = { x: 0, y: 0 }
  }

  function handlePointerDown(event: PointerEvent): void {
    if (event.button !== 0 || !canPanImage.value) return
    event.preventDefault()
    drag = { pointerId: event.pointerId, startX: event.clientX, startY: event.clientY, origin: { ...panOffset.value }, dx: 0, dy: 0 }
    isPanning.value = true
    ;(event.currentTarget as Element | null)?.setPointerCapture?.(event.pointerId)
  }

  function handlePointerMove(event: PointerEvent): void {
    if (!drag) return
    event.preventDefault()
    drag.dx = event.clientX - drag.startX
    drag.dy = event.clientY - drag.startY
    if (panFrame !== null) return
    panFrame = requestAnimationFrame(() => {
      panFrame = null
      if (!drag) return
      panOffset.value = { x: drag.origin.x + drag.dx, y: drag.origin.y + drag.dy }
    })
  }

  function handlePointerUp(event: PointerEvent): void {
    if (!drag) return
    const target = event.currentTarget as Element | null
    if (target?.hasPointerCapture?.(drag.pointerId)) target.releasePointerCapture(drag.pointerId)
    drag = null
    isPanning.value = false
  }

  function zoomIn(step = 0.1): void {
    const item = currentImage.value
    if (!item) return
    userZoomed = true
    autoFitted = false
    setView(item, { zoom: Math.min(maxZoom, zoomOf(item) + step) })
    scheduleRender()
  }

  function zoomOut(step = 0.1): void {
    const item = currentImage.value
    if (!item) return
    userZoomed = true
    autoFitted = false
    setView(item, { zoom: Math.max(minZoom, zoomOf(item) - step) })
    scheduleRender()
  }

  function handleWheel(event: WheelEvent): void {
    if (!currentImage.value) return
    event.preventDefault()
    if (event.deltaY === 0) return
    const step = clampWheelZoomStep(options.wheelZoomStep?.value ?? defaultWheelZoomStep)
    const away = event.deltaY < 0
    const zoomInward = osType() === 'macos' ? !away : away
    if (zoomInward) zoomIn(step)
    else zoomOut(step)
  }

  function rotateRight(): void {
    const item = currentImage.value
    if (!item) return
    resetPan()
    setView(item, { rotation: ((item.rotation ?? 0) + 90) % 360 })
    scheduleRender()
  }

  function flipHorizontal(): void {
    const item = currentImage.value
    if (!item) return
    setView(item, { flipX: !item.flipX })
    scheduleRender()
  }

  function applyFitWindow(): void {
    const item = currentImage.value
    if (!item) return
    const zoom = fitZoom(imageSizeOf(item), item.rotation ?? 0, containerDimensions.value)
    if (zoom === null) return
    setView(item, { zoom })
    scheduleRender()
  }

  function setFitMode(mode: FitMode): void {
    const item = currentImage.value
    if (!item) return
    autoFitted = false
    userZoomed = false
    setView(item, { fitMode: mode })
    resetPan()
    if (mode === 'window') applyFitWindow()
    else setView(item, { zoom: 1 })
    scheduleRender()
  }

  function initFitMode(): void {
    const item = currentImage.value
    const size = imageSizeOf(item)
    const stage = containerDimensions.value
    if (!item || !size || !stage.width) return
    setFitMode(firstFitMode(size, stage))
  }

  /** The automatic fit of initFitMode, which a later stage size may choose again. */
  function chooseFit(): void {
    initFitMode()
    autoFitted = true
  }

  function fitWhenReady(): void {
    const stage = containerDimensions.value
    if (!fitPending || !imageSizeOf(currentImage.value) || !stage.width || !stage.height) return
    fitPending = false
    fitRuns.value += 1
    chooseFit()
  }

  /**
   * Asks for the first fit of the image shown (a new image, or a new bitmap or
   * size for it); it runs as soon as both its size and the stage's are known.
   */
  function requestFit(): void {
    const item = currentImage.value
    const source = item ? (toRaw(item.bitmap) ?? item.src ?? null) : null
    if (item && fitSubject && fitSubject.path === item.path && fitSubject.source === source) return
    fitSubject = item ? { path: item.path, source } : null
    updateImageDimensions()
    fitPending = true
    autoFitted = false
    userZoomed = false
    fitWhenReady()
  }

  /**
   * The image's bitmap was replaced by one drawn at the same size (a preview
   * by the full image): zoom, pan and fit stay as they are.
   */
  function keepViewForNewSource(): void {
    const item = currentImage.value
    fitSubject = item ? { path: item.path, source: toRaw(item.bitmap) ?? item.src ?? null } : null
    updateImageDimensions()
    fitWhenReady()
    scheduleRender()
  }

  function checkerFill(ctx: CanvasRenderingContext2D, ratio: number): CanvasPattern | null {
    if (pattern && pattern.ratio === ratio) return pattern.fill
    const t = 8 * ratio
    const tile = document.createElement('canvas')
    tile.width = tile.height = Math.ceil(2 * t)
    const tctx = tile.getContext('2d')
    let fill: CanvasPattern | null = null
    if (tctx) {
      tctx.fillStyle = checkerSquare
      tctx.fillRect(0, 0, t, t)
      tctx.fillRect(t, t, t, t)
      fill = ctx.createPattern(tile, 'repeat')
    }
    pattern = { ratio, fill }
    return fill
  }

  function readCheckerColour(): string {
    if (checkerColour === null) {
      const value = getComputedStyle(document.documentElement).getPropertyValue('--checker-bg').trim()
      checkerColour = value || defaultChecker
    }
    return checkerColour
  }

  function renderToCanvas(): void {
    const canvas = canvasRef.value
    if (!canvas) return
    const ratio = pixelRatio()
    const stage = containerDimensions.value
    const storeWidth = Math.round(stage.width * ratio)
    const storeHeight = Math.round(stage.height * ratio)
    if (stage.width && stage.height && (canvas.width !== storeWidth || canvas.height !== storeHeight || ratio !== lastPixelRatio)) {
      canvas.width = storeWidth
      canvas.height = storeHeight
      canvas.style.width = `${stage.width}px`
      canvas.style.height = `${stage.height}px`
      lastPixelRatio = ratio
    }
    const ctx = canvas.getContext('2d')
    if (!ctx) return
    const item = currentImage.value
    const bitmap = item?.bitmap
    ctx.setTransform(1, 0, 0, 1, 0, 0)
    ctx.clearRect(0, 0, canvas.width, canvas.height)
    // Before the stage is measured the canvas has no size of its own: its
    // picture would be neither placed nor fitted. Measuring draws again.
    if (!item || !bitmap || !stage.width || !stage.height) return
    const zoom = zoomOf(item)
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0)
    ctx.translate(stage.width / 2 + panOffset.value.x, stage.height / 2 + panOffset.value.y)
    ctx.scale(item.flipX ? -zoom : zoom, zoom)
    ctx.rotate(((item.rotation ?? 0) * Math.PI) / 180)
    const { width: w, height: h } = drawnSizeOf(bitmap)
    // The checkerboard shows through transparent pixels; an opaque picture covers it all.
    if (!isOpaque(toRaw(bitmap))) {
      ctx.fillStyle = readCheckerColour()
      ctx.fillRect(-w / 2, -h / 2, w, h)
      const fill = checkerFill(ctx, ratio)
      if (fill) {
        ctx.fillStyle = fill
        ctx.fillRect(-w / 2, -h / 2, w, h)
      }
    }
    const drawScale = (zoom * ratio * w) / bitmap.width
    if (drawScale > detailScaleLimit && isScreenCopy(toRaw(bitmap))) options.onNeedsDetail?.(zoom * ratio)
    // Shrunk images come from the halved copy nearest above the drawn size;
    // mipmapped linear filtering shrinks them smoothly at a part of the cubic
    // filter's cost, plain linear filtering a little at less still. Enlarged
    // ones keep the cubic filter.
    const { source, scale: sourceScale } = drawSourceFor(bitmap, drawScale)
    const shrink = drawScale / sourceScale
    ctx.imageSmoothingEnabled = true
    ctx.imageSmoothingQuality = shrink >= 1 ? 'high' : shrink >= mildShrink ? 'low' : 'medium'
    const upright = !item.flipX && (item.rotation ?? 0) % 360 === 0
    if (upright && isOpaque(toRaw(bitmap)) && coversWholePixels(source, w * zoom * ratio, h * zoom * ratio)) {
      // Drawn 1:1 on whole device pixels: a plain copy, where a resampled
      // draw costs the page's thread and the engine's paint a full pass each.
      const x = Math.round((stage.width / 2 + panOffset.value.x) * ratio - source.width / 2)
      const y = Math.round((stage.height / 2 + panOffset.value.y) * ratio - source.height / 2)
      ctx.setTransform(1, 0, 0, 1, 0, 0)
      ctx.drawImage(source, x, y)
    } else if (source === bitmap && w === bitmap.width && h === bitmap.height) ctx.drawImage(bitmap, -w / 2, -h / 2)
    else ctx.drawImage(source, -w / 2, -h / 2, w, h)
    markFirstDraw()
  }

  function scheduleRender(): void {
    if (renderFrame !== null) return
    renderFrame = requestAnimationFrame(() => {
      renderFrame = null
      renderToCanvas()
    })
  }

  watch(panOffset, scheduleRender)

  // Moving the window to a screen of another density changes the ratio without a resize.
  function onRatioChange(): void {
    watchPixelRatio()
    scheduleRender()
  }

  function watchPixelRatio(): void {
    ratioQuery?.removeEventListener('change', onRatioChange)
    ratioQuery = null
    if (typeof matchMedia !== 'function') return
    ratioQuery = matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`)
    ratioQuery.addEventListener?.('change', onRatioChange)
  }

  function start(): void {
    watchPixelRatio()
    if (typeof MutationObserver !== 'undefined' && !themeObserver) {
      themeObserver = new MutationObserver(() => {
        checkerColour = null
        scheduleRender()
      })
      themeObserver.observe(document.documentElement, { attributes: true, attributeFilter: ['data-theme'] })
    }
    if (imageStageRef.value && resizeObserver) resizeObserver.observe(imageStageRef.value)
    // The stage's ref is set while its tree is still out of the document, so
    // it measured nothing; measured now, the first frame draws the picture
    // instead of waiting a frame for the observer.
    measure()
  }

  function stop(): void {
    resizeObserver?.disconnect()
    themeObserver?.disconnect()
    themeObserver = null
    ratioQuery?.removeEventListener('change', onRatioChange)
    ratioQuery = null
    if (renderFrame !== null) cancelAnimationFrame(renderFrame)
    if (panFrame !== null) cancelAnimationFrame(panFrame)
    renderFrame = panFrame = null
  }

  if (getCurrentInstance()) {
    onMounted(start)
    onBeforeUnmount(stop)
  }

  return {
    panOffset,
    isPanning,
    imageDimensions,
    containerDimensions,
    imageStageRef,
    canvasRef,
    zoomPercentage,
    imageStyle,
    canPanImage,
    setImageStageRef,
    setCanvasRef,
    updateImageDimensions,
    resetPan,
    handlePointerDown,
    handlePointerMove,
    handlePointerUp,
    handleWheel,
    zoomIn,
    zoomOut,
    rotateRight,
    flipHorizontal,
    setFitMode,
    applyFitWindow,
    initFitMode,
    requestFit,
    keepViewForNewSource,
    fitRuns,
    renderToCanvas,
    scheduleRender,
    start,
    stop,
  }
}

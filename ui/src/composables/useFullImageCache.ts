import { ref, toRaw, watch, type Ref } from 'vue'
import { decodeImageBytes, getImageSize, type ImageSize } from '../bridge/host'
import { errorText } from '../lib/errorText'
import { firstFitMode, fitZoom } from '../lib/fit'
import { detectMimeType, isImgElementMime } from '../lib/mime'
import { revokeObjectUrl } from '../lib/objectUrl'
import { svgSizeOf } from '../lib/svgSize'
import { bitmapBytes, closeBitmap, decodedBytesOf, isScreenCopy, isStandIn, markOpaque, setStandInSize } from '../lib/bitmapLevels'
import { coversBox, detailRequest, fitRequest, isReducibleExtension, type FitRequest } from '../lib/screenBox'
import { DecodeAborted, decodeBytesOffThread, type DecodeOptions } from '../lib/workerDecode'
import { decodeForStage, turnsOnPage } from '../lib/stageDecode'
import { isJpeg } from '../lib/jpegFrame'
import { isPixelFrame } from '../lib/pixelFrame'
import { extensionOf, rawExtensions, type ImageItem } from './folder/imageItem'
import { forgetFullImage, markFailed, setMime, setView, showBitmap, showObjectUrl } from './imageList'

export const fullImageCacheLimit = 16
/**
 * Bytes the cached images may hold: decoded pixels with their shrunk copies,
 * and the bytes behind object URLs. Enough for a 24 MP photo, its two
 * neighbours and the one after next (about 122 MiB each), so stepping on
 * finds the next photo decoded.
 */
export const fullImageByteBudget = 512 * 1024 * 1024
export const minPreloadConcurrency = 2
export const maxPreloadConcurrency = 4
export const minPreloadRange = 2
export const maxPreloadRange = 4
export const fastPreloadMs = 250
export const slowPreloadMs = 1200

export interface Dimensions {
  width: number
  height: number
}

export interface CacheEntry {
  bitmap?: ImageBitmap
  src?: string
  /** What the entry holds, counted against the byte budget. */
  bytes: number
}

/** Decodes image bytes to a bitmap; it may give up when the signal fires and start urgent decodes first. */
export type BitmapDecoder = (blob: Blob, options: DecodeOptions) => Promise<ImageBitmap>

export interface FullImageCacheOptions {
  containerDimensions?: Ref<Dimensions>
  /** Decodes bytes to a bitmap; off the page's thread by default. */
  decodeBitmap?: BitmapDecoder
  /** Millisecond clock for timing preloads. */
  now?: () => number
  /** The byte budget; `fullImageByteBudget` by default. */
  byteBudget?: number
}

function releaseEntry(entry: CacheEntry): void {
  closeBitmap(entry.bitmap)
  revokeObjectUrl(entry.src)
}

/** Indices to preload around i, the direction of travel first at each distance. */
export function preloadOrder(i: number, n: number, direction: 1 | -1, range: number): number[] {
  if (n === 0 || i < 0 || i >= n) return []
  const order = [i]
  for (let k = 1; k <= range; k++) {
    const ahead = i + k * direction
    const behind = i - k * direction
    if (ahead >= 0 && ahead < n) order.push(ahead)
    if (behind >= 0 && behind < n) order.push(behind)
  }
  return order
}

class StaleLoad extends Error {}

const rawExtensionSet = new Set<string>(rawExtensions)

/**
 * The size a screen copy is drawn at: the photo's, when the bitmap is smaller
 * than the photo and of its shape; nothing when it is the photo itself.
 */
function screenCopySize(bitmap: Dimensions, full: Dimensions | null): Dimensions | null {
  if (!full || !full.width || !full.height || bitmap.width >= full.width) return null
  const drawn = previewDrawnSize(bitmap, full)
  return drawn.height === full.height ? drawn : null
}

/** Aspect ratios this close count as the same picture. */
const previewAspectTolerance = 0.02

/**
 * The size a preview is drawn at: the full image's when the two have the same
 * shape, else the full image's width at the preview's own shape.
 */
export function previewDrawnSize(preview: Dimensions, full: Dimensions | null): Dimensions {
  if (!full || !full.width || !full.height) return { width: preview.width, height: preview.height }
  const shape = preview.width / preview.height
  const fullShape = full.width / full.height
  if (Math.abs(shape - fullShape) / fullShape <= previewAspectTolerance) return { width: full.width, height: full.height }
  return { width: full.width, height: Math.max(1, Math.round(full.width / shape)) }
}

/** The item holds its full image: a bitmap other than a stand-in, or an object URL. */
function hasFullImage(item: ImageItem): boolean {
  return (!!item.bitmap && !isStandIn(toRaw(item.bitmap))) || !!item.src
}

/** About the share of its side a copy of a width x height photo for `box` keeps. */
function copyScale(size: Dimensions, box: FitRequest): number {
  const fit = Math.min(box.fitWidth / size.width, box.fitHeight / size.height)
  return Math.min(8, Math.max(1, Math.ceil(fit * 8 - 1e-9))) / 8
}

export function useFullImageCache(
  items: Ref<ImageItem[]>,
  currentIndex: Ref<number>,
  currentImage: Ref<ImageItem | null | undefined>,
  options: FullImageCacheOptions = {},
) {
  const decode = options.decodeBitmap
  const decodeBitmap = (bytes: ArrayBuffer, type: string, decodeOptions: DecodeOptions) =>
    decode ? decode(new Blob([bytes], { type }), decodeOptions) : decodeBytesOffThread(bytes, type, decodeOptions)
  const now = options.now ?? (() => performance.now())
  const byteBudget = options.byteBudget ?? fullImageByteBudget

  const fullImageCache = new Map<string, CacheEntry>()
  let cachedBytes = 0
  // Bytes of the last decoded image: the estimate for images whose size is not known yet.
  let lastDecodedBytes = 0
  const loadingPaths = new Set<string>()
  // Loads in flight that can still be given up, by path.
  const loadControllers = new Map<string, AbortController>()
  let activeLoads = 0
  const preloadQueue = ref<string[]>([])
  const preloadConcurrency = ref(minPreloadConcurrency)
  const mainPreloadRange = ref(3)
  let lastPreloadIndex = currentIndex.value
  let travel: 1 | -1 = 1
  const requestVersion = ref(0)
  const isMainLoading = ref(false)
  let pathIndex = new Map<string, number>()
  // The current image when its view needs more pixels than its copy holds,
  // and what it is asked for then (null: the photo itself).
  // A failed request is not made again while the image stays current.
  let detail: { path: string; request: FitRequest | null; failed?: boolean } | null = null
  // The box each screen copy was asked for.
  const copyBoxes = new WeakMap<ImageBitmap, FitRequest>()

  /** The box a fitted photo is asked for now. */
  function stageBox(): FitRequest | null {
    return fitRequest(options.containerDimensions?.value)
  }

  /** A screen copy asked for a smaller stage than the one it would be drawn on now. */
  function outgrown(bitmap: ImageBitmap): boolean {
    const asked = copyBoxes.get(bitmap)
    const box = asked && stageBox()
    return !!asked && !!box && !coversBox(asked, box)
  }

  /** The item holds what its view needs: its full image, or a copy the view is not zoomed past. */
  function hasEnoughImage(item: ImageItem): boolean {
    const bitmap = toRaw(item.bitmap)
    if (hasFullImage(item)) return true
    return !!bitmap && isScreenCopy(bitmap) && !outgrown(bitmap) && (detail?.path !== item.path || !!detail.failed)
  }

  function rebuildPathIndex(): void {
    pathIndex = new Map(items.value.map((item, i) => [item.path, i]))
  }
  rebuildPathIndex()

  function liveItem(path: string): ImageItem | null {
    const index = pathIndex.get(path)
    if (index === undefined) return null
    const item = items.value[index]
    return item && item.path === path ? item : null
  }

  function isCurrentPath(path: string): boolean {
    return currentImage.value?.path === path
  }

  /** The paths of the current image's neighbours in the list. */
  function neighbourPaths(): Set<string> {
    const list = items.value
    const index = currentIndex.value
    const paths = new Set<string>()
    for (const i of [index - 1, index + 1]) {
      const item = list[i]
      if (item) paths.add(item.path)
    }
    return paths
  }

  function touch(path: string): void {
    const entry = fullImageCache.get(path)
    if (!entry) return
    fullImageCache.delete(path)
    fullImageCache.set(path, entry)
  }

  function removeEntry(path: string, entry: CacheEntry): void {
    fullImageCache.delete(path)
    cachedBytes = Math.max(0, cachedBytes - entry.bytes)
  }

  function store(path: string, entry: CacheEntry): void {
    const old = fullImageCache.get(path)
    if (old) {
      removeEntry(path, old)
      if (old.bitmap !== entry.bitmap || old.src !== entry.src) releaseEntry(old)
    }
    fullImageCache.set(path, entry)
    cachedBytes += entry.bytes
    evict()
  }

  function overLimits(): boolean {
    return fullImageCache.size > fullImageCacheLimit || cachedBytes > byteBudget
  }

  function drop(path: string, entry: CacheEntry): void {
    removeEntry(path, entry)
    releaseEntry(entry)
    const item = liveItem(path)
    if (item) forgetFullImage(item, entry)
  }

  /**
   * Drops least recently used entries while more than 16 are held or their
   * bytes exceed the budget: first those other than the current image and its
   * neighbours, then the neighbours; never the current image.
   */
  function evict(): void {
    if (!overLimits()) return
    const currentPath = currentImage.value?.path
    const neighbours = neighbourPaths()
    for (const spareNeighbours of [true, false]) {
      for (const [path, entry] of [...fullImageCache]) {
        if (!overLimits()) return
        if (path === currentPath || (spareNeighbours && neighbours.has(path))) continue
        drop(path, entry)
      }
    }
  }

  /** The listed item that still wants an image for path (a preview shown counts), or a StaleLoad. */
  function wantingItem(path: string, signal?: AbortSignal): ImageItem {
    const item = liveItem(path)
    if (signal?.aborted || !item || hasEnoughImage(item) || item.loadError) throw new StaleLoad()
    return item
  }

  const previewing = new Set<string>()

  /**
   * A camera RAW file's embedded preview, shown at the full image's size while
   * the full development is still on its way; a file without one shows nothing
   * until the development.
   */
  async function showPreview(path: string): Promise<void> {
    if (previewing.has(path) || !rawExtensionSet.has(extensionOf(path))) return
    previewing.add(path)
    let bitmap: ImageBitmap | null = null
    const waiting = () => {
      const item = liveItem(path)
      return item && !item.bitmap && !item.src && !item.loadError && loadingPaths.has(path) ? item : null
    }
    try {
      const [bytes, size] = await Promise.all([decodeImageBytes(path, { preview: true }), getImageSize(path).catch(() => null)])
      if (!bytes || bytes.byteLength === 0 || !waiting()) return
      const opaque = isJpeg(bytes) || isPixelFrame(bytes)
      bitmap = await decodeBitmap(bytes, 'image/jpeg', { urgent: () => isCurrentPath(path) })
      if (opaque) markOpaque(bitmap)
      const item = waiting()
      if (!item) return
      const drawn = previewDrawnSize(bitmap, size)
      setStandInSize(bitmap, drawn)
      showBitmap(item, bitmap, drawn)
      store(path, { bitmap, bytes: bitmapBytes(bitmap) })
      bitmap = null
      fitToContainer(item)
    } catch {
      // No usable preview: the development alone shows the file.
    } finally {
      if (bitmap) closeBitmap(bitmap)
      previewing.delete(path)
    }
  }

  function fitToContainer(item: ImageItem): void {
    const box = options.containerDimensions?.value
    const { width, height } = item
    if (!width || !height || !box || !box.width || !box.height) return
    const size = { width, height }
    const fitMode = firstFitMode(size, box)
    setView(item, { fitMode, zoom: fitMode === 'window' ? (fitZoom(size, 0, box) ?? 1) : 1 })
  }

  async function loadImageItem(item: ImageItem, version: number): Promise<void> {
    if (item.loadError) return
    const path = item.path
    if (hasEnoughImage(item)) {
      touch(path)
      if (item.bitmap) evict()
      return
    }
    if (loadingPaths.has(path)) return
    if (isCurrentPath(path) && version !== requestVersion.value) return
    loadingPaths.add(path)
    const controller = new AbortController()
    const { signal } = controller
    loadControllers.set(path, controller)
    if (isCurrentPath(path)) {
      // A stand-in shown meanwhile (a screen copy zoomed past) needs no spinner.
      isMainLoading.value = !item.bitmap
      void showPreview(path)
    }
    // What this load holds until an item takes it; released if none does.
    let held: CacheEntry | null = null
    try {
      const reducible = isReducibleExtension(extensionOf(path))
      const fit = !reducible ? null : detail?.path === path ? detail.request : stageBox()
      // A copy is drawn at the photo's size, asked for beside it and awaited only after the decode.
      const fullSizeAnswer = fit ? getImageSize(path).catch(() => null) : Promise.resolve(null)
      const bytes = await decodeImageBytes(path, fit ?? undefined)
      if (!bytes || bytes.byteLength === 0) throw new Error('Empty image data')
      let target = wantingItem(path, signal)
      let mime = target.mime
      if (!mime) {
        mime = await detectMimeType(bytes)
        target = wantingItem(path, signal)
        setMime(target, mime)
      }
      if (isImgElementMime(mime) && !turnsOnPage(bytes, mime)) {
        let size: ImageSize | null = null
        if (mime === 'image/svg+xml') size = svgSizeOf(bytes)
        else {
          try {
            size = await getImageSize(path)
          } catch {
            size = null
          }
          target = wantingItem(path, signal)
        }
        const url = URL.createObjectURL(new Blob([bytes], { type: mime }))
        showObjectUrl(target, url, size)
        store(path, { src: url, bytes: bytes.byteLength })
      } else {
        const decodeOptions = { signal, urgent: () => isCurrentPath(path) }
        // Read before a worker takes the bytes.
        const opaque = isJpeg(bytes) || isPixelFrame(bytes)
        const bitmap = await decodeForStage(path, bytes, mime, (b, type) => decodeBitmap(b, type, decodeOptions))
        if (opaque) markOpaque(bitmap)
        held = { bitmap, bytes: 0 }
        const fullSize = await fullSizeAnswer
        target = wantingItem(path, signal)
        // A preview shown meanwhile hands over its place and zoom.
        const preview = isStandIn(toRaw(target.bitmap)) ? target.width : undefined
        const drawn = screenCopySize(bitmap, fullSize)
        if (drawn) setStandInSize(bitmap, drawn, 'screen copy')
        if (drawn && fit) copyBoxes.set(bitmap, fit)
        // What was asked for has come; the view asks again if it needs still more.
        if (detail?.path === path) detail = null
        showBitmap(target, bitmap, drawn ?? bitmap)
        held = null
        lastDecodedBytes = bitmapBytes(bitmap)
        store(path, { bitmap, bytes: lastDecodedBytes })
        if (preview !== undefined) {
          const width = (drawn ?? bitmap).width
          if (preview && preview !== width) setView(target, { zoom: ((target.zoom ?? 1) * preview) / width })
          return
        }
      }
      fitToContainer(target)
    } catch (error) {
      if (held) releaseEntry(held)
      const givenUp = error instanceof StaleLoad || error instanceof DecodeAborted || signal.aborted
      if (!givenUp && (version === requestVersion.value || isCurrentPath(path))) {
        const target = liveItem(path)
        // A copy stays shown when more of it fails.
        if (detail?.path === path) detail.failed = true
        if (target && !hasFullImage(target) && !isScreenCopy(toRaw(target.bitmap))) {
          // A RAW preview stood in for the development that failed: the
          // failure is shown instead of it, not written over it.
          const shown = fullImageCache.get(path)
          if (shown?.bitmap && shown.bitmap === toRaw(target.bitmap)) drop(path, shown)
          markFailed(target, errorText(error))
        }
      }
    } finally {
      // A load given up no longer speaks for its path; another may be running.
      if (loadControllers.get(path) === controller) {
        loadControllers.delete(path)
        loadingPaths.delete(path)
        // The current image's load is over, whichever version asked for it.
        if (isCurrentPath(path)) isMainLoading.value = false
      }
    }
  }

  /** Gives up the load of path: its answer is released, and the path may be loaded afresh at once. */
  function giveUp(path: string): void {
    loadControllers.get(path)?.abort()
    loadControllers.delete(path)
    loadingPaths.delete(path)
  }

  /** Starts loading the current image at once, whatever the preloads are doing. */
  function loadFullImage(): void {
    const item = currentImage.value
    if (!item) return
    if (detail?.path !== item.path) detail = null
    if (hasEnoughImage(item) || item.loadError) {
      if (item.bitmap || item.src) touch(item.path)
      if (!loadingPaths.has(item.path)) isMainLoading.value = false
      return
    }
    if (loadingPaths.has(item.path)) {
      // Already on its way as a preload; its decode now goes first, its preview meanwhile.
      isMainLoading.value = !item.bitmap
      void showPreview(item.path)
      return
    }
    activeLoads += 1
    void loadImageItem(item, requestVersion.value).finally(() => {
      activeLoads = Math.max(0, activeLoads - 1)
      runPreloadQueue()
    })
  }

  function adapt(durationMs: number): void {
    if (durationMs < fastPreloadMs) {
      mainPreloadRange.value = Math.min(maxPreloadRange, mainPreloadRange.value + 1)
      preloadConcurrency.value = Math.min(maxPreloadConcurrency, preloadConcurrency.value + 1)
    } else if (durationMs > slowPreloadMs) {
      mainPreloadRange.value = Math.max(minPreloadRange, mainPreloadRange.value - 1)
      preloadConcurrency.value = Math.max(minPreloadConcurrency, preloadConcurrency.value - 1)
    }
  }

  function runPreloadQueue(): void {
    // Sizes learnt since the queue was built may leave the farther paths outside the budget.
    let window: string[] | null = null
    while (activeLoads < preloadConcurrency.value && preloadQueue.value.length > 0) {
      const path = preloadQueue.value.shift() as string
      const item = liveItem(path)
      if (loadingPaths.has(path) || !item) continue
      window ??= preloadWindow()
      if (!window.includes(path)) continue
      activeLoads += 1
      const started = now()
      void loadImageItem(item, requestVersion.value).finally(() => {
        adapt(now() - started)
        activeLoads = Math.max(0, activeLoads - 1)
        runPreloadQueue()
      })
    }
  }

  /** Bytes an item holds or is expected to hold once loaded. */
  function expectedBytes(item: ImageItem): number {
    const entry = fullImageCache.get(item.path)
    if (entry) return entry.bytes
    if (!item.width || !item.height || isImgElementMime(item.mime ?? '')) return lastDecodedBytes
    const box = isReducibleExtension(extensionOf(item.path)) ? stageBox() : null
    const scale = box ? copyScale({ width: item.width, height: item.height }, box) : 1
    return decodedBytesOf(Math.ceil(item.width * scale), Math.ceil(item.height * scale))
  }

  /**
   * Asks for more of the current image when its copy holds fewer pixels than
   * the view draws (`scale` device pixels per photo pixel: zoomed in, or a
   * window grown): a copy that covers the drawing, or the photo itself past
   * half its size. What comes takes the copy's place at the same zoom.
   */
  function loadMoreDetail(scale: number): void {
    const item = currentImage.value
    if (!item || !item.width || !item.height || !isScreenCopy(toRaw(item.bitmap))) return
    const request = detailRequest({ width: item.width, height: item.height }, scale)
    const asked = detail?.path === item.path ? detail : null
    if (asked && (asked.failed || asked.request === null || (request && request.fitWidth <= asked.request.fitWidth))) return
    detail = { path: item.path, request }
    if (loadingPaths.has(item.path)) giveUp(item.path)
    activeLoads += 1
    void loadImageItem(item, requestVersion.value).finally(() => {
      activeLoads = Math.max(0, activeLoads - 1)
      runPreloadQueue()
    })
  }

  /**
   * The paths worth holding around the current image, nearest first: the
   * current image and its neighbours always, the rest of the preload order
   * while their expected bytes fit the budget.
   */
  function preloadWindow(): string[] {
    const list = items.value
    const index = currentIndex.value
    const paths: string[] = []
    let bytes = 0
    for (const i of preloadOrder(index, list.length, travel, mainPreloadRange.value)) {
      const item = list[i]
      if (!item || paths.includes(item.path)) continue
      bytes += expectedBytes(item)
      if (Math.abs(i - index) > 1 && bytes > byteBudget) break
      paths.push(item.path)
    }
    return paths
  }

  function rebuildPreloadQueues(): void {
    const list = items.value
    const index = currentIndex.value
    if (list.length === 0 || index < 0 || index >= list.length) {
      preloadQueue.value = []
      return
    }
    travel = index >= lastPreloadIndex ? 1 : -1
    const window = preloadWindow()
    // Loads of images no longer near the current one are given up.
    for (const path of [...loadControllers.keys()]) {
      if (!window.includes(path) && !isCurrentPath(path)) giveUp(path)
    }
    preloadQueue.value = window.filter((path) => {
      const item = liveItem(path)
      return item && !hasEnoughImage(item) && !loadingPaths.has(path)
    })
    lastPreloadIndex = index
    runPreloadQueue()
  }

  function onListReplaced(): void {
    rebuildPathIndex()
    for (const [path, entry] of [...fullImageCache]) {
      const item = liveItem(path)
      const held = item && ((entry.bitmap && toRaw(item.bitmap) === entry.bitmap) || (entry.src && item.src === entry.src))
      if (held) continue
      removeEntry(path, entry)
      releaseEntry(entry)
    }
    if (items.value.length > 0) rebuildPreloadQueues()
  }

  watch(() => items.value, onListReplaced)
  watch(isMainLoading, (loading) => {
    if (!loading) runPreloadQueue()
  })

  return {
    isMainLoading,
    requestVersion,
    loadFullImage,
    loadMoreDetail,
    rebuildPreloadQueues,
    runPreloadQueue,
    mainPreloadRange,
    preloadConcurrency,
    preloadQueue,
    fullImageCache,
    loadingPaths,
    cachedBytes: () => cachedBytes,
  }
}

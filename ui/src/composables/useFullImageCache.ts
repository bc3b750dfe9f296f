import { ref, toRaw, watch, type Ref } from 'vue'
import { invoke } from '../bridge'
import { errorText } from '../lib/errorText'
import { firstFitMode, fitZoom } from '../lib/fit'
import { detectMimeType, isImgElementMime } from '../lib/mime'
import { revokeObjectUrl } from '../lib/objectUrl'
import { svgSizeOf } from '../lib/svgSize'
import { closeBitmap, isStandIn, setStandInSize } from '../lib/bitmapLevels'
import { decodeBytesOffThread } from '../lib/workerDecode'
import { extensionOf, rawExtensions, type ImageItem } from './folder/imageItem'

export const fullImageCacheLimit = 16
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
}

export interface FullImageCacheOptions {
  containerDimensions?: Ref<Dimensions>
  /** Decodes bytes to a bitmap; off the page's thread by default. */
  decodeBitmap?: (blob: Blob) => Promise<ImageBitmap>
  /** Millisecond clock for timing preloads. */
  now?: () => number
}

interface ImageSize {
  width: number
  height: number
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

export function useFullImageCache(
  items: Ref<ImageItem[]>,
  currentIndex: Ref<number>,
  currentImage: Ref<ImageItem | null | undefined>,
  options: FullImageCacheOptions = {},
) {
  const decode = options.decodeBitmap
  const decodeBitmap = (bytes: ArrayBuffer, type: string) =>
    decode ? decode(new Blob([bytes], { type })) : decodeBytesOffThread(bytes, type)
  const now = options.now ?? (() => performance.now())

  const fullImageCache = new Map<string, CacheEntry>()
  const loadingPaths = new Set<string>()
  let activeLoads = 0
  const preloadQueue = ref<string[]>([])
  const preloadConcurrency = ref(minPreloadConcurrency)
  const mainPreloadRange = ref(3)
  let lastPreloadIndex = currentIndex.value
  const requestVersion = ref(0)
  const isMainLoading = ref(false)
  let pathIndex = new Map<string, number>()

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

  function touch(path: string): void {
    const entry = fullImageCache.get(path)
    if (!entry) return
    fullImageCache.delete(path)
    fullImageCache.set(path, entry)
  }

  function store(path: string, entry: CacheEntry): void {
    const old = fullImageCache.get(path)
    if (old) {
      fullImageCache.delete(path)
      if (old.bitmap !== entry.bitmap || old.src !== entry.src) releaseEntry(old)
    }
    fullImageCache.set(path, entry)
    evict()
  }

  /** Drops least recently used entries beyond the limit, never the current image's. */
  function evict(): void {
    if (fullImageCache.size <= fullImageCacheLimit) return
    const currentPath = currentImage.value?.path
    for (const [path, entry] of fullImageCache) {
      if (fullImageCache.size <= fullImageCacheLimit) break
      if (path === currentPath) continue
      fullImageCache.delete(path)
      releaseEntry(entry)
      const item = liveItem(path)
      if (!item) continue
      if (entry.bitmap && toRaw(item.bitmap) === entry.bitmap) item.bitmap = null
      if (entry.src && item.src === entry.src) item.src = null
    }
  }

  /** The listed item that still wants an image for path (a preview shown counts), or a StaleLoad. */
  function wantingItem(path: string): ImageItem {
    const item = liveItem(path)
    if (!item || (item.bitmap && !isStandIn(toRaw(item.bitmap))) || item.src || item.loadError) throw new StaleLoad()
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
      const [bytes, size] = await Promise.all([
        invoke<ArrayBuffer | null>('decode_image_bytes', { path, preview: true }),
        invoke<ImageSize>('get_image_size', { path }).catch(() => null),
      ])
      if (!bytes || bytes.byteLength === 0 || !waiting()) return
      bitmap = await decodeBitmap(bytes, 'image/jpeg')
      const item = waiting()
      if (!item) return
      const drawn = previewDrawnSize(bitmap, size)
      setStandInSize(bitmap, drawn)
      item.width = drawn.width
      item.height = drawn.height
      item.bitmap = bitmap
      store(path, { bitmap })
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
    item.fitMode = firstFitMode(size, box)
    item.zoom = item.fitMode === 'window' ? (fitZoom(size, 0, box) ?? 1) : 1
  }

  async function loadImageItem(item: ImageItem, version: number): Promise<void> {
    if (item.loadError) return
    const path = item.path
    if (item.bitmap || item.src) {
      touch(path)
      if (item.bitmap) evict()
      return
    }
    if (loadingPaths.has(path)) return
    if (isCurrentPath(path) && version !== requestVersion.value) return
    loadingPaths.add(path)
    if (isCurrentPath(path)) {
      isMainLoading.value = true
      void showPreview(path)
    }
    // What this load holds until an item takes it; released if none does.
    let held: CacheEntry | null = null
    try {
      const bytes = await invoke<ArrayBuffer | null>('decode_image_bytes', { path })
      if (!bytes || bytes.byteLength === 0) throw new Error('Empty image data')
      let target = wantingItem(path)
      let mime = target.mime
      if (!mime) {
        mime = await detectMimeType(bytes)
        target = wantingItem(path)
        target.mime = mime
      }
      if (isImgElementMime(mime)) {
        let size: ImageSize | null = null
        if (mime === 'image/svg+xml') size = svgSizeOf(bytes)
        else {
          try {
            size = await invoke<ImageSize>('get_image_size', { path })
          } catch {
            size = null
          }
          target = wantingItem(path)
        }
        const url = URL.createObjectURL(new Blob([bytes], { type: mime }))
        if (size && size.width && size.height) {
          target.width = size.width
          target.height = size.height
        }
        target.src = url
        target.loadError = null
        store(path, { src: url })
      } else {
        const bitmap = await decodeBitmap(bytes, mime)
        held = { bitmap }
        target = wantingItem(path)
        // A preview shown meanwhile hands over its place and zoom.
        const preview = isStandIn(toRaw(target.bitmap)) ? target.width : undefined
        target.width = bitmap.width
        target.height = bitmap.height
        target.bitmap = bitmap
        target.loadError = null
        held = null
        store(path, { bitmap })
        if (preview !== undefined) {
          if (preview && preview !== bitmap.width) target.zoom = ((target.zoom ?? 1) * preview) / bitmap.width
          return
        }
      }
      fitToContainer(target)
    } catch (error) {
      if (held) releaseEntry(held)
      if (!(error instanceof StaleLoad) && (version === requestVersion.value || isCurrentPath(path))) {
        const target = liveItem(path)
        if (target && !target.bitmap && !target.src) target.loadError = errorText(error)
      }
    } finally {
      loadingPaths.delete(path)
      // The current image's load is over, whichever version asked for it.
      if (isCurrentPath(path)) isMainLoading.value = false
    }
  }

  function loadFullImage(): void {
    const item = currentImage.value
    if (!item) return
    if (item.bitmap || item.src || item.loadError) {
      if (item.bitmap || item.src) touch(item.path)
      if (!loadingPaths.has(item.path)) isMainLoading.value = false
      return
    }
    if (loadingPaths.has(item.path)) {
      // A preload of it is under way: its preview can show meanwhile.
      void showPreview(item.path)
      return
    }
    if (activeLoads >= preloadConcurrency.value) return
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
    while (activeLoads < preloadConcurrency.value && preloadQueue.value.length > 0) {
      const path = preloadQueue.value.shift() as string
      const item = liveItem(path)
      if (loadingPaths.has(path) || !item) continue
      activeLoads += 1
      const started = now()
      void loadImageItem(item, requestVersion.value).finally(() => {
        adapt(now() - started)
        activeLoads = Math.max(0, activeLoads - 1)
        runPreloadQueue()
      })
    }
  }

  function rebuildPreloadQueues(): void {
    const list = items.value
    const index = currentIndex.value
    if (list.length === 0 || index < 0 || index >= list.length) {
      preloadQueue.value = []
      return
    }
    const direction = index >= lastPreloadIndex ? 1 : -1
    const wanted: string[] = []
    const wantedSet = new Set<string>()
    for (const i of preloadOrder(index, list.length, direction, mainPreloadRange.value)) {
      const item = list[i]
      if (!item || item.bitmap || item.src || loadingPaths.has(item.path) || wantedSet.has(item.path)) continue
      wanted.push(item.path)
      wantedSet.add(item.path)
    }
    // Paths already waiting keep their turn ahead of the new ones.
    const front: string[] = []
    const handled = new Set<string>()
    for (const path of preloadQueue.value) {
      if (!wantedSet.has(path) || loadingPaths.has(path) || handled.has(path)) continue
      handled.add(path)
      front.unshift(path)
    }
    preloadQueue.value = [...front, ...wanted]
    lastPreloadIndex = index
    runPreloadQueue()
  }

  function onListReplaced(): void {
    rebuildPathIndex()
    for (const [path, entry] of fullImageCache) {
      const item = liveItem(path)
      const held = item && ((entry.bitmap && toRaw(item.bitmap) === entry.bitmap) || (entry.src && item.src === entry.src))
      if (held) continue
      fullImageCache.delete(path)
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
    rebuildPreloadQueues,
    runPreloadQueue,
    mainPreloadRange,
    preloadConcurrency,
    preloadQueue,
    fullImageCache,
    loadingPaths,
  }
}

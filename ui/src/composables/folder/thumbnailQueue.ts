import { toRaw, watch, type Ref } from 'vue'
import { decodeThumbnailCached } from '../../bridge/host'
import { shownErrorText } from '../../i18n/hostTexts'
import { detectMimeType } from '../../lib/mime'
import { revokeObjectUrl } from '../../lib/objectUrl'
import { translate, type Translate } from '../../i18n'
import type { ImageItem } from './imageItem'
import { releaseThumbnail, setThumbnail } from '../imageList'

/** What the folder model needs of the strip's thumbnail queue. */
export interface ThumbnailQueue {
  loadThumbnail(index: number, maxSize?: number): void
  setThumbnailVisibleRange(start: number, end: number): void
  clearThumbnailCache(): void
  removeThumbnailFromCache(path: string): void
}

export type ThumbnailQueueFactory = (
  items: Readonly<Ref<ImageItem[]>>,
  statusMessage: Ref<string>,
  itemByPath: (path: string) => ImageItem | null,
  indexOfPath?: (path: string) => number,
) => ThumbnailQueue

export interface ThumbnailRequest {
  path: string
  maxSize: number
}

export const thumbnailConcurrency = 3
export const defaultThumbnailSize = 100
export const thumbnailRowHeight = 65
export const thumbnailBaseSize = 60
export const initialThumbnailRequestSize = 200

/**
 * Fetches the strip's thumbnails from the host's cache, a few at a time, and
 * releases them again when their rows leave the range in view.
 */
export function useThumbnailQueue(
  items: Readonly<Ref<ImageItem[]>>,
  statusMessage: Ref<string>,
  itemByPath: (path: string) => ImageItem | null,
  indexOfPath: (path: string) => number = (path) => items.value.findIndex((item) => item.path === path),
  t: Translate = translate,
): ThumbnailQueue {
  let thumbnailQueue: ThumbnailRequest[] = []
  const queuedThumbnailRequests = new Map<string, ThumbnailRequest>()
  const loadingThumbnailPaths = new Set<string>()
  let activeThumbnailLoads = 0
  let visibleRange = { start: 0, end: -1 }

  const rangeIsEmpty = () => visibleRange.end < visibleRange.start
  const inRange = (index: number) => index >= visibleRange.start && index <= visibleRange.end

  // An answer is kept only by a listed item without a thumbnail whose row is
  // still in range (or while no range has been reported yet); every other
  // answer is released at once, so no object URL outlives its row.
  function adopt(path: string, url: string): void {
    const item = itemByPath(path)
    const wanted = item && !item.thumbnailSrc && (rangeIsEmpty() || inRange(indexOfPath(path)))
    if (wanted) setThumbnail(item, url)
    else revokeObjectUrl(url)
  }

  async function decode(request: ThumbnailRequest): Promise<void> {
    try {
      const bytes = await decodeThumbnailCached(request.path, request.maxSize)
      const data = bytes instanceof ArrayBuffer ? bytes : new ArrayBuffer(0)
      const mime = await detectMimeType(data)
      adopt(request.path, URL.createObjectURL(new Blob([data], { type: mime })))
    } catch (error) {
      statusMessage.value = t('status.thumbnailFailed', { detail: shownErrorText(error) })
    } finally {
      loadingThumbnailPaths.delete(request.path)
      activeThumbnailLoads = Math.max(0, activeThumbnailLoads - 1)
      runQueue()
    }
  }

  function runQueue(): void {
    while (activeThumbnailLoads < thumbnailConcurrency && thumbnailQueue.length > 0) {
      const request = thumbnailQueue.shift() as ThumbnailRequest
      if (queuedThumbnailRequests.get(request.path) === request) queuedThumbnailRequests.delete(request.path)
      if (loadingThumbnailPaths.has(request.path)) continue
      activeThumbnailLoads += 1
      loadingThumbnailPaths.add(request.path)
      void decode(request)
    }
  }

  function loadThumbnail(index: number, maxSize: number = defaultThumbnailSize): void {
    const item = items.value[index]
    if (!item || item.thumbnailSrc || loadingThumbnailPaths.has(item.path)) return
    const waiting = queuedThumbnailRequests.get(item.path)
    if (waiting) {
      if (maxSize > waiting.maxSize) waiting.maxSize = maxSize
      return
    }
    const request = { path: item.path, maxSize }
    thumbnailQueue.push(request)
    queuedThumbnailRequests.set(item.path, request)
    runQueue()
  }

  function withdraw(path: string): void {
    queuedThumbnailRequests.delete(path)
    for (let i = thumbnailQueue.length - 1; i >= 0; i--) {
      if (thumbnailQueue[i]!.path === path) {
        thumbnailQueue.splice(i, 1)
        break
      }
    }
  }

  function setThumbnailVisibleRange(start: number, end: number): void {
    const previous = visibleRange
    const next = { start: Math.max(0, start), end: Math.min(end, items.value.length - 1) }
    visibleRange = next
    if (previous.end < previous.start) {
      // The first range after a reset: answers taken before it may lie outside.
      items.value.forEach((item, index) => {
        if (item.thumbnailSrc && !inRange(index)) releaseThumbnail(item)
      })
      return
    }
    for (let index = previous.start; index <= previous.end; index++) {
      if (index >= next.start && index <= next.end) continue
      const item = items.value[index]
      if (!item) continue
      releaseThumbnail(item)
      withdraw(item.path)
    }
  }

  function clearThumbnailCache(): void {
    for (const item of items.value) releaseThumbnail(item)
    thumbnailQueue = []
    queuedThumbnailRequests.clear()
    loadingThumbnailPaths.clear()
    activeThumbnailLoads = 0
    visibleRange = { start: 0, end: -1 }
  }

  function removeThumbnailFromCache(path: string): void {
    releaseThumbnail(itemByPath(path))
    loadingThumbnailPaths.delete(path)
    queuedThumbnailRequests.delete(path)
  }

  // A new order (sort, filter, refresh) moves thumbnails to other positions;
  // those that land outside the range in view are released like rows scrolled away.
  watch(items, (list) => {
    if (rangeIsEmpty()) return
    const plain = toRaw(list)
    for (let index = 0; index < plain.length; index++) {
      if (!inRange(index) && toRaw(plain[index]!).thumbnailSrc) releaseThumbnail(list[index])
    }
  })

  return { loadThumbnail, setThumbnailVisibleRange, clearThumbnailCache, removeThumbnailFromCache }
}

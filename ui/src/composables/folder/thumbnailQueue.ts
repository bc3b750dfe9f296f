import type { Ref } from 'vue'
import { revokeObjectUrl } from '../../lib/objectUrl'
import type { ImageItem } from './imageItem'

/** What the folder model needs of the strip's thumbnail queue. */
export interface ThumbnailQueue {
  loadThumbnail(index: number, maxSize?: number): void
  setThumbnailVisibleRange(start: number, end: number): void
  clearThumbnailCache(): void
  removeThumbnailFromCache(path: string): void
}

export type ThumbnailQueueFactory = (
  items: Ref<ImageItem[]>,
  statusMessage: Ref<string>,
  itemByPath: (path: string) => ImageItem | null,
) => ThumbnailQueue

function releaseThumbnail(item: ImageItem | null | undefined): void {
  if (!item) return
  revokeObjectUrl(item.thumbnailSrc)
  item.thumbnailSrc = null
}

/** Stands in until a real queue is given: fetches nothing, but releases like one. */
export const inertThumbnailQueue: ThumbnailQueueFactory = (items, _status, itemByPath) => ({
  loadThumbnail() {},
  setThumbnailVisibleRange() {},
  clearThumbnailCache() {
    for (const item of items.value) releaseThumbnail(item)
  },
  removeThumbnailFromCache(path) {
    releaseThumbnail(itemByPath(path))
  },
})

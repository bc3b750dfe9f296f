// The window's list of images and every change made to it or to its items.
// The folder model publishes lists; the loaders, the thumbnail queue and the
// view annotate items in place, all through the operations here.
import { ref, toRaw, type Ref } from 'vue'
import { closeBitmap } from '../lib/bitmapLevels'
import { revokeObjectUrl } from '../lib/objectUrl'
import type { FitMode, ImageItem } from './folder/imageItem'

export interface ImageList {
  /** The items shown, in order; replaced only through replaceAll. */
  readonly items: Readonly<Ref<ImageItem[]>>
  replaceAll(next: ImageItem[]): void
}

/** The list over `items` (a fresh empty one by default). */
export function createImageList(items: Ref<ImageItem[]> = ref([]) as Ref<ImageItem[]>): ImageList {
  return {
    items,
    replaceAll: (next) => void (items.value = next),
  }
}

interface Size {
  width: number
  height: number
}

/** How an item is viewed: kept per item while it stays listed. */
export type ItemView = Partial<{ fitMode: FitMode; zoom: number | null; rotation: number; flipX: boolean }>

export function setView(item: ImageItem, view: ItemView): void {
  Object.assign(item, view)
}

export function setMime(item: ImageItem, mime: string): void {
  item.mime = mime
}

export function setSize(item: ImageItem, size: Size): void {
  item.width = size.width
  item.height = size.height
}

/** A decoded bitmap (the full image or a preview) drawn at `size`. */
export function showBitmap(item: ImageItem, bitmap: ImageBitmap, size: Size): void {
  setSize(item, size)
  item.bitmap = bitmap
  item.loadError = null
}

/** An image the img element shows from an object URL; its size when known. */
export function showObjectUrl(item: ImageItem, url: string, size: Size | null): void {
  if (size && size.width && size.height) setSize(item, size)
  item.src = url
  item.loadError = null
}

export function markFailed(item: ImageItem, text: string): void {
  item.loadError = text
}

export function clearFailure(item: ImageItem): void {
  item.loadError = null
}

/**
 * Forgets a full image the cache let go of (it released it itself), where
 * the item still shows that bitmap or URL.
 */
export function forgetFullImage(item: ImageItem, held: { bitmap?: ImageBitmap; src?: string }): void {
  if (held.bitmap && toRaw(item.bitmap) === held.bitmap) item.bitmap = null
  if (held.src && item.src === held.src) item.src = null
}

/** Closes the decoded bitmap and revokes the object URL of an item's full image. */
export function releaseFullImage(item: ImageItem): void {
  closeBitmap(item.bitmap)
  item.bitmap = null
  revokeObjectUrl(item.src)
  item.src = null
}

export function setThumbnail(item: ImageItem, url: string): void {
  item.thumbnailSrc = url
}

export function releaseThumbnail(item: ImageItem | null | undefined): void {
  if (!item) return
  revokeObjectUrl(item.thumbnailSrc)
  item.thumbnailSrc = null
}

/** The fields a surviving item carries over a soft refresh into its fresh copy. */
export function carryOverState(from: ImageItem, to: ImageItem): void {
  to.bitmap = from.bitmap
  to.mime = from.mime
  to.src = from.src
  to.thumbnailSrc = from.thumbnailSrc
  to.loadError = from.loadError
  to.fitMode = from.fitMode
  to.zoom = from.zoom
  to.rotation = from.rotation
  to.flipX = from.flipX
  if (from.width !== undefined) to.width = from.width
  if (from.height !== undefined) to.height = from.height
}

import { closeBitmap } from '../../lib/bitmapLevels'
import { revokeObjectUrl } from '../../lib/objectUrl'
import formatList from '../../../../config/formats.json'

export type FitMode = 'actual' | 'window'

/** One listed image; the viewer units annotate it in place. */
export interface ImageItem {
  path: string
  name: string
  mime: string | null
  bitmap: ImageBitmap | null
  src: string | null
  thumbnailSrc: string | null
  loadError: string | null
  fitMode: FitMode
  zoom: number | null
  rotation: number
  flipX: boolean
  width?: number
  height?: number
}

// The formats and their extensions are listed once, for the host's format table too.
const rawFormat = formatList.formats.find((format) => format.name === 'raw')

export const rawExtensions: readonly string[] = rawFormat ? rawFormat.extensions : []

export const supportedExtensions: readonly string[] = formatList.formats.flatMap((format) => format.extensions)

/** The last path component, splitting at both separators; the whole path when that is empty. */
export function fileNameOf(path: string): string {
  const parts = path.split(/[/\\]/)
  return parts[parts.length - 1] || path
}

/** Text after the last "." of the whole path, as written; empty without a dot. */
export function writtenExtensionOf(path: string): string {
  const dot = path.lastIndexOf('.')
  return dot < 0 ? '' : path.slice(dot + 1)
}

/** Lower-case text after the last "." of the whole path; empty without a dot. */
export function extensionOf(path: string): string {
  return writtenExtensionOf(path).toLowerCase()
}

export function createImageItem(path: string): ImageItem {
  return {
    path,
    name: fileNameOf(path),
    mime: null,
    bitmap: null,
    src: null,
    thumbnailSrc: null,
    loadError: null,
    fitMode: 'actual',
    zoom: null,
    rotation: 0,
    flipX: false,
  }
}

/** Closes the decoded bitmap and revokes the object URL of an item's full image. */
export function releaseFullImage(item: ImageItem): void {
  closeBitmap(item.bitmap)
  item.bitmap = null
  revokeObjectUrl(item.src)
  item.src = null
}

/** The fields a surviving item carries over a soft refresh. */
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

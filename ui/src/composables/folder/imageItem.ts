import formatList from '../../../../config/formats.json'

export type FitMode = 'actual' | 'window'

/** One listed image; changed only through the operations of ../imageList. */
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

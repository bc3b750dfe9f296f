// Placeholder until the folder model lands: the record type only.
export type FitMode = 'actual' | 'window'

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

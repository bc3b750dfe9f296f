import type { FitMode } from '../composables/folder/imageItem'

export interface Size {
  width: number
  height: number
}

/** The size an image covers once turned by rotation degrees. */
export function rotatedSize(size: Size, rotation: number): Size {
  return rotation === 90 || rotation === 270 ? { width: size.height, height: size.width } : size
}

/** The zoom at which an image fills the stage; null when either side is unknown or zero. */
export function fitZoom(size: Size | null, rotation: number, stage: Size): number | null {
  if (!size || !stage.width || !size.width || !size.height) return null
  const turned = rotatedSize(size, rotation)
  return Math.min(stage.width / turned.width, stage.height / turned.height)
}

/** The first fit of an image: the window when it is larger than the stage either way, else its actual size. */
export function firstFitMode(size: Size, stage: Size): FitMode {
  return size.width > stage.width || size.height > stage.height ? 'window' : 'actual'
}

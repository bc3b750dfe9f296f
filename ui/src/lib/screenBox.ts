// The box, in device pixels, a large photo is asked for: the stage when it is
// fitted (the host reduces a large JPEG, HEIC or RAW file to what that box
// shows, so the copy is drawn at its own size), the photo's size on screen
// when it is zoomed in, and the photo itself once that is more than half of it.
import { rawExtensions } from '../composables/folder/imageItem'

export interface FitRequest {
  fitWidth: number
  fitHeight: number
}

/**
 * The stage in device pixels once it is measured, else the window; null
 * where the page knows neither.
 */
export function fitRequest(stage?: { width: number; height: number } | null): FitRequest | null {
  if (typeof window === 'undefined') return null
  const ratio = window.devicePixelRatio || 1
  const measured = !!stage && stage.width > 0 && stage.height > 0
  const fitWidth = Math.round((measured ? stage.width : window.innerWidth || 0) * ratio)
  const fitHeight = Math.round((measured ? stage.height : window.innerHeight || 0) * ratio)
  return fitWidth > 0 && fitHeight > 0 ? { fitWidth, fitHeight } : null
}

/** The box `asked` covers `box`, give or take a pixel of rounding. */
export function coversBox(asked: FitRequest, box: FitRequest): boolean {
  return asked.fitWidth + 1 >= box.fitWidth && asked.fitHeight + 1 >= box.fitHeight
}

/** Above this share of its side a copy saves too little: the photo itself is asked for. */
export const wholePhotoScale = 0.5

/**
 * What a photo of `size` drawn at `scale` device pixels per photo pixel is
 * asked for: a copy covering that drawing, or null for the photo itself.
 */
export function detailRequest(size: { width: number; height: number }, scale: number): FitRequest | null {
  if (scale > wholePhotoScale) return null
  return { fitWidth: Math.ceil(size.width * scale), fitHeight: Math.ceil(size.height * scale) }
}

// Camera RAW files come as a half-size development reduced for the box;
// Photoshop and TIFF files as their conversion resized for it.
const reducibleExtensions = new Set(['jpg', 'jpeg', 'heic', 'psd', 'tif', 'tiff', ...rawExtensions])

/** Files the host may answer as a reduced copy. */
export function isReducibleExtension(ext: string): boolean {
  return reducibleExtensions.has(ext.toLowerCase())
}

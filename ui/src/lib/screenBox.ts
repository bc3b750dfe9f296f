// The box, in device pixels, that a photo is fitted into at most: the whole
// screen. A large JPEG is asked for at that size (the host reduces it with
// the JPEG decoder's own scaling), and its full pixels only when the view
// needs more than the reduced copy holds.

export interface ScreenRequest {
  screenWidth: number
  screenHeight: number
}

/** The screen in device pixels; null where the page knows no screen size. */
export function screenRequest(): ScreenRequest | null {
  if (typeof window === 'undefined' || !window.screen) return null
  const ratio = window.devicePixelRatio || 1
  const screenWidth = Math.round((window.screen.width || 0) * ratio)
  const screenHeight = Math.round((window.screen.height || 0) * ratio)
  return screenWidth > 0 && screenHeight > 0 ? { screenWidth, screenHeight } : null
}

import { rawExtensions } from '../composables/folder/imageItem'

// Camera RAW files come as a half-size development reduced for the screen.
const reducibleExtensions = new Set(['jpg', 'jpeg', 'heic', ...rawExtensions])

/** Files the host may answer as a reduced copy for the screen. */
export function isReducibleExtension(ext: string): boolean {
  return reducibleExtensions.has(ext.toLowerCase())
}

// Pixel frames: a screen copy the host hands over decoded, as RGBA rows
// (upright, opaque) followed by a 16-byte trailer of the width, the height
// (both little-endian) and the mark "PLFRAME1". A frame becomes a bitmap in
// one copy, with no decoder and no load through the page's thread.

const trailerBytes = 16
const mark = [0x50, 0x4c, 0x46, 0x52, 0x41, 0x4d, 0x45, 0x31] // "PLFRAME1"

/** The decode type the page's decoders give a frame. */
export const pixelFrameType = 'application/x-pelura-pixel-frame'

/** The size of the picture `bytes` hold when they are a whole pixel frame; null otherwise. */
export function pixelFrameSize(bytes: ArrayBuffer): { width: number; height: number } | null {
  if (bytes.byteLength < trailerBytes) return null
  const trailer = new DataView(bytes, bytes.byteLength - trailerBytes, trailerBytes)
  for (let i = 0; i < mark.length; i++) if (trailer.getUint8(8 + i) !== mark[i]) return null
  const width = trailer.getUint32(0, true)
  const height = trailer.getUint32(4, true)
  if (width === 0 || height === 0 || width * height * 4 !== bytes.byteLength - trailerBytes) return null
  return { width, height }
}

export function isPixelFrame(bytes: ArrayBuffer): boolean {
  return pixelFrameSize(bytes) !== null
}

/** The frame's pixels as image data, over the frame's own buffer. */
export function pixelFrameImageData(bytes: ArrayBuffer): ImageData {
  const size = pixelFrameSize(bytes)
  if (!size) throw new Error('Not a pixel frame')
  // A view from the buffer's start: one at an offset costs the engine a second copy.
  return new ImageData(new Uint8ClampedArray(bytes, 0, size.width * size.height * 4), size.width, size.height)
}

/** A bitmap of the frame's pixels; the frame stays readable. */
export function pixelFrameBitmap(bytes: ArrayBuffer): Promise<ImageBitmap> {
  return createImageBitmap(pixelFrameImageData(bytes))
}

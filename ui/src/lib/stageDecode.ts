// What the stage needs beyond the engine's own decoder: a WebP's EXIF
// orientation, which the engine draws WebP without, and a display conversion
// by the host for bytes the engine refuses.
import { decodeImageBytes } from '../bridge/host'
import { undecodableImageMessage } from '../i18n/hostTexts'
import { closeBitmap } from './bitmapLevels'
import { extensionOf } from './format'
import { isPixelFrame } from './pixelFrame'
import { DecodeAborted } from './workerDecode'

export type BitmapDecoder = (bytes: ArrayBuffer, type: string) => Promise<ImageBitmap>

// Formats the host hands over as the file's own bytes and can also read
// itself; the others already come converted.
const hostReadableRasters = new Set(['jpg', 'jpeg', 'png', 'bmp', 'ico', 'gif', 'webp'])

const fourcc = (view: DataView, at: number) =>
  String.fromCharCode(view.getUint8(at), view.getUint8(at + 1), view.getUint8(at + 2), view.getUint8(at + 3))

/** The orientation (1 to 8) in a TIFF stream's first IFD; 1 when it has none. */
function tiffOrientation(view: DataView, start: number, end: number): number {
  if (end - start < 8) return 1
  const order = fourcc(view, start).slice(0, 2)
  if (order !== 'II' && order !== 'MM') return 1
  const little = order === 'II'
  const u16 = (at: number) => view.getUint16(at, little)
  const u32 = (at: number) => view.getUint32(at, little)
  if (u16(start + 2) !== 42) return 1
  const ifd = start + u32(start + 4)
  if (ifd + 2 > end) return 1
  const count = u16(ifd)
  for (let i = 0; i < count; i++) {
    const entry = ifd + 2 + i * 12
    if (entry + 12 > end) break
    if (u16(entry) !== 0x0112) continue
    const value = u16(entry + 2) === 3 ? u16(entry + 8) : u32(entry + 8)
    return value >= 1 && value <= 8 ? value : 1
  }
  return 1
}

/**
 * The EXIF orientation of a still WebP (1 to 8); 1 for a WebP without one,
 * an animation, or bytes that are no WebP.
 */
export function webpOrientation(bytes: ArrayBuffer | Uint8Array): number {
  const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes)
  const view = new DataView(data.buffer, data.byteOffset, data.byteLength)
  if (data.byteLength < 20 || fourcc(view, 0) !== 'RIFF' || fourcc(view, 8) !== 'WEBP') return 1
  const end = Math.min(data.byteLength, 8 + view.getUint32(4, true))
  let at = 12
  while (at + 8 <= end) {
    const id = fourcc(view, at)
    const size = view.getUint32(at + 4, true)
    const body = at + 8
    if (id === 'ANIM') return 1
    if (id === 'EXIF') {
      const stop = Math.min(end, body + size)
      // Some writers keep the JPEG APP1 marker's "Exif\0\0" in front.
      const start = stop - body >= 6 && fourcc(view, body) === 'Exif' ? body + 6 : body
      return tiffOrientation(view, start, stop)
    }
    at = body + size + (size % 2)
  }
  return 1
}

/**
 * Whether JPEG bytes reach their end-of-image marker. The engine decodes a
 * cut-off JPEG without complaint but draws none of its rows.
 */
export function jpegIsComplete(bytes: ArrayBuffer | Uint8Array): boolean {
  const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes)
  if (data.length < 4 || data[0] !== 0xff || data[1] !== 0xd8) return true
  let at = 2
  while (at + 1 < data.length) {
    // An odd layout is left to the engine.
    if (data[at] !== 0xff) return true
    const marker = data[at + 1] as number
    if (marker === 0xff) {
      at += 1
      continue
    }
    if (marker === 0xd9) return true
    if (marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
      at += 2
      continue
    }
    if (at + 3 >= data.length) return false
    const length = ((data[at + 2] as number) << 8) | (data[at + 3] as number)
    at += 2 + length
    if (marker !== 0xda) continue
    // Entropy-coded data: the next marker is an FF not followed by a stuffed
    // zero or a restart marker.
    for (;;) {
      at = data.indexOf(0xff, at)
      if (at < 0 || at + 1 >= data.length) return false
      const next = data[at + 1] as number
      if (next === 0x00 || (next >= 0xd0 && next <= 0xd7) || next === 0xff) at += 1
      else break
    }
  }
  return false
}

/** Bytes the stage draws as a bitmap although their type goes to an image element. */
export function turnsOnPage(bytes: ArrayBuffer, mime: string): boolean {
  return mime === 'image/webp' && webpOrientation(bytes) !== 1
}

/** A new bitmap of `bitmap` shown as EXIF orientation `orientation` says; closes the old one. */
export async function orientBitmap(bitmap: ImageBitmap, orientation: number): Promise<ImageBitmap> {
  if (orientation < 2 || orientation > 8) return bitmap
  const { width: w, height: h } = bitmap
  const swapped = orientation >= 5
  const width = swapped ? h : w
  const height = swapped ? w : h
  const canvas: OffscreenCanvas | HTMLCanvasElement =
    typeof OffscreenCanvas !== 'undefined' ? new OffscreenCanvas(width, height) : document.createElement('canvas')
  canvas.width = width
  canvas.height = height
  const ctx = canvas.getContext('2d') as CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D | null
  if (!ctx) throw new Error('No 2D context to turn the image')
  const transforms: Record<number, [number, number, number, number, number, number]> = {
    2: [-1, 0, 0, 1, w, 0],
    3: [-1, 0, 0, -1, w, h],
    4: [1, 0, 0, -1, 0, h],
    5: [0, 1, 1, 0, 0, 0],
    6: [0, 1, -1, 0, h, 0],
    7: [0, -1, -1, 0, h, w],
    8: [0, -1, 1, 0, 0, w],
  }
  ctx.setTransform(...(transforms[orientation] as [number, number, number, number, number, number]))
  ctx.drawImage(bitmap, 0, 0)
  const turned = await createImageBitmap(canvas)
  closeBitmap(bitmap)
  return turned
}

/**
 * Decodes a file's bytes for the stage. When the engine refuses the bytes of
 * a format the host can read, the host is asked once for a PNG of the file;
 * when that fails too, its error (or the page's own text) is the failure.
 * The decoder may take the bytes, so they are read before it runs.
 */
export async function decodeForStage(path: string, bytes: ArrayBuffer, mime: string, decode: BitmapDecoder): Promise<ImageBitmap> {
  const orientation = mime === 'image/webp' ? webpOrientation(bytes) : 1
  let bitmap: ImageBitmap
  try {
    if (mime === 'image/jpeg' && !isPixelFrame(bytes) && !jpegIsComplete(bytes)) throw new Error('The JPEG ends early')
    bitmap = await decode(bytes, mime)
  } catch (refused) {
    if (refused instanceof DecodeAborted) throw refused
    // The engine's own words ("Cannot decode ...") are English only.
    if (!hostReadableRasters.has(extensionOf(path))) throw new Error(undecodableImageMessage())
    // The host's conversion is already turned upright.
    const png = await decodeImageBytes(path, { convert: true })
    if (!png || png.byteLength === 0) throw new Error(undecodableImageMessage())
    try {
      return await decode(png, 'image/png')
    } catch {
      throw new Error(undecodableImageMessage())
    }
  }
  return orientBitmap(bitmap, orientation)
}

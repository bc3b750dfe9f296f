import { fileTypeFromBuffer } from 'file-type/core'
import { isPixelFrame } from './pixelFrame'

const SVG_MIME = 'image/svg+xml'
const TEXT_SNIFF_BYTES = 512

/** The MIME type of image bytes, from their magic numbers, with SVG found by its text. */
export async function detectMimeType(bytes: ArrayBuffer | Uint8Array): Promise<string> {
  // A pixel frame holds a JPEG's or a PNG's pixels and is shown as a JPEG
  // copy would be; its first bytes are pixels, which may look like anything.
  if (bytes instanceof ArrayBuffer && isPixelFrame(bytes)) return 'image/jpeg'
  const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes)
  let found: { mime: string } | undefined
  try {
    found = await fileTypeFromBuffer(view)
  } catch {
    found = undefined
  }
  if (found) return found.mime === 'application/xml' ? SVG_MIME : found.mime
  const head = new TextDecoder('utf-8', { fatal: false }).decode(view.subarray(0, TEXT_SNIFF_BYTES))
  if (head.includes('<svg') || head.includes('<?xml')) return SVG_MIME
  return 'application/octet-stream'
}

/** Types the stage shows in an image element rather than on the canvas. */
export function isImgElementMime(mime: string | null | undefined): boolean {
  return mime === SVG_MIME || mime === 'image/webp' || mime === 'image/gif'
}

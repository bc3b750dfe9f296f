import { isPixelFrame } from './pixelFrame'

const SVG_MIME = 'image/svg+xml'
const TEXT_SNIFF_BYTES = 512

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]

function startsWith(view: Uint8Array, at: number, expected: ArrayLike<number>): boolean {
  if (view.length < at + expected.length) return false
  for (let i = 0; i < expected.length; i++) if (view[at + i] !== expected[i]) return false
  return true
}

const ascii = (text: string) => Array.from(text, (c) => c.charCodeAt(0))

/**
 * A PNG is animated when an acTL chunk comes before its first IDAT, as the
 * full sniffer reads it; null for anything less plain (no 13-byte IHDR
 * first, a chunk length past 2^31, the data ending between two chunks,
 * many chunks), which the full sniffer then names.
 */
function pngIsAnimated(view: Uint8Array): boolean | null {
  const data = new DataView(view.buffer, view.byteOffset, view.byteLength)
  if (view.length < 16 || data.getUint32(8) !== 13 || !startsWith(view, 12, ascii('IHDR'))) return null
  let at = 8
  for (let chunk = 0; chunk < 64 && at + 8 <= view.length; chunk++) {
    const length = data.getUint32(at)
    if (length > 0x7fffffff) return null
    if (startsWith(view, at + 4, ascii('acTL'))) return true
    if (startsWith(view, at + 4, ascii('IDAT'))) return false
    // A chunk cut off by the end of the data still makes a PNG.
    if (at + 12 + length > view.length) return false
    at += 12 + length
  }
  return null
}

/**
 * JPEG, PNG, GIF, WebP and markup, by their first bytes, as the full
 * sniffer names them: null where it names nothing (markup other than an
 * XML declaration), undefined where only it can tell.
 */
function commonImageType(view: Uint8Array): { mime: string } | null | undefined {
  const markup = startsWith(view, 0, [0xef, 0xbb, 0xbf]) ? 3 : 0
  if (startsWith(view, markup, ascii('<?xml '))) return { mime: 'application/xml' }
  if (startsWith(view, markup, ascii('<'))) return null
  if (startsWith(view, 0, [0xff, 0xd8, 0xff])) return { mime: 'image/jpeg' }
  if (startsWith(view, 0, PNG_SIGNATURE)) {
    const animated = pngIsAnimated(view)
    return animated === null ? undefined : { mime: animated ? 'image/apng' : 'image/png' }
  }
  if (startsWith(view, 0, ascii('GIF8'))) return { mime: 'image/gif' }
  if (startsWith(view, 0, ascii('RIFF')) && startsWith(view, 8, ascii('WEBP'))) return { mime: 'image/webp' }
  return undefined
}

/** The MIME type of image bytes, from their magic numbers, with SVG found by its text. */
export async function detectMimeType(bytes: ArrayBuffer | Uint8Array): Promise<string> {
  // A pixel frame holds a JPEG's or a PNG's pixels and is shown as a JPEG
  // copy would be; its first bytes are pixels, which may look like anything.
  if (bytes instanceof ArrayBuffer && isPixelFrame(bytes)) return 'image/jpeg'
  const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes)
  let found: { mime: string } | null | undefined = commonImageType(view)
  if (found === undefined) {
    try {
      // The full sniffer is a sixth of the page's script: loaded when a file needs it.
      const { fileTypeFromBuffer } = await import('file-type/core')
      found = await fileTypeFromBuffer(view)
    } catch {
      found = undefined
    }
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

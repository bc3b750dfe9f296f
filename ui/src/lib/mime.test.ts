import { describe, expect, it } from 'vitest'
import { fileTypeFromBuffer } from 'file-type/core'
import { detectMimeType, isImgElementMime } from './mime'

const bytes = (...values: number[]) => new Uint8Array(values)
const text = (s: string) => new TextEncoder().encode(s)

describe('detectMimeType', () => {
  it.each([
    ['png', bytes(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0x0d, 0x49, 0x48, 0x44, 0x52), 'image/png'],
    ['jpeg', bytes(0xff, 0xd8, 0xff, 0xe0, 0, 0x10, 0x4a, 0x46, 0x49, 0x46, 0), 'image/jpeg'],
    ['gif', text('GIF89a\x01\x00\x01\x00\x00\x00\x00'), 'image/gif'],
    ['webp', text('RIFF\x1a\x00\x00\x00WEBPVP8 '), 'image/webp'],
    ['bmp', bytes(0x42, 0x4d, 0x3a, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 0x28, 0, 0, 0), 'image/bmp'],
    ['xml declaration', text('<?xml version="1.0" encoding="UTF-8"?>\n<svg xmlns="http://www.w3.org/2000/svg"/>'), 'image/svg+xml'],
    ['svg without declaration', text('<!-- drawn by hand -->\n<svg width="4" height="4"></svg>'), 'image/svg+xml'],
    ['svg tag in capitals', text('<!-- x -->\n<SVG width="4"></SVG>'), 'application/octet-stream'],
    ['svg tag past the first 512 bytes', text(' '.repeat(600) + '<svg/>'), 'application/octet-stream'],
    ['unknown bytes', bytes(1, 2, 3, 4, 5, 6, 7, 8), 'application/octet-stream'],
  ])('%s', async (_name, input, expected) => {
    expect(await detectMimeType(input)).toBe(expected)
    expect(await detectMimeType(input.slice().buffer)).toBe(expected)
  })
})

function chunk(type: string, length: number, dataBytes = length): number[] {
  return [length >>> 24, (length >>> 16) & 0xff, (length >>> 8) & 0xff, length & 0xff, ...text(type), ...new Array(dataBytes + 4).fill(0)]
}
const signature = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]
const ihdr = chunk('IHDR', 13)

/** What the full sniffer answers, and for text without its answer, the look for SVG markup. */
async function withTheFullSniffer(input: Uint8Array): Promise<string> {
  const found = await fileTypeFromBuffer(input.slice())
  if (found) return found.mime === 'application/xml' ? 'image/svg+xml' : found.mime
  const head = new TextDecoder().decode(input.subarray(0, 512))
  return head.includes('<svg') || head.includes('<?xml') ? 'image/svg+xml' : 'application/octet-stream'
}

describe('the quick sniff of common images', () => {
  // Each named as the full sniffer names it, plain or not.
  it.each([
    ['a still PNG', [...signature, ...ihdr, ...chunk('gAMA', 4), ...chunk('IDAT', 2)]],
    ['an animated PNG', [...signature, ...ihdr, ...chunk('acTL', 8), ...chunk('IDAT', 2)]],
    ['a PNG whose acTL follows its IDAT', [...signature, ...ihdr, ...chunk('IDAT', 2), ...chunk('acTL', 8)]],
    ['a PNG cut before its IDAT', [...signature, ...ihdr, ...chunk('tEXt', 40, 3)]],
    ['a PNG ending between two chunks', [...signature, ...ihdr, ...chunk('tEXt', 4)]],
    ['a PNG header alone', [...signature, 0, 0, 0, 13, ...text('IHDR')]],
    ['a PNG whose first chunk is not IHDR', [...signature, ...chunk('gAMA', 4), ...ihdr, ...chunk('IDAT', 2)]],
    ['a PNG with a short IHDR', [...signature, ...chunk('IHDR', 12), ...chunk('IDAT', 2)]],
    ['a PNG with a chunk length past 2^31', [...signature, ...ihdr, 0x80, 0, 0, 0, ...text('tEXt'), 0, 0]],
    ['a JPEG', [0xff, 0xd8, 0xff, 0xdb, 0, 0x43]],
    ['a GIF', [...text('GIF87a'), 1, 0, 1, 0]],
    ['a WebP', [...text('RIFF'), 0x1a, 0, 0, 0, ...text('WEBPVP8L')]],
    ['a RIFF that is not WebP', [...text('RIFF'), 0x1a, 0, 0, 0, ...text('WAVEfmt ')]],
    ['an XML declaration', text('<?xml version="1.0"?><svg/>')],
    ['an XML declaration after a byte-order mark', [0xef, 0xbb, 0xbf, ...text('<?xml version="1.0"?><svg/>')]],
    ['markup without a declaration', text('<svg xmlns="http://www.w3.org/2000/svg"/>')],
    ['markup after a byte-order mark', [0xef, 0xbb, 0xbf, ...text('<!-- x --><svg/>')]],
    ['an icon', [0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 0x68, 4, 0, 0, 0x16, 0, 0, 0]],
  ])('%s', async (_name, values) => {
    const input = new Uint8Array(values)
    expect(await detectMimeType(input)).toBe(await withTheFullSniffer(input))
  })
})

describe('isImgElementMime', () => {
  it.each([
    ['image/svg+xml', true],
    ['image/webp', true],
    ['image/gif', true],
    ['image/png', false],
    ['image/jpeg', false],
    ['application/octet-stream', false],
    [null, false],
  ])('%s -> %s', (mime, expected) => {
    expect(isImgElementMime(mime)).toBe(expected)
  })
})

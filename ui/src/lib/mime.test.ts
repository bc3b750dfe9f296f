import { describe, expect, it } from 'vitest'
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

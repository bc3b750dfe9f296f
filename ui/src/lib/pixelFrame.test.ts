import { describe, expect, it } from 'vitest'
import { detectMimeType } from './mime'
import { pixelFrameSize } from './pixelFrame'
import { decodeForStage } from './stageDecode'
import { fakeBitmap } from '../testing/fakeBitmap'
import { pixelFrame } from '../testing/pixelFrame'

// A start of image and a scan with no end.
const jpegStart = [0xff, 0xd8, 0xff, 0xda, 0x00, 0x02]
const pngStart = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]

describe('pixel frames', () => {
  it.each([
    ['a whole frame', pixelFrame(6, 4), { width: 6, height: 4 }],
    ['a frame missing a pixel', pixelFrame(6, 4).slice(4), null],
    [
      'another mark',
      (() => {
        const b = pixelFrame(6, 4)
        new Uint8Array(b)[b.byteLength - 1] = 0x32
        return b
      })(),
      null,
    ],
    ['a frame without pixels', pixelFrame(0, 4), null],
    ['bytes shorter than the trailer', new ArrayBuffer(8), null],
  ])('reads the size of %s', (_what, bytes, size) => {
    expect(pixelFrameSize(bytes)).toEqual(size)
  })

  it.each([
    ['a JPEG', jpegStart],
    ['a PNG', pngStart],
  ])('is shown as a JPEG copy even when its first pixels read as %s', async (_what, head) => {
    expect(await detectMimeType(pixelFrame(8, 8, head))).toBe('image/jpeg')
  })

  it('is never taken for a cut-off JPEG', async () => {
    const bitmap = fakeBitmap(8, 8)
    const frame = pixelFrame(8, 8, jpegStart)
    await expect(decodeForStage('/a/photo.jpg', frame, 'image/jpeg', async () => bitmap)).resolves.toBe(bitmap)
  })
})

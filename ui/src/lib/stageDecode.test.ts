import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { computed, reactive, ref, type Ref } from 'vue'
import { mount } from '@vue/test-utils'
import I18NextVue from 'i18next-vue'
import { installFakeBridge, type FakeBridge } from '../bridge/testing'
import { createImageItem, type ImageItem } from '../composables/folder/imageItem'
import { useFullImageCache } from '../composables/useFullImageCache'
import ViewerStage from '../components/ViewerStage.vue'
import { i18n, initLocalization } from '../i18n'
import { fakeBitmap } from '../testing/fakeBitmap'
import { jpegIsComplete, turnsOnPage, webpOrientation } from './stageDecode'

await initLocalization('en')

const JPEG = new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 0, 0x10, 0x4a, 0x46, 0x49, 0x46, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0])
const PNG = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0x0d, 0x49, 0x48, 0x44, 0x52])

function chunk(id: string, payload: Uint8Array): Uint8Array {
  const out = new Uint8Array(8 + payload.length + (payload.length % 2))
  const view = new DataView(out.buffer)
  for (let i = 0; i < 4; i++) out[i] = id.charCodeAt(i)
  view.setUint32(4, payload.length, true)
  out.set(payload, 8)
  return out
}

function concat(...parts: Uint8Array[]): Uint8Array {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0))
  let at = 0
  for (const p of parts) {
    out.set(p, at)
    at += p.length
  }
  return out
}

const ascii = (text: string) => new Uint8Array([...text].map((c) => c.charCodeAt(0)))

/** A TIFF stream with one orientation tag in its first IFD, in either byte order. */
function tiff(orientation: number, little = true): Uint8Array {
  const out = new Uint8Array(26)
  const v = new DataView(out.buffer)
  out.set(ascii(little ? 'II' : 'MM'))
  v.setUint16(2, 42, little)
  v.setUint32(4, 8, little)
  v.setUint16(8, 1, little)
  v.setUint16(10, 0x0112, little)
  v.setUint16(12, 3, little)
  v.setUint32(14, 1, little)
  v.setUint16(18, orientation, little)
  return out
}

/** A WebP in the extended layout: VP8X, extra chunks in order, a picture chunk. */
function webp(...chunks: Uint8Array[]): Uint8Array {
  const body = concat(ascii('WEBP'), chunk('VP8X', new Uint8Array(10)), chunk('VP8L', new Uint8Array(5)), ...chunks)
  const head = new Uint8Array(8)
  head.set(ascii('RIFF'))
  new DataView(head.buffer).setUint32(4, body.length, true)
  return concat(head, body)
}

describe('webpOrientation', () => {
  it.each([
    ['a phone WebP turned 90 degrees', webp(chunk('EXIF', tiff(6))), 6],
    ['big-endian EXIF', webp(chunk('EXIF', tiff(8, false))), 8],
    ['EXIF behind an "Exif\\0\\0" marker', webp(chunk('EXIF', concat(ascii('Exif\0\0'), tiff(3)))), 3],
    ['EXIF after an ICC profile with an odd length', webp(chunk('ICCP', new Uint8Array(7)), chunk('EXIF', tiff(5))), 5],
    ['an upright picture', webp(chunk('EXIF', tiff(1))), 1],
    ['no EXIF', webp(), 1],
    ['an orientation outside 1 to 8', webp(chunk('EXIF', tiff(9))), 1],
    ['an animation', webp(chunk('ANIM', new Uint8Array(6)), chunk('EXIF', tiff(6))), 1],
    ['a truncated EXIF chunk', webp(chunk('EXIF', tiff(6))).slice(0, -10), 1],
    ['a JPEG', JPEG, 1],
    ['nothing', new Uint8Array(0), 1],
  ])('%s gives %i', (_name, bytes, expected) => {
    expect(webpOrientation(bytes)).toBe(expected)
  })

  it('sends only turned WebPs to the canvas', () => {
    expect(turnsOnPage(webp(chunk('EXIF', tiff(6))).slice().buffer, 'image/webp')).toBe(true)
    expect(turnsOnPage(webp().slice().buffer, 'image/webp')).toBe(false)
    expect(turnsOnPage(JPEG.slice().buffer, 'image/jpeg')).toBe(false)
  })
})

describe('jpegIsComplete', () => {
  const segment = (marker: number, body: number[]) => [0xff, marker, (body.length + 2) >> 8, (body.length + 2) & 0xff, ...body]
  // An EXIF block whose embedded thumbnail has its own end marker.
  const exif = segment(0xe1, [0x45, 0x78, 0x69, 0x66, 0, 0, 0xff, 0xd8, 0xff, 0xd9])
  const scan = [...segment(0xda, [1, 1, 0, 0, 63, 0]), 0x12, 0xff, 0x00, 0x34, 0xff, 0xd0, 0x56]
  const jpeg = (...parts: number[][]) => new Uint8Array([0xff, 0xd8, ...parts.flat()])
  it.each([
    ['a whole baseline JPEG', jpeg(exif, segment(0xdb, [0, 1, 2]), scan, [0xff, 0xd9]), true],
    ['a progressive JPEG of two scans', jpeg(scan, segment(0xc4, [0, 1]), scan, [0xff, 0xd9]), true],
    ['bytes after the end marker', jpeg(scan, [0xff, 0xd9, 1, 2, 3]), true],
    ['a file cut in its scan, its thumbnail whole', jpeg(exif, scan), false],
    ['a file cut inside a segment', jpeg(exif, segment(0xdb, [0, 1, 2, 3, 4])).slice(0, 20), false],
    ['not a JPEG', new Uint8Array([0x89, 0x50, 0x4e, 0x47]), true],
  ])('%s: %s', (_name, bytes, expected) => {
    expect(jpegIsComplete(bytes)).toBe(expected)
  })
})

describe('decode fall-back through the host', () => {
  let bridge: FakeBridge
  beforeEach(() => {
    bridge = installFakeBridge()
    vi.spyOn(URL, 'createObjectURL').mockImplementation(() => 'blob:1')
  })
  afterEach(() => {
    bridge.restore()
    vi.restoreAllMocks()
  })

  const flush = async () => {
    for (let i = 0; i < 8; i++) await new Promise((r) => setTimeout(r, 0))
  }

  // The engine refuses JPEG bytes (a truncated file, say) and reads PNG.
  const engine = async (blob: Blob) => {
    if (new Uint8Array(await blob.arrayBuffer())[0] === 0x89) return fakeBitmap(40, 30)
    throw new Error('Cannot decode the data in the argument to createImageBitmap')
  }

  async function load(path: string) {
    const items = ref([reactive(createImageItem(path)) as ImageItem]) as Ref<ImageItem[]>
    const index = ref(0)
    const current = computed(() => items.value[0] ?? null)
    const cache = useFullImageCache(items, index, current, {
      containerDimensions: ref({ width: 1000, height: 800 }),
      decodeBitmap: engine,
    })
    cache.requestVersion.value += 1
    cache.loadFullImage()
    await flush()
    return items.value[0] as ImageItem
  }

  const decodeCalls = () => bridge.calls.filter((c) => c.cmd === 'decode_image_bytes').map((c) => c.args)

  it('asks the host once for a conversion of bytes the engine refuses, and shows it', async () => {
    bridge.on('decode_image_bytes', (args) => (args.convert ? PNG.slice().buffer : JPEG.slice().buffer))
    const item = await load('/p/cut.jpg')
    // A JPEG is first asked for at the stage's size; the conversion is of the whole file.
    const screen = { fitWidth: 1000, fitHeight: 800 }
    expect(decodeCalls()).toEqual([
      { path: '/p/cut.jpg', ...screen },
      { path: '/p/cut.jpg', convert: true },
    ])
    expect(item).toMatchObject({ mime: 'image/jpeg', width: 40, height: 30, loadError: null })
    expect(item.bitmap).not.toBeNull()
  })

  it('fails the image with the translated host text when the conversion fails too', async () => {
    bridge.on('decode_image_bytes', (args) => {
      if (args.convert) throw 'JPEG 读取失败: Premature end of JPEG file'
      return JPEG.slice().buffer
    })
    const item = await load('/p/cut.jpg')
    expect(decodeCalls()).toHaveLength(2)
    expect(item.bitmap).toBeNull()
    const stage = mount(ViewerStage, {
      global: { plugins: [[I18NextVue, { i18next: i18n }]] as never },
      props: { currentImage: item },
    })
    const text = stage.get('[data-testid="stage-error"]').text()
    expect(text).toBe('Could not read the JPEG file: Premature end of JPEG file')
    expect(text).not.toMatch(/Cannot decode/)
  })

  it("fails with the page's own text when the host's PNG can't be drawn either", async () => {
    bridge.on('decode_image_bytes', () => JPEG.slice().buffer)
    const item = await load('/p/odd.bmp')
    expect(decodeCalls()).toHaveLength(2)
    expect(item.loadError).toBe('This image could not be decoded')
  })

  it("does not ask again for formats the host already converted, and says so in the page's words", async () => {
    bridge.on('decode_image_bytes', () => JPEG.slice().buffer)
    const item = await load('/p/shot.nef')
    // The embedded preview is asked for beside the development; neither is a conversion request.
    const screen = { fitWidth: 1000, fitHeight: 800 }
    expect(decodeCalls().filter((args) => !args.preview)).toEqual([{ path: '/p/shot.nef', ...screen }])
    expect(decodeCalls().some((args) => args.convert)).toBe(false)
    expect(item.loadError).toBe('This image could not be decoded')
  })
})

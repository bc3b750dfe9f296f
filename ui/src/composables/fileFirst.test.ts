// Opening a file: the photo is shown from its own bytes before its folder's
// listing answers, and the listing takes the same item in.
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { ref, type Ref } from 'vue'
import { installFakeBridge, type FakeBridge } from '../bridge/testing'
import { initLocalization } from '../i18n'
import { clearFileMetadataCache } from './folder/fileSorter'
import type { ImageItem } from './folder/imageItem'
import { fakeBitmap } from '../testing/fakeBitmap'
import { useFolderModel } from './useFolderModel'
import { createImageList } from './imageList'
import { useViewer } from './useViewer'
import { deferred, stageElement } from '../testing/helpers'

await initLocalization('en')

const JPEG = new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 0, 0x10, 0x4a, 0x46, 0x49, 0x46, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 0xff, 0xd9])

let bridge: FakeBridge
beforeEach(() => {
  clearFileMetadataCache()
  bridge = installFakeBridge()
  bridge.on('plugin:path|dirname', ({ path }) => String(path).replace(/\/[^/]*$/, ''))
  bridge.on('add_recent_item', () => null)
  bridge.on('path_is_directory', () => false)
  bridge.on('read_file_metadata', () => {
    throw 'no metadata here'
  })
  bridge.on('decode_image_bytes', () => JPEG.slice().buffer)
})
afterEach(() => bridge.restore())

const flush = async () => {
  for (let i = 0; i < 10; i++) await new Promise((r) => setTimeout(r, 0))
}
const frame = () => new Promise((r) => requestAnimationFrame(r))
const calls = (name: string) => bridge.calls.filter((c) => c.cmd === name).map((c) => c.args)

/** A window's folder model and viewer over a canvas that records what it draws. */
function setup() {
  const imageItems = ref<ImageItem[]>([]) as Ref<ImageItem[]>
  const currentIndex = ref(0)
  const model = useFolderModel(createImageList(imageItems), currentIndex, { recursiveSubdirectories: ref(true) })
  const bitmaps: ImageBitmap[] = []
  const viewer = useViewer(imageItems, currentIndex, {
    decodeBitmap: async () => {
      const bitmap = fakeBitmap(2000, 1000)
      bitmaps.push(bitmap)
      return bitmap
    },
  })
  const drawn: unknown[] = []
  const canvas = document.createElement('canvas')
  const ctx = new Proxy({}, { get: (_t, name) => (name === 'drawImage' ? (b: unknown) => drawn.push(b) : () => null), set: () => true })
  canvas.getContext = (() => ctx) as never
  viewer.setImageStageRef(stageElement(1000, 800))
  viewer.setCanvasRef(canvas)
  const current = () => imageItems.value[currentIndex.value]
  return { imageItems, currentIndex, model, viewer, drawn, bitmaps, current }
}

describe('opening a file', () => {
  it('draws the photo before the listing answers, then places the same item in the list', async () => {
    const listing = deferred<string[]>()
    bridge.on('list_image_files', () => listing.promise)
    const { imageItems, model, viewer, drawn, bitmaps, current } = setup()

    const opened = model.openImageFile('/pics/b.jpg')
    await flush()
    await frame()
    expect(calls('list_image_files')).toEqual([{ directory: '/pics', recursive: true }])
    const shown = current()
    expect(shown?.path).toBe('/pics/b.jpg')
    expect(bitmaps).toHaveLength(1)
    expect(shown?.bitmap).toBe(bitmaps[0])
    expect(drawn.at(-1)).toBe(bitmaps[0])
    expect(model.isLoading.value).toBe(false)
    expect(viewer.zoomPercentage.value).toBe('50%')
    // The user zooms while the folder is still being listed.
    viewer.zoomIn(0.25)
    const fits = viewer.fitRuns.value

    listing.resolve(['/pics/c.jpg', '/pics/b.jpg', '/pics/a.jpg'])
    expect(await opened).toBe(true)
    await flush()
    await frame()
    expect(imageItems.value.map((i) => i.name)).toEqual(['a.jpg', 'b.jpg', 'c.jpg'])
    expect(current()).toBe(shown)
    expect(current()?.bitmap).toBe(bitmaps[0])
    expect(bitmaps[0].close).not.toHaveBeenCalled()
    expect(viewer.fitRuns.value).toBe(fits)
    expect(viewer.zoomPercentage.value).toBe('75%')
    expect(calls('decode_image_bytes').filter((a) => a.path === '/pics/b.jpg')).toHaveLength(1)
    expect(drawn.at(-1)).toBe(bitmaps[0])
    expect(model.currentDirectory.value).toBe('/pics')
    expect(calls('add_recent_item')).toEqual([{ path: '/pics/b.jpg', isDirectory: false }])
  })

  it.each([
    ['an unreadable subfolder', 'Permission denied (os error 13)'],
    ['a read error', 'Input/output error (os error 5)'],
  ])('keeps the photo shown when the recursive listing fails on %s, with the error as status', async (_what, error) => {
    const listing = deferred<string[]>()
    bridge.on('list_image_files', () => listing.promise)
    const { imageItems, model, drawn, bitmaps, current } = setup()
    const opened = model.openImageFile('/pics/b.jpg')
    await flush()
    const shown = current()
    expect(shown?.bitmap).toBe(bitmaps[0])

    listing.reject(error)
    expect(await opened).toBe(true)
    await flush()
    await frame()
    expect(imageItems.value).toHaveLength(1)
    expect(current()).toBe(shown)
    expect(shown?.bitmap).toBe(bitmaps[0])
    expect(bitmaps).toHaveLength(1)
    expect(bitmaps[0].close).not.toHaveBeenCalled()
    expect(drawn.at(-1)).toBe(bitmaps[0])
    expect(model.statusMessage.value).toBe(`Failed to load images: ${error}`)
    expect(model.lastLoadError.value).toBe(error)
    expect(model.currentDirectory.value).toBeNull()
    expect(model.isLoading.value).toBe(false)
    expect(calls('add_recent_item')).toEqual([{ path: '/pics/b.jpg', isDirectory: false }])
  })

  it('shows no zoom figure until the photo has a size', async () => {
    const bytes = deferred<ArrayBuffer>()
    bridge.on('decode_image_bytes', () => bytes.promise)
    bridge.on('list_image_files', () => ['/pics/b.jpg'])
    const { model, viewer, current } = setup()
    await model.openImageFile('/pics/b.jpg')
    await flush()
    expect(current()?.path).toBe('/pics/b.jpg')
    expect(viewer.zoomPercentage.value).toBe('')
    bytes.resolve(JPEG.slice().buffer)
    await flush()
    expect(viewer.zoomPercentage.value).toBe('50%')
  })

  it('takes a later open over a listing still under way', async () => {
    const slow = deferred<string[]>()
    bridge.on('list_image_files', ({ directory }) => (directory === '/slow' ? slow.promise : ['/fast/z.jpg']))
    const { imageItems, model, current } = setup()
    const first = model.openImageFile('/slow/a.jpg')
    await flush()
    expect(await model.openImageFile('/fast/z.jpg')).toBe(true)
    slow.resolve(['/slow/a.jpg', '/slow/b.jpg'])
    expect(await first).toBe(false)
    await flush()
    expect(imageItems.value.map((i) => i.path)).toEqual(['/fast/z.jpg'])
    expect(current()?.bitmap).not.toBeNull()
    expect(model.currentDirectory.value).toBe('/fast')
  })
})

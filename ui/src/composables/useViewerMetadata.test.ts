import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { reactive, ref, type Ref } from 'vue'
import { installFakeBridge, type FakeBridge } from '../bridge/testing'
import { fakeBitmap } from '../testing/fakeBitmap'
import { clearFileMetadataCache } from './folder/fileSorter'
import { createImageItem, type ImageItem } from './folder/imageItem'
import { useViewer } from './useViewer'

let bridge: FakeBridge
const flush = async () => {
  for (let i = 0; i < 8; i++) await new Promise((r) => setTimeout(r, 0))
}
const metadataReads = () => bridge.calls.filter((c) => c.cmd === 'read_file_metadata').map((c) => c.args.path)

beforeEach(() => {
  clearFileMetadataCache()
  bridge = installFakeBridge()
  bridge.on('decode_image_bytes', () => new Uint8Array([0x89, 0x50, 0x4e, 0x47]).buffer)
  bridge.on('read_file_metadata', (args) => ({ size: (args.path as string).length, imageWidth: 4, imageHeight: 3 }))
})
afterEach(() => bridge.restore())

describe('the viewer and the metadata of the current image', () => {
  it('reads it for every new current image, panel open or not', async () => {
    const items = ref<ImageItem[]>([]) as Ref<ImageItem[]>
    const currentIndex = ref(0)
    const viewer = useViewer(items, currentIndex, { decodeBitmap: async () => fakeBitmap(4, 3) })
    items.value = ['/p/a.png', '/p/bb.png'].map((p) => reactive(createImageItem(p)) as ImageItem)
    await flush()
    expect(viewer.isInfoOpen.value).toBe(false)
    expect(metadataReads()).toEqual(['/p/a.png'])
    expect(viewer.fileMetadata.value?.size).toBe(8)
    currentIndex.value = 1
    await flush()
    expect(viewer.fileMetadata.value?.size).toBe(9)
    currentIndex.value = 0
    await flush()
    // The second visit is served from the page's cache.
    expect(metadataReads()).toEqual(['/p/a.png', '/p/bb.png'])
    expect(viewer.isMetadataLoading.value).toBe(false)

    viewer.toggleInfoPanel()
    expect(viewer.isInfoOpen.value).toBe(true)
    items.value = []
    await flush()
    expect(viewer.isInfoOpen.value).toBe(false)
    expect(viewer.fileMetadata.value).toBeNull()
  })
})

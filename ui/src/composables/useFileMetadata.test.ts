import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { ref } from 'vue'
import { installFakeBridge, type FakeBridge } from '../bridge/testing'
import { clearFileMetadataCache, fileMetadataCache } from './folder/fileSorter'
import { createImageItem, type ImageItem } from './folder/imageItem'
import type { FileMetadata } from './folder/types'
import { useFileMetadata } from './useFileMetadata'

let bridge: FakeBridge

function record(size: number): FileMetadata {
  return { size, imageWidth: 10, imageHeight: 5 } as FileMetadata
}

/** read_file_metadata answers only when the test resolves (or rejects) its call. */
function deferredMetadata() {
  const pending = new Map<string, { resolve: (v: unknown) => void; reject: (e: unknown) => void }>()
  bridge.on('read_file_metadata', (args) => new Promise((resolve, reject) => void pending.set(args.path as string, { resolve, reject })))
  return pending
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0))

beforeEach(() => {
  bridge = installFakeBridge()
  clearFileMetadataCache()
})
afterEach(() => bridge.restore())

describe('useFileMetadata', () => {
  it('keeps an answer in the page-wide cache and serves the next call from it', async () => {
    bridge.on('read_file_metadata', () => record(42))
    const current = ref<ImageItem | null>(createImageItem('/p/a.jpg'))
    const meta = useFileMetadata(current)
    await meta.loadFileMetadata()
    expect(meta.fileMetadata.value?.size).toBe(42)
    expect(fileMetadataCache.get('/p/a.jpg')?.size).toBe(42)
    await meta.loadFileMetadata()
    expect(bridge.calls.filter((c) => c.cmd === 'read_file_metadata')).toHaveLength(1)
  })

  it('shows the cached image when moving on, and the late answer for the first changes nothing', async () => {
    const pending = deferredMetadata()
    fileMetadataCache.set('/p/b.jpg', record(2))
    const current = ref<ImageItem | null>(createImageItem('/p/a.jpg'))
    const meta = useFileMetadata(current)
    const first = meta.loadFileMetadata()
    expect(meta.isLoading.value).toBe(true)
    current.value = createImageItem('/p/b.jpg')
    await meta.loadFileMetadata()
    expect(meta.fileMetadata.value?.size).toBe(2)
    expect(meta.isLoading.value).toBe(false)
    pending.get('/p/a.jpg')!.resolve(record(1))
    await first
    expect(meta.fileMetadata.value?.size).toBe(2)
    expect(meta.isLoading.value).toBe(false)
    expect(fileMetadataCache.has('/p/a.jpg')).toBe(false)
  })

  it('keeps the previous record while a request runs, and a failure of the latest gives none', async () => {
    const pending = deferredMetadata()
    fileMetadataCache.set('/p/a.jpg', record(1))
    const current = ref<ImageItem | null>(createImageItem('/p/a.jpg'))
    const meta = useFileMetadata(current)
    await meta.loadFileMetadata()
    current.value = createImageItem('/p/broken.jpg')
    const running = meta.loadFileMetadata()
    await flush()
    expect(meta.fileMetadata.value?.size).toBe(1)
    pending.get('/p/broken.jpg')!.reject('读取图像信息失败: no')
    await running
    expect(meta.fileMetadata.value).toBeNull()
    expect(meta.isLoading.value).toBe(false)
  })

  it('a late failure of an older call changes nothing', async () => {
    const pending = deferredMetadata()
    const current = ref<ImageItem | null>(createImageItem('/p/a.jpg'))
    const meta = useFileMetadata(current)
    const first = meta.loadFileMetadata()
    current.value = createImageItem('/p/c.jpg')
    const second = meta.loadFileMetadata()
    pending.get('/p/c.jpg')!.resolve(record(3))
    await second
    pending.get('/p/a.jpg')!.reject('gone')
    await first
    expect(meta.fileMetadata.value?.size).toBe(3)
  })

  it('without a current image has no record and does not load', async () => {
    bridge.on('read_file_metadata', () => record(1))
    const current = ref<ImageItem | null>(null)
    const meta = useFileMetadata(current)
    await meta.loadFileMetadata()
    expect(meta.fileMetadata.value).toBeNull()
    expect(meta.isLoading.value).toBe(false)
    expect(bridge.calls).toEqual([])
  })
})

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { nextTick, reactive, ref, type Ref } from 'vue'
import { installFakeBridge, type FakeBridge } from '../../bridge/testing'
import { createImageItem, type ImageItem } from './imageItem'
import { useThumbnailQueue } from './thumbnailQueue'
import { initLocalization } from '../../i18n'

await initLocalization('en')

// JPEG magic, so the sniffer types the answer.
const jpeg = () => new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 0, 16, 0x4a, 0x46, 0x49, 0x46, 0, 1]).buffer

interface Pending {
  path: string
  maxSize: number
  answer: () => Promise<void>
  fail: (text: string) => Promise<void>
}

let bridge: FakeBridge
let pending: Pending[]
let live: Set<string>
let made: string[]

const settle = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve()
  await new Promise((r) => setTimeout(r, 0))
}

beforeEach(() => {
  bridge = installFakeBridge()
  pending = []
  live = new Set()
  made = []
  bridge.on(
    'decode_thumbnail_cached',
    ({ path, maxSize }) =>
      new Promise((resolve, reject) => {
        pending.push({
          path: String(path),
          maxSize: Number(maxSize),
          answer: async () => {
            resolve(jpeg())
            await settle()
          },
          fail: async (text) => {
            reject(text)
            await settle()
          },
        })
      }),
  )
  let n = 0
  vi.spyOn(URL, 'createObjectURL').mockImplementation(() => {
    const url = `blob:thumb-${++n}`
    live.add(url)
    made.push(url)
    return url
  })
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation((url) => void live.delete(url))
})

afterEach(() => {
  bridge.restore()
  vi.restoreAllMocks()
})

function setup(count = 10) {
  const items = ref(Array.from({ length: count }, (_, i) => reactive(createImageItem(`/p/${i}.jpg`)) as ImageItem)) as Ref<ImageItem[]>
  const status = ref('')
  const byPath = (path: string) => items.value.find((item) => item.path === path) ?? null
  const queue = useThumbnailQueue(items, status, byPath)
  return { items, status, queue }
}

const requested = () => pending.map((p) => `${p.path}@${p.maxSize}`)
const answer = (path: string) => pending.find((p) => p.path === path)!.answer()

describe('useThumbnailQueue', () => {
  it('keeps three decodes in flight and starts the next as one ends', async () => {
    const { queue, items } = setup()
    for (let i = 0; i < 5; i++) queue.loadThumbnail(i, 90)
    expect(requested()).toEqual(['/p/0.jpg@90', '/p/1.jpg@90', '/p/2.jpg@90'])
    await answer('/p/1.jpg')
    expect(items.value[1]!.thumbnailSrc).toMatch(/^blob:/)
    expect(requested()).toEqual(['/p/0.jpg@90', '/p/1.jpg@90', '/p/2.jpg@90', '/p/3.jpg@90'])
  })

  it('raises a waiting request to a larger size and never lowers it', async () => {
    const { queue } = setup()
    for (let i = 0; i < 3; i++) queue.loadThumbnail(i, 90)
    queue.loadThumbnail(3, 90)
    queue.loadThumbnail(3, 200)
    queue.loadThumbnail(3, 90)
    await answer('/p/0.jpg')
    expect(requested().at(-1)).toBe('/p/3.jpg@200')
    expect(requested().filter((r) => r.startsWith('/p/3.jpg'))).toHaveLength(1)
  })

  it('ignores a path being decoded and an item that has its thumbnail', async () => {
    const { queue } = setup()
    queue.loadThumbnail(0, 90)
    queue.loadThumbnail(0, 200)
    expect(requested()).toEqual(['/p/0.jpg@90'])
    await answer('/p/0.jpg')
    queue.loadThumbnail(0, 90)
    expect(requested()).toEqual(['/p/0.jpg@90'])
    queue.loadThumbnail(99)
    expect(requested()).toEqual(['/p/0.jpg@90'])
  })

  it('asks 100 pixels when no size is given', () => {
    const { queue } = setup()
    queue.loadThumbnail(4)
    expect(requested()).toEqual(['/p/4.jpg@100'])
  })

  it('releases rows that leave the range, withdraws their waiting requests, and fetches them again on return', async () => {
    const { queue, items } = setup(30)
    queue.setThumbnailVisibleRange(0, 5)
    for (let i = 0; i <= 5; i++) queue.loadThumbnail(i, 90)
    for (const p of [...pending]) await p.answer()
    await settle()
    for (const p of [...pending]) if (!items.value.find((it) => it.path === p.path)!.thumbnailSrc) await p.answer()
    const urlOf2 = items.value[2]!.thumbnailSrc
    expect(urlOf2).toMatch(/^blob:/)

    queue.setThumbnailVisibleRange(3, 8)
    expect(items.value[2]!.thumbnailSrc).toBeNull()
    expect(live.has(urlOf2!)).toBe(false)
    expect(items.value[3]!.thumbnailSrc).toMatch(/^blob:/)

    const before = pending.length
    queue.setThumbnailVisibleRange(0, 5)
    queue.loadThumbnail(2, 90)
    expect(pending.length).toBe(before + 1)
    expect(pending.at(-1)!.path).toBe('/p/2.jpg')
  })

  it('withdraws the waiting request of a row that left the range', async () => {
    const { queue } = setup(30)
    queue.setThumbnailVisibleRange(0, 5)
    for (let i = 0; i <= 5; i++) queue.loadThumbnail(i, 90)
    queue.setThumbnailVisibleRange(4, 9)
    for (const p of [...pending]) await p.answer()
    await settle()
    expect(requested()).toEqual(['/p/0.jpg@90', '/p/1.jpg@90', '/p/2.jpg@90', '/p/4.jpg@90', '/p/5.jpg@90'])
  })

  it('releases an answer whose row left the range while it was decoding', async () => {
    const { queue, items } = setup(30)
    queue.setThumbnailVisibleRange(0, 5)
    queue.loadThumbnail(1, 90)
    queue.setThumbnailVisibleRange(10, 15)
    await answer('/p/1.jpg')
    expect(items.value[1]!.thumbnailSrc).toBeNull()
    expect(made).toHaveLength(1)
    expect(live.size).toBe(0)
  })

  it('releases an answer for a file that vanished while it was decoding', async () => {
    const { queue, items } = setup(3)
    queue.loadThumbnail(1, 90)
    queue.removeThumbnailFromCache('/p/1.jpg')
    items.value = items.value.filter((item) => item.path !== '/p/1.jpg')
    await answer('/p/1.jpg')
    expect(made).toHaveLength(1)
    expect(live.size).toBe(0)
  })

  it('shows the host text of a failed thumbnail and goes on with the queue', async () => {
    const { queue, status, items } = setup()
    for (let i = 0; i < 4; i++) queue.loadThumbnail(i, 90)
    await pending[0]!.fail('无法创建缩略图')
    // The host's text in the window's language, after the page's own prefix.
    expect(status.value).toBe('Failed to load thumbnails: Could not create the thumbnail')
    expect(items.value[0]!.thumbnailSrc).toBeNull()
    expect(requested()).toHaveLength(4)
    await answer('/p/1.jpg')
    expect(status.value).toBe('Failed to load thumbnails: Could not create the thumbnail')
  })

  it('clearThumbnailCache releases every thumbnail and frees the slots of decodes under way', async () => {
    const { queue, items } = setup()
    queue.loadThumbnail(0, 90)
    await answer('/p/0.jpg')
    for (let i = 1; i <= 4; i++) queue.loadThumbnail(i, 90)
    expect(requested()).toHaveLength(4)
    queue.clearThumbnailCache()
    expect(items.value[0]!.thumbnailSrc).toBeNull()
    expect(live.size).toBe(0)
    queue.loadThumbnail(5, 90)
    queue.loadThumbnail(1, 90)
    expect(requested().slice(4)).toEqual(['/p/5.jpg@90', '/p/1.jpg@90'])
  })

  it('a new order releases thumbnails that land outside the range', async () => {
    const { queue, items } = setup(30)
    queue.setThumbnailVisibleRange(0, 2)
    for (let i = 0; i <= 2; i++) queue.loadThumbnail(i, 90)
    for (const p of [...pending]) await p.answer()
    expect(live.size).toBe(3)
    items.value = [...items.value].reverse()
    await nextTick()
    expect(items.value.filter((item) => item.thumbnailSrc)).toHaveLength(0)
    expect(live.size).toBe(0)
  })
})

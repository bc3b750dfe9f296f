import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeBridge, type FakeBridge } from '../bridge/testing'
import { useRecentItems, type RecentItem } from './useRecentItems'

const JPEG = new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 0, 0x10, 0x4a, 0x46, 0x49, 0x46, 0, 1])
const SVG = new TextEncoder().encode('<svg xmlns="http://www.w3.org/2000/svg"/>')

let bridge: FakeBridge
let created: Blob[]
let revoked: string[]

beforeEach(() => {
  bridge = installFakeBridge()
  created = []
  revoked = []
  vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
    created.push(blob as Blob)
    return `blob:${created.length}`
  })
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation((url) => void revoked.push(url))
})
afterEach(() => {
  vi.restoreAllMocks()
  bridge.restore()
})

const entry = (path: string, isDirectory = false): RecentItem => ({ path, isDirectory, timestamp: 1 })
const thumbnailCalls = () => bridge.calls.filter((c) => c.cmd === 'decode_thumbnail_cached').map((c) => c.args)

describe('useRecentItems', () => {
  it('asks thumbnails at 280 for the two files of five entries, typed by sniffing; a failed one leaves no picture', async () => {
    const list = [entry('/d1', true), entry('/a.jpg'), entry('/d2', true), entry('/b.svg'), entry('/d3', true)]
    bridge.on('get_recent_items', () => list)
    bridge.on('decode_thumbnail_cached', ({ path }) => {
      if (path === '/b.svg') return SVG.slice().buffer
      return JPEG.slice().buffer
    })
    const recent = useRecentItems()
    await recent.loadRecentItems(true)
    expect(thumbnailCalls()).toEqual([
      { path: '/a.jpg', maxSize: 280 },
      { path: '/b.svg', maxSize: 280 },
    ])
    expect(created.map((b) => b.type)).toEqual(['image/jpeg', 'image/svg+xml'])
    expect(recent.recentItems.value.map((i) => i.thumbnail)).toEqual([undefined, 'blob:1', undefined, 'blob:2', undefined])

    bridge.on('decode_thumbnail_cached', ({ path }) => {
      if (path === '/a.jpg') throw '无法创建缩略图'
      return SVG.slice().buffer
    })
    await recent.loadRecentItems(true)
    expect(recent.recentItems.value.map((i) => i.thumbnail)).toEqual([undefined, undefined, undefined, 'blob:3', undefined])
    expect(revoked).toEqual(['blob:1', 'blob:2'])
  })

  it('keeps the list as it was when get_recent_items fails', async () => {
    bridge.on('get_recent_items', () => [entry('/a', true)])
    const recent = useRecentItems()
    await recent.loadRecentItems(true)
    bridge.on('get_recent_items', () => {
      throw 'boom'
    })
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    await recent.loadRecentItems(true)
    expect(recent.recentItems.value.map((i) => i.path)).toEqual(['/a'])
    expect(error).toHaveBeenCalledWith('Failed to load recent items:', 'boom')
  })

  it('publishes only the newest of overlapping reloads, whichever answers last', async () => {
    let release = () => {}
    const gate = new Promise<void>((r) => (release = r))
    const answers = [[entry('/old.jpg'), entry('/gone.jpg')], [entry('/old.jpg')]]
    bridge.on('get_recent_items', () => answers.shift())
    let thumbnails = 0
    // The older reload's two thumbnails wait until the newer reload is done.
    bridge.on('decode_thumbnail_cached', async () => {
      if (++thumbnails <= 2) await gate
      return JPEG.slice().buffer
    })
    const recent = useRecentItems()
    const first = recent.loadRecentItems(true)
    await vi.waitFor(() => expect(thumbnails).toBe(2))
    await recent.loadRecentItems(true)
    expect(recent.recentItems.value.map((i) => i.path)).toEqual(['/old.jpg'])
    release()
    await first
    expect(recent.recentItems.value.map((i) => i.path)).toEqual(['/old.jpg'])
    // The newer reload made blob:1; the older one's late blob:2 and blob:3 are dropped.
    expect(recent.recentItems.value[0].thumbnail).toBe('blob:1')
    expect(revoked.sort()).toEqual(['blob:2', 'blob:3'])
  })

  it.each([
    ['clear', (r: ReturnType<typeof useRecentItems>) => r.clearRecentItems(), 'clear_recent_items', [], 'Failed to clear recent items:'],
    [
      'remove',
      (r: ReturnType<typeof useRecentItems>) => r.removeRecentItem('/a.jpg'),
      'remove_recent_item',
      ['/d'],
      'Failed to remove recent item:',
    ],
  ])('%s revokes the thumbnail and updates the list; a failure changes nothing', async (_name, act, cmd, left, message) => {
    bridge.on('get_recent_items', () => [entry('/a.jpg'), entry('/d', true)])
    bridge.on('decode_thumbnail_cached', () => JPEG.slice().buffer)
    const recent = useRecentItems()
    await recent.loadRecentItems(true)
    bridge.on(cmd, () => {
      throw 'nope'
    })
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    await act(recent)
    expect(recent.recentItems.value).toHaveLength(2)
    expect(error).toHaveBeenCalledWith(message, 'nope')
    bridge.on(cmd, () => null)
    await act(recent)
    expect(recent.recentItems.value.map((i) => i.path)).toEqual(left)
    expect(revoked).toEqual(['blob:1'])
  })
})

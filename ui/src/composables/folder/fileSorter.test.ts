import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { ref } from 'vue'
import { installFakeBridge, type FakeBridge } from '../../bridge/testing'
import { clearFileMetadataCache, fileMetadataCache, parseExifDate, runWithConcurrency, useFileSorter } from './fileSorter'
import { createImageItem } from './imageItem'
import type { FileMetadata, SortKey, SortOrder } from './types'

function meta(fields: Partial<FileMetadata>): FileMetadata {
  return { size: null, modified: null, created: null, capturedAt: null, ...fields } as FileMetadata
}

let bridge: FakeBridge
beforeEach(() => {
  bridge = installFakeBridge()
  clearFileMetadataCache()
})
afterEach(() => bridge.restore())

async function sortPaths(files: Record<string, Partial<FileMetadata> | null>, key: SortKey, order: SortOrder) {
  bridge.on('read_file_metadata', ({ path }) => {
    const fields = files[String(path).slice('/p/'.length)]
    if (!fields) throw 'No such file or directory (os error 2)'
    return meta(fields)
  })
  const { sortItems } = useFileSorter(ref(key), ref(order))
  const sorted = await sortItems(Object.keys(files).map((name) => createImageItem('/p/' + name)))
  return sorted.map((item) => item.path)
}

async function sortNames(files: Record<string, Partial<FileMetadata> | null>, key: SortKey, order: SortOrder) {
  return (await sortPaths(files, key, order)).map((path) => path.slice(path.lastIndexOf('/') + 1))
}

describe('sortItems', () => {
  it.each<[string, Record<string, Partial<FileMetadata> | null>, SortKey, SortOrder, string[]]>([
    [
      'numeric, case-blind names',
      { 'img10.jpg': {}, 'img2.jpg': {}, 'IMG1.jpg': {} },
      'name',
      'asc',
      ['IMG1.jpg', 'img2.jpg', 'img10.jpg'],
    ],
    ['names descending', { 'img10.jpg': {}, 'img2.jpg': {}, 'IMG1.jpg': {} }, 'name', 'desc', ['img10.jpg', 'img2.jpg', 'IMG1.jpg']],
    ['size, failed read last', { 'a.jpg': { size: 30 }, 'b.jpg': null, 'c.jpg': { size: 10 } }, 'size', 'asc', ['c.jpg', 'a.jpg', 'b.jpg']],
    [
      'size descending, failed read still last',
      { 'a.jpg': { size: 30 }, 'b.jpg': null, 'c.jpg': { size: 10 } },
      'size',
      'desc',
      ['a.jpg', 'c.jpg', 'b.jpg'],
    ],
    ['equal sizes by name ascending', { 'b.jpg': { size: 5 }, 'a.jpg': { size: 5 } }, 'size', 'asc', ['a.jpg', 'b.jpg']],
    ['equal sizes by name descending', { 'a.jpg': { size: 5 }, 'b.jpg': { size: 5 } }, 'size', 'desc', ['b.jpg', 'a.jpg']],
    ['captured, undated last', { 'x.jpg': {}, 'y.jpg': { capturedAt: '2023:05:01 10:00:00' } }, 'captured', 'asc', ['y.jpg', 'x.jpg']],
    [
      'captured descending, undated last',
      { 'x.jpg': {}, 'y.jpg': { capturedAt: '2023:05:01 10:00:00' } },
      'captured',
      'desc',
      ['y.jpg', 'x.jpg'],
    ],
    [
      'unparsable date counts as missing',
      { 'x.jpg': { capturedAt: 'garbage' }, 'y.jpg': { capturedAt: '2020:01:01 00:00:00' } },
      'captured',
      'desc',
      ['y.jpg', 'x.jpg'],
    ],
    ['modified', { 'old.jpg': { modified: 1 }, 'new.jpg': { modified: 2 } }, 'modified', 'desc', ['new.jpg', 'old.jpg']],
  ])('%s', async (_name, files, key, order, expected) => {
    expect(await sortNames(files, key, order)).toEqual(expected)
  })

  it.each<[string, Record<string, Partial<FileMetadata> | null>, SortKey, SortOrder, string[]]>([
    ['names ascending', { 'b/x.jpg': {}, 'a/x.jpg': {}, 'a/sub/x.jpg': {} }, 'name', 'asc', ['/p/a/sub/x.jpg', '/p/a/x.jpg', '/p/b/x.jpg']],
    ['names descending', { 'a/x.jpg': {}, 'b/x.jpg': {} }, 'name', 'desc', ['/p/b/x.jpg', '/p/a/x.jpg']],
    ['equal sizes', { 'b/x.jpg': { size: 5 }, 'a/x.jpg': { size: 5 } }, 'size', 'asc', ['/p/a/x.jpg', '/p/b/x.jpg']],
  ])('equal names in a recursive listing: %s, by path', async (_name, files, key, order, expected) => {
    expect(await sortPaths(files, key, order)).toEqual(expected)
  })

  it('reads only files without a cached entry, and keeps answers', async () => {
    fileMetadataCache.set('/p/a.jpg', meta({ size: 1 }))
    await sortNames({ 'a.jpg': { size: 1 }, 'b.jpg': { size: 2 } }, 'size', 'asc')
    expect(bridge.calls.map((c) => c.args.path)).toEqual(['/p/b.jpg'])
    expect(fileMetadataCache.get('/p/b.jpg')?.size).toBe(2)
  })

  it('does not store answers that arrive after the cache was emptied', async () => {
    let answer!: (m: FileMetadata) => void
    bridge.on('read_file_metadata', () => new Promise((resolve) => (answer = resolve)))
    const { sortItems } = useFileSorter(ref('size'), ref('asc'))
    const pending = sortItems([createImageItem('/old/a.jpg')])
    await Promise.resolve()
    clearFileMetadataCache()
    answer(meta({ size: 9 }))
    await pending
    expect(fileMetadataCache.size).toBe(0)
  })
})

describe('runWithConcurrency', () => {
  it('keeps at most the limit in flight and visits every item once', async () => {
    let inFlight = 0
    let peak = 0
    const seen: number[] = []
    await runWithConcurrency([...Array(20).keys()], 8, async (n) => {
      inFlight += 1
      peak = Math.max(peak, inFlight)
      await new Promise((r) => setTimeout(r, n % 3))
      seen.push(n)
      inFlight -= 1
    })
    expect(peak).toBe(8)
    expect(seen.sort((a, b) => a - b)).toEqual([...Array(20).keys()])
  })
})

describe('parseExifDate', () => {
  it.each([
    ['2023:05:01 10:00:00', new Date(2023, 4, 1, 10, 0, 0).getTime()],
    ['2023-05-01T10:00:00', new Date(2023, 4, 1, 10, 0, 0).getTime()],
    ['not a date', null],
    [null, null],
  ])('%s', (text, expected) => {
    expect(parseExifDate(text)).toBe(expected)
  })
})

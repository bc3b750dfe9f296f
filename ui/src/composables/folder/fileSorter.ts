import { toRaw, type Ref } from 'vue'
import { readFileMetadata } from '../../bridge/host'
import { nameCollator } from '../../lib/nameCollator'
import type { ImageItem } from './imageItem'
import type { FileMetadata, SortKey, SortOrder } from './types'

export const metadataConcurrency = 8

/** One per page, shared with the information panel; an entry is never refreshed while it exists. */
export const fileMetadataCache = new Map<string, FileMetadata>()
// Raised whenever the cache is emptied, so reads begun before are not stored into the new one.
let cacheEpoch = 0

// One page-wide reader: paths wait in order, at most metadataConcurrency are
// read at once, and a path waiting or being read is never asked for again.
interface PendingRead {
  done: Promise<void>
  settle: () => void
}
const pendingReads = new Map<string, PendingRead>()
let waitingPaths: string[] = []
let activeReads = 0

export function clearFileMetadataCache(): void {
  fileMetadataCache.clear()
  cacheEpoch += 1
  waitingPaths = []
  for (const read of pendingReads.values()) read.settle()
  pendingReads.clear()
}

export function deleteFileMetadata(path: string): void {
  fileMetadataCache.delete(path)
}

async function readOne(path: string, epoch: number): Promise<void> {
  try {
    const meta = await readFileMetadata(path)
    if (epoch === cacheEpoch && meta && !fileMetadataCache.has(path)) fileMetadataCache.set(path, meta)
  } catch {
    // The item sorts as missing; the information panel asks again.
  } finally {
    activeReads -= 1
    if (epoch === cacheEpoch) {
      pendingReads.get(path)?.settle()
      pendingReads.delete(path)
    }
    pumpReads()
  }
}

function pumpReads(): void {
  while (activeReads < metadataConcurrency && waitingPaths.length > 0) {
    activeReads += 1
    void readOne(waitingPaths.shift() as string, cacheEpoch)
  }
}

function queueRead(path: string): PendingRead {
  let settle!: () => void
  const done = new Promise<void>((resolve) => (settle = resolve))
  const read = { done, settle }
  pendingReads.set(path, read)
  waitingPaths.push(path)
  return read
}

/** Reads the metadata of the paths without a cache entry; resolves when each has been tried. */
export function readMissingMetadata(paths: readonly string[]): Promise<void> {
  const waits: Promise<void>[] = []
  for (const path of paths) {
    if (fileMetadataCache.has(path)) continue
    waits.push((pendingReads.get(path) ?? queueRead(path)).done)
  }
  pumpReads()
  return Promise.all(waits).then(() => undefined)
}

/**
 * Queues the same reads behind the page's next frame, so the list and the
 * first image are on screen before the answers start to arrive.
 */
export function readMissingMetadataInBackground(paths: readonly string[]): void {
  const epoch = cacheEpoch
  const start = () => {
    if (epoch !== cacheEpoch) return
    for (const path of paths) {
      if (!fileMetadataCache.has(path) && !pendingReads.has(path)) queueRead(path)
    }
    pumpReads()
  }
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => setTimeout(start, 0))
  else setTimeout(start, 0)
}

/** Resolves once no metadata read is waiting or running. */
export async function metadataReadsSettled(): Promise<void> {
  while (pendingReads.size > 0) await Promise.all([...pendingReads.values()].map((read) => read.done))
}

/** Runs worker over items with at most limit awaits in flight. */
export async function runWithConcurrency<T>(items: readonly T[], limit: number, worker: (item: T) => Promise<unknown>): Promise<void> {
  const remaining = [...items]
  const run = async () => {
    while (remaining.length > 0) {
      await worker(remaining.shift() as T)
    }
  }
  const count = Math.min(limit, remaining.length)
  await Promise.all(Array.from({ length: count }, run))
}

/** "2023:05:01 10:00:00" as local milliseconds, or null when it does not parse. */
export function parseExifDate(text: string | null | undefined): number | null {
  if (!text) return null
  let iso = text.replace(/^(\d{4}):(\d{2}):(\d{2})/, '$1-$2-$3')
  if (!iso.includes('T')) iso = iso.replace(' ', 'T')
  const ms = new Date(iso).getTime()
  return Number.isNaN(ms) ? null : ms
}

function sortValue(item: ImageItem, key: Exclude<SortKey, 'name'>): number | null {
  const meta = fileMetadataCache.get(item.path)
  if (!meta) return null
  const value = key === 'captured' ? parseExifDate(meta.capturedAt) : meta[key]
  return typeof value === 'number' && Number.isFinite(value) ? value : null
}

export function compareItems(a: ImageItem, b: ImageItem, key: SortKey, order: SortOrder): number {
  const sign = order === 'asc' ? 1 : -1
  const byName = () => {
    const names = nameCollator().compare(a.name, b.name)
    return (names !== 0 ? names : a.path.localeCompare(b.path)) * sign
  }
  if (key === 'name') return byName()
  const va = sortValue(a, key)
  const vb = sortValue(b, key)
  if (va === null && vb === null) return byName()
  // Missing values end the list in both directions.
  if (va === null) return 1
  if (vb === null) return -1
  const diff = (va - vb) * sign
  return diff !== 0 ? diff : byName()
}

export function useFileSorter(sortKey: Ref<SortKey>, sortOrder: Ref<SortOrder>) {
  async function sortItems(items: readonly ImageItem[]): Promise<ImageItem[]> {
    // The name order needs no metadata: the list is shown at once and the reads go on behind it.
    const raw = items.map((item) => toRaw(item))
    const paths = raw.map((item) => item.path)
    if (sortKey.value === 'name') readMissingMetadataInBackground(paths)
    else await readMissingMetadata(paths)
    const key = sortKey.value
    const order = sortOrder.value
    // Compared through the plain objects: a large list sorts without a proxy call per comparison.
    const positions = raw.map((_, i) => i).sort((a, b) => compareItems(raw[a]!, raw[b]!, key, order))
    return positions.map((i) => items[i]!)
  }
  return { sortItems, clearFileMetadataCache, deleteFileMetadata }
}

import type { Ref } from 'vue'
import { invoke } from '../../bridge'
import { nameCollator } from '../../lib/nameCollator'
import type { ImageItem } from './imageItem'
import type { FileMetadata, SortKey, SortOrder } from './types'

export const metadataConcurrency = 8

/** One per page, shared with the information panel; an entry is never refreshed while it exists. */
export const fileMetadataCache = new Map<string, FileMetadata>()
// Raised whenever the cache is emptied, so reads begun before are not stored into the new one.
let cacheEpoch = 0

export function clearFileMetadataCache(): void {
  fileMetadataCache.clear()
  cacheEpoch += 1
}

export function deleteFileMetadata(path: string): void {
  fileMetadataCache.delete(path)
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

async function readMissingMetadata(items: readonly ImageItem[]): Promise<void> {
  const epoch = cacheEpoch
  const missing = items.filter((item) => !fileMetadataCache.has(item.path))
  await runWithConcurrency(missing, metadataConcurrency, async (item) => {
    try {
      const meta = await invoke<FileMetadata>('read_file_metadata', { path: item.path })
      if (epoch === cacheEpoch && meta && !fileMetadataCache.has(item.path)) fileMetadataCache.set(item.path, meta)
    } catch {
      // The item sorts as missing; the information panel asks again.
    }
  })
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
    await readMissingMetadata(items)
    const key = sortKey.value
    const order = sortOrder.value
    return [...items].sort((a, b) => compareItems(a, b, key, order))
  }
  return { sortItems, clearFileMetadataCache, deleteFileMetadata }
}

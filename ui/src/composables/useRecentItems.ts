// The recent-items list as the host keeps it, with thumbnails for its files.
import { getCurrentInstance, onBeforeUnmount, ref } from 'vue'
import * as host from '../bridge/host'
import { detectMimeType } from '../lib/mime'
import { revokeObjectUrl } from '../lib/objectUrl'

export interface RecentItem extends host.StoredRecentItem {
  thumbnail?: string
}

export const recentThumbnailSize = 280

async function thumbnailUrl(path: string): Promise<string> {
  const bytes = await host.decodeThumbnailCached(path, recentThumbnailSize)
  const type = await detectMimeType(bytes)
  return URL.createObjectURL(new Blob([bytes], { type }))
}

export function useRecentItems() {
  const recentItems = ref<RecentItem[]>([])
  // Reloads overlap; only the newest publishes, so an older answer that
  // arrives last cannot bring back an entry removed in the meantime.
  let ticket = 0
  let unmounted = false

  function release(items: RecentItem[]) {
    for (const item of items) revokeObjectUrl(item.thumbnail)
  }

  async function loadRecentItems(withThumbnails = false) {
    const mine = ++ticket
    let fresh: RecentItem[] = []
    try {
      const answer = await host.getRecentItems()
      fresh = (Array.isArray(answer) ? answer : []).map((item) => ({ ...item }))
      if (withThumbnails) {
        const files = fresh.filter((item) => !item.isDirectory && !item.thumbnail)
        const made = await Promise.allSettled(files.map((item) => thumbnailUrl(item.path)))
        made.forEach((result, i) => {
          if (result.status === 'fulfilled') files[i].thumbnail = result.value
        })
      }
    } catch (e) {
      release(fresh)
      console.error('Failed to load recent items:', e)
      return
    }
    if (mine !== ticket || unmounted) {
      release(fresh)
      return
    }
    release(recentItems.value)
    recentItems.value = fresh
  }

  async function clearRecentItems() {
    try {
      await host.clearRecentItems()
    } catch (e) {
      console.error('Failed to clear recent items:', e)
      return
    }
    release(recentItems.value)
    recentItems.value = []
  }

  async function removeRecentItem(path: string) {
    try {
      await host.removeRecentItem(path)
    } catch (e) {
      console.error('Failed to remove recent item:', e)
      return
    }
    const first = recentItems.value.find((item) => item.path === path)
    revokeObjectUrl(first?.thumbnail)
    recentItems.value = recentItems.value.filter((item) => item.path !== path)
  }

  if (getCurrentInstance()) {
    onBeforeUnmount(() => {
      unmounted = true
      release(recentItems.value)
    })
  }

  return { recentItems, loadRecentItems, clearRecentItems, removeRecentItem }
}

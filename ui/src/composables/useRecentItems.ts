// The recent-items list as the host keeps it; thumbnails come later.
import { onBeforeUnmount, ref } from 'vue'
import { invoke } from '../bridge'
import { revokeObjectUrl } from '../lib/objectUrl'

export interface RecentItem {
  path: string
  isDirectory: boolean
  timestamp: number
  thumbnail?: string
}

export function useRecentItems() {
  const recentItems = ref<RecentItem[]>([])

  function release(items: RecentItem[]) {
    for (const item of items) revokeObjectUrl(item.thumbnail)
  }

  async function loadRecentItems(_withThumbnails = false) {
    try {
      const items = await invoke<RecentItem[]>('get_recent_items')
      release(recentItems.value)
      recentItems.value = Array.isArray(items) ? items : []
    } catch (e) {
      console.error('Failed to load recent items:', e)
    }
  }

  async function clearRecentItems() {
    await invoke('clear_recent_items')
    release(recentItems.value)
    recentItems.value = []
  }

  async function removeRecentItem(path: string) {
    await invoke('remove_recent_item', { path })
    const first = recentItems.value.find((item) => item.path === path)
    revokeObjectUrl(first?.thumbnail)
    recentItems.value = recentItems.value.filter((item) => item.path !== path)
  }

  onBeforeUnmount(() => release(recentItems.value))

  return { recentItems, loadRecentItems, clearRecentItems, removeRecentItem }
}

// The settings window's view of the host's thumbnail cache: its size, emptying
// it and showing its folder.
import { ref } from 'vue'
import * as host from '../bridge/host'
import { shownErrorText } from '../i18n/hostTexts'

export function useThumbnailCache() {
  const stats = ref<host.ThumbnailCacheStats | null>(null)
  // Busy until the first stats arrive.
  const busy = ref(true)
  /** The last failure's text, shown until dismissed or the next stats call. */
  const error = ref('')

  async function runStats(call: () => Promise<host.ThumbnailCacheStats>): Promise<void> {
    busy.value = true
    error.value = ''
    try {
      stats.value = await call()
    } catch (e) {
      error.value = shownErrorText(e)
    } finally {
      busy.value = false
    }
  }

  async function reveal(): Promise<void> {
    const path = stats.value?.path
    if (!path) return
    try {
      await host.revealInThumbnailCache(path)
    } catch (e) {
      error.value = shownErrorText(e)
    }
  }

  return {
    stats,
    busy,
    error,
    refresh: () => runStats(host.getThumbnailCacheStats),
    clear: () => runStats(host.clearThumbnailCache),
    reveal,
    dismissError: () => void (error.value = ''),
  }
}

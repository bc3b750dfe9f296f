// Advancing through the list on a timer. Each tick reads the list and the
// index as they are then, so a replaced list is followed, never a stale one.
import { getCurrentInstance, onBeforeUnmount, ref, watch, type Ref } from 'vue'
import { clampAutoplayIntervalMs } from '../lib/settingsLimits'
import type { ImageItem } from './folder/imageItem'

export function useSlideshow(
  imageItems: Ref<ImageItem[]>,
  currentIndex: Ref<number>,
  hasImages: Ref<boolean>,
  isInfoOpen: Ref<boolean>,
  intervalMs: Ref<number | undefined>,
) {
  const isPlaying = ref(false)
  let timer: ReturnType<typeof setInterval> | null = null

  function stopPlayback(): void {
    if (timer !== null) clearInterval(timer)
    timer = null
    isPlaying.value = false
  }

  function tick(): void {
    const count = imageItems.value.length
    if (count === 0) return stopPlayback()
    if (currentIndex.value < count - 1) currentIndex.value += 1
    else stopPlayback()
  }

  function startPlayback(): void {
    if (!hasImages.value || imageItems.value.length < 2 || timer !== null) return
    isPlaying.value = true
    // The interval is taken now; a later change applies from the next start.
    timer = setInterval(tick, clampAutoplayIntervalMs(intervalMs.value ?? 2000))
  }

  const togglePlayback = () => (isPlaying.value ? stopPlayback() : startPlayback())

  watch(hasImages, (has) => {
    if (has) return
    stopPlayback()
    isInfoOpen.value = false
  })

  if (getCurrentInstance()) onBeforeUnmount(stopPlayback)

  return { isPlaying, togglePlayback, stopPlayback }
}

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { nextTick, ref, type Ref } from 'vue'
import { createImageItem, type ImageItem } from './folder/imageItem'
import { useSlideshow } from './useSlideshow'

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

function setup(count: number, start = 0, interval = 1000) {
  const items = ref(Array.from({ length: count }, (_, i) => createImageItem(`/p/${i}.png`))) as Ref<ImageItem[]>
  const currentIndex = ref(start)
  const hasImages = ref(count > 0)
  const isInfoOpen = ref(true)
  const intervalMs = ref<number | undefined>(interval)
  const show = useSlideshow(items, currentIndex, hasImages, isInfoOpen, intervalMs)
  return { items, currentIndex, hasImages, isInfoOpen, intervalMs, show }
}

describe('useSlideshow', () => {
  it.each([
    // count, start, elapsed ms, index after, still playing
    [1, 0, 5000, 0, false],
    [3, 0, 999, 0, true],
    [3, 0, 1000, 1, true],
    [3, 0, 2000, 2, true],
    [3, 0, 3000, 2, false],
    [3, 2, 999, 2, true],
    [3, 2, 1000, 2, false],
  ])('%i images from %i, after %i ms: index %i, playing %s', (count, start, elapsed, index, playing) => {
    const { currentIndex, show } = setup(count, start)
    show.togglePlayback()
    vi.advanceTimersByTime(elapsed)
    expect([currentIndex.value, show.isPlaying.value]).toEqual([index, playing])
  })

  it('takes the interval at the start; a later change applies from the next start', () => {
    const { currentIndex, intervalMs, show } = setup(5)
    show.togglePlayback()
    intervalMs.value = 200
    vi.advanceTimersByTime(999)
    expect(currentIndex.value).toBe(0)
    vi.advanceTimersByTime(1)
    expect(currentIndex.value).toBe(1)
    show.togglePlayback()
    show.togglePlayback()
    vi.advanceTimersByTime(200)
    expect(currentIndex.value).toBe(2)
  })

  it.each([
    [50, 100],
    [Number.NaN, 2000],
    [undefined, 2000],
  ])('an interval of %s ms runs at %i ms', (interval, effective) => {
    const { currentIndex, intervalMs, show } = setup(3)
    intervalMs.value = interval
    show.togglePlayback()
    vi.advanceTimersByTime(effective - 1)
    expect(currentIndex.value).toBe(0)
    vi.advanceTimersByTime(1)
    expect(currentIndex.value).toBe(1)
  })

  it('goes on from where the index was moved by hand', () => {
    const { currentIndex, show } = setup(5)
    show.togglePlayback()
    currentIndex.value = 3
    vi.advanceTimersByTime(1000)
    expect([currentIndex.value, show.isPlaying.value]).toEqual([4, true])
  })

  it('a tick after the list was replaced follows the new list', () => {
    const { items, currentIndex, show } = setup(5, 3)
    show.togglePlayback()
    items.value = [createImageItem('/q/a.png'), createImageItem('/q/b.png')]
    currentIndex.value = 1
    vi.advanceTimersByTime(1000)
    expect([currentIndex.value, show.isPlaying.value]).toEqual([1, false])
  })

  it('stops and closes the information panel when the list empties', async () => {
    const { items, hasImages, isInfoOpen, show } = setup(3)
    show.togglePlayback()
    items.value = []
    hasImages.value = false
    await nextTick()
    expect([show.isPlaying.value, isInfoOpen.value]).toEqual([false, false])
    expect(vi.getTimerCount()).toBe(0)
  })
})

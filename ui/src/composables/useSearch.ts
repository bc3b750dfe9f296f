// Finding files of the shown list by name. Matches are positions in the list
// they were computed on; the viewer rebuilds them when the list is replaced.
import { computed, ref, type Ref } from 'vue'
import type { ImageItem } from './folder/imageItem'

export function useSearch(imageItems: Ref<ImageItem[]>, currentIndex: Ref<number>) {
  const isSearchOpen = ref(false)
  const searchQuery = ref('')
  const matches = ref<number[] | null>(null)
  const searchActiveIndex = ref(-1)
  const searchActionId = ref(0)

  const searchHasResults = computed(() => !!matches.value && matches.value.length > 0)
  const searchMatchCount = computed(() => (matches.value ? matches.value.length : null))

  function clearMatches(): void {
    matches.value = null
    searchActiveIndex.value = -1
  }

  function rebuildMatches(): void {
    const query = searchQuery.value.trim().toLowerCase()
    if (!query) return clearMatches()
    const found: number[] = []
    imageItems.value.forEach((item, index) => {
      if ((item.name ?? '').toLowerCase().includes(query)) found.push(index)
    })
    matches.value = found
    searchActiveIndex.value = found.length > 0 ? 0 : -1
  }

  function select(position: number): void {
    const index = matches.value?.[position]
    if (index === undefined || index >= imageItems.value.length) return
    currentIndex.value = index
    searchActionId.value += 1
  }

  const openSearch = () => void (isSearchOpen.value = true)

  function setSearchQuery(text: string): void {
    searchQuery.value = text
    if (!text.trim()) clearMatches()
  }

  function performSearch(): void {
    rebuildMatches()
    if (searchHasResults.value) select(0)
  }

  function step(delta: 1 | -1): void {
    const n = matches.value?.length ?? 0
    if (n === 0) return performSearch()
    const active = searchActiveIndex.value
    searchActiveIndex.value = active < 0 ? 0 : (active + delta + n) % n
    select(searchActiveIndex.value)
  }

  function closeSearch(): void {
    isSearchOpen.value = false
    clearMatches()
  }

  return {
    isSearchOpen,
    searchQuery,
    searchHasResults,
    searchMatchCount,
    searchActiveIndex,
    searchActionId,
    rebuildMatches,
    openSearch,
    setSearchQuery,
    performSearch,
    searchNext: () => step(1),
    searchPrev: () => step(-1),
    closeSearch,
  }
}

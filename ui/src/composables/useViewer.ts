// The viewer composition for one window: the current position and the view.
// Navigation keys, search and the slideshow come later.
import { computed, ref, type Ref } from 'vue'
import type { ImageItem } from './folder/imageItem'
import { useFullImageCache } from './useFullImageCache'
import { useViewTransform } from './useViewTransform'

export interface ViewerOptions {
  isSoftRefreshing?: Ref<boolean>
  autoplayIntervalMs?: Ref<number>
}

export function useViewer(imageItems: Ref<ImageItem[]>, currentIndex: Ref<number>, _options: ViewerOptions = {}) {
  const hasImages = computed(() => imageItems.value.length > 0)
  const currentImage = computed<ImageItem | null>(() => imageItems.value[currentIndex.value] ?? null)
  const hasPrev = computed(() => currentIndex.value > 0)
  const hasNext = computed(() => currentIndex.value < imageItems.value.length - 1)
  const pageIndicator = computed(() => (hasImages.value ? `${currentIndex.value + 1} / ${imageItems.value.length}` : ''))

  const transform = useViewTransform(currentImage)
  const cache = useFullImageCache(imageItems, currentIndex, currentImage, {
    containerDimensions: transform.containerDimensions,
  })

  const isSearchOpen = ref(false)
  const searchQuery = ref('')
  const isInfoOpen = ref(false)
  const isPlaying = ref(false)

  function selectIndex(index: number) {
    if (index >= 0 && index < imageItems.value.length) currentIndex.value = index
  }

  return {
    hasImages,
    currentImage,
    hasPrev,
    hasNext,
    pageIndicator,
    zoomPercentage: transform.zoomPercentage,
    imageStyle: transform.imageStyle,
    isPanning: transform.isPanning,
    canPanImage: transform.canPanImage,
    isMainLoading: cache.isMainLoading,
    setImageStageRef: transform.setImageStageRef,
    setCanvasRef: transform.setCanvasRef,
    handlePointerDown: transform.handlePointerDown,
    handlePointerMove: transform.handlePointerMove,
    handlePointerUp: transform.handlePointerUp,
    handleWheel: transform.handleWheel,
    zoomIn: transform.zoomIn,
    zoomOut: transform.zoomOut,
    rotateRight: transform.rotateRight,
    flipHorizontal: transform.flipHorizontal,
    setFitMode: transform.setFitMode,
    handleImageLoad: (_e: Event) => {},
    isSearchOpen,
    searchQuery,
    searchHasResults: computed(() => false),
    searchMatchCount: computed(() => 0),
    searchActiveIndex: computed(() => -1),
    searchActionId: ref(0),
    setSearchQuery: (value: string) => void (searchQuery.value = value),
    performSearch: () => {},
    searchNext: () => {},
    searchPrev: () => {},
    closeSearch: () => void (isSearchOpen.value = false),
    openSearch: () => void (isSearchOpen.value = true),
    fileMetadata: ref<Record<string, unknown> | null>(null),
    isMetadataLoading: ref(false),
    selectIndex,
    showNext: () => selectIndex(currentIndex.value + 1),
    showPrev: () => selectIndex(currentIndex.value - 1),
    showFirst: () => selectIndex(0),
    showLast: () => selectIndex(imageItems.value.length - 1),
    isInfoOpen,
    toggleInfoPanel: () => void (isInfoOpen.value = !isInfoOpen.value),
    isPlaying,
    togglePlayback: () => void (isPlaying.value = !isPlaying.value),
  }
}

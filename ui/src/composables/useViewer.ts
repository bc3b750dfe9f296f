// The viewer composition for one window: the current position, loading of the
// current image and its neighbours, the view and the keyboard.
// Search and the slideshow come later.
import { computed, getCurrentInstance, onBeforeUnmount, onMounted, ref, toRaw, watch, type Ref } from 'vue'
import { osType } from '../bridge'
import { hasMod, isEditableTarget } from '../lib/keyboard'
import type { ImageItem } from './folder/imageItem'
import { useFullImageCache } from './useFullImageCache'
import { useViewTransform } from './useViewTransform'

export const navigationThrottleMs = 80

export interface ViewerOptions {
  isSoftRefreshing?: Ref<boolean>
  autoplayIntervalMs?: Ref<number>
  wheelZoomStep?: Ref<number>
  /** Decodes bytes to a bitmap; the web view's decoder by default. */
  decodeBitmap?: (blob: Blob) => Promise<ImageBitmap>
  /** Millisecond clock for the navigation throttle and preload timing. */
  now?: () => number
}

export function useViewer(imageItems: Ref<ImageItem[]>, currentIndex: Ref<number>, options: ViewerOptions = {}) {
  const now = options.now ?? (() => performance.now())
  const hasImages = computed(() => imageItems.value.length > 0)
  const currentImage = computed<ImageItem | null>(() => imageItems.value[currentIndex.value] ?? null)
  const hasPrev = computed(() => hasImages.value && currentIndex.value > 0)
  const hasNext = computed(() => hasImages.value && currentIndex.value < imageItems.value.length - 1)
  const pageIndicator = computed(() => (hasImages.value ? `${currentIndex.value + 1} / ${imageItems.value.length}` : ''))

  const transform = useViewTransform(currentImage, { wheelZoomStep: options.wheelZoomStep })
  const cache = useFullImageCache(imageItems, currentIndex, currentImage, {
    containerDimensions: transform.containerDimensions,
    decodeBitmap: options.decodeBitmap,
    now,
  })

  const isSearchOpen = ref(false)
  const searchQuery = ref('')
  const isInfoOpen = ref(false)
  const isPlaying = ref(false)

  // A new current image: load it first, then queue its neighbours.
  watch(
    () => currentImage.value?.path ?? null,
    () => {
      cache.requestVersion.value += 1
      transform.imageDimensions.value = null
      transform.resetPan()
      cache.loadFullImage()
      cache.rebuildPreloadQueues()
      transform.requestFit()
      transform.scheduleRender()
      if (!currentImage.value) isInfoOpen.value = false
    },
    { immediate: true },
  )

  // A bitmap arrived for the current image, or the image shown is one already decoded.
  watch(
    () => toRaw(currentImage.value?.bitmap) ?? null,
    (bitmap) => {
      if (!bitmap) return
      showDecodedImage()
    },
  )

  function showDecodedImage(): void {
    transform.requestFit()
    transform.resetPan()
    cache.isMainLoading.value = false
    transform.scheduleRender()
  }

  // An image element's own size, for an image whose size the host did not give.
  function takeNaturalSize(item: ImageItem, element: EventTarget | null): void {
    if (item.width && item.height) return
    if (!(element instanceof HTMLImageElement) || !element.naturalWidth || !element.naturalHeight) return
    item.width = element.naturalWidth
    item.height = element.naturalHeight
  }

  function selectIndex(index: number) {
    if (index >= 0 && index < imageItems.value.length) currentIndex.value = index
  }

  let lastMove = 0
  function throttledMove(delta: 1 | -1): void {
    const t = now()
    if (lastMove !== 0 && t - lastMove < navigationThrottleMs) return
    const target = currentIndex.value + delta
    if (target < 0 || target >= imageItems.value.length) return
    currentIndex.value = target
    lastMove = t
  }

  const showNext = () => throttledMove(1)
  const showPrev = () => throttledMove(-1)
  const showFirst = () => {
    if (hasImages.value && currentIndex.value !== 0) currentIndex.value = 0
  }
  const showLast = () => {
    const last = imageItems.value.length - 1
    if (hasImages.value && currentIndex.value !== last) currentIndex.value = last
  }
  const toggleInfoPanel = () => {
    if (currentImage.value) isInfoOpen.value = !isInfoOpen.value
  }
  const openSearch = () => void (isSearchOpen.value = true)
  const closeSearch = () => void (isSearchOpen.value = false)

  function focusSearchInput(): void {
    const input = document.querySelector<HTMLInputElement>('.search-box input')
    input?.focus()
    input?.select()
  }

  function onKeyDown(event: KeyboardEvent): void {
    if (!hasImages.value || isEditableTarget(event.target)) return
    if (document.querySelector('.context-menu')) return
    const key = event.key
    if (key === 'Escape' && isSearchOpen.value) {
      event.preventDefault()
      closeSearch()
      return
    }
    // Arrows keep their default and move whatever modifiers are held.
    if (key === 'ArrowLeft') return showPrev()
    if (key === 'ArrowRight') return showNext()
    if (key === 'Home' || key === 'End') {
      event.preventDefault()
      return key === 'Home' ? showFirst() : showLast()
    }
    if (!hasMod(event, osType())) return
    const lower = key.toLowerCase()
    let action: (() => void) | null = null
    if (lower === 'f') action = () => (isSearchOpen.value ? focusSearchInput() : openSearch())
    else if (key === '+' || key === '=') action = () => transform.zoomIn(0.1)
    else if (key === '-' || key === '_') action = () => transform.zoomOut(0.1)
    else if (key === '9') action = () => transform.setFitMode('window')
    else if (key === '0') action = () => transform.setFitMode('actual')
    else if (lower === 'r') action = transform.rotateRight
    else if (lower === 't') action = transform.flipHorizontal
    else if (lower === 'i' && !event.shiftKey) action = toggleInfoPanel
    if (!action) return
    event.preventDefault()
    action()
  }

  if (getCurrentInstance()) {
    onMounted(() => window.addEventListener('keydown', onKeyDown))
    onBeforeUnmount(() => window.removeEventListener('keydown', onKeyDown))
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
    fitRuns: transform.fitRuns,
    // The image element decoded its image: fit it as a bitmap is fitted.
    handleImageLoad: (e: Event) => {
      const item = currentImage.value
      if (item) takeNaturalSize(item, e.target)
      transform.requestFit()
      transform.resetPan()
      cache.isMainLoading.value = false
    },
    onKeyDown,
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
    closeSearch,
    openSearch,
    fileMetadata: ref<Record<string, unknown> | null>(null),
    isMetadataLoading: ref(false),
    selectIndex,
    showNext,
    showPrev,
    showFirst,
    showLast,
    isInfoOpen,
    toggleInfoPanel,
    isPlaying,
    togglePlayback: () => void (isPlaying.value = !isPlaying.value),
  }
}

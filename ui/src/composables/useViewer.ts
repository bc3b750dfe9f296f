// The viewer composition for one window: the current position, loading of the
// current image and its neighbours, the view, search, slideshow and the keyboard.
import { computed, getCurrentInstance, onBeforeUnmount, onMounted, ref, toRaw, watch, type Ref } from 'vue'
import { osType } from '../bridge'
import type { StageSearch, StageView } from '../components/stageView'
import { isScreenCopy, isStandIn } from '../lib/bitmapLevels'
import { hasMod, isEditableTarget } from '../lib/keyboard'
import type { ImageItem } from './folder/imageItem'
import { setSize } from './imageList'
import { useFileMetadata } from './useFileMetadata'
import { useFullImageCache } from './useFullImageCache'
import { useSearch } from './useSearch'
import { useSlideshow } from './useSlideshow'
import { useViewTransform } from './useViewTransform'

export const navigationThrottleMs = 80
// A press handled later than this is timed as handled (its own time is not to be trusted).
const maxPressWaitMs = 10000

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
  const pageIndicator = computed(() => (hasImages.value ? `${currentIndex.value + 1}/${imageItems.value.length}` : '0/0'))

  const transform = useViewTransform(currentImage, {
    wheelZoomStep: options.wheelZoomStep,
    onNeedsDetail: (scale) => cache.loadMoreDetail(scale),
  })
  const cache = useFullImageCache(imageItems, currentIndex, currentImage, {
    containerDimensions: transform.containerDimensions,
    decodeBitmap: options.decodeBitmap,
    now,
  })
  const metadata = useFileMetadata(currentImage)

  const search = useSearch(imageItems, currentIndex)
  const isInfoOpen = ref(false)
  const slideshow = useSlideshow(imageItems, currentIndex, hasImages, isInfoOpen, options.autoplayIntervalMs ?? ref(2000))

  const stageView = computed<StageView>(() => ({
    imageStyle: transform.imageStyle.value,
    isPanning: transform.isPanning.value,
    canPan: transform.canPanImage.value,
    isLoading: cache.isMainLoading.value,
    hasPrev: hasPrev.value,
    hasNext: hasNext.value,
    infoPanelOpen: isInfoOpen.value,
  }))
  const stageSearch = computed<StageSearch>(() => ({
    open: search.isSearchOpen.value,
    value: search.searchQuery.value,
    hasResults: search.searchHasResults.value,
    matchCount: search.searchMatchCount.value,
    activeIndex: search.searchActiveIndex.value,
  }))

  // A new current image: load it first, then queue its neighbours.
  watch(
    () => currentImage.value?.path ?? null,
    () => {
      cache.requestVersion.value += 1
      transform.imageDimensions.value = null
      transform.resetPan()
      cache.loadFullImage()
      void metadata.loadFileMetadata()
      cache.rebuildPreloadQueues()
      transform.requestFit()
      transform.scheduleRender()
      if (!currentImage.value) isInfoOpen.value = false
    },
    { immediate: true },
  )

  // The preview drawn for the current image while its full image is on its way.
  let preview: { path: string; bitmap: ImageBitmap } | null = null

  // A bitmap arrived for the current image, or the image shown is one already decoded.
  watch(
    () => toRaw(currentImage.value?.bitmap) ?? null,
    (bitmap, old) => {
      // A picture let go (a failed RAW's preview) leaves the canvas with nothing drawn.
      if (!bitmap) {
        if (old) transform.scheduleRender()
        return
      }
      const path = currentImage.value?.path ?? ''
      // A full image or a copy (after a RAW's preview, or one with more detail) takes the stand-in's place.
      const replaces = !isStandIn(bitmap) || isScreenCopy(bitmap)
      const handover = preview !== null && preview.path === path && preview.bitmap === old && replaces
      preview = isStandIn(bitmap) ? { path, bitmap } : null
      if (!handover) return showDecodedImage()
      // The full image takes the preview's place at the same zoom and pan.
      transform.keepViewForNewSource()
      cache.isMainLoading.value = false
    },
  )

  // Search positions belong to the list they were found in.
  watch(imageItems, () => {
    if (search.isSearchOpen.value) search.rebuildMatches()
  })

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
    setSize(item, { width: element.naturalWidth, height: element.naturalHeight })
  }

  function selectIndex(index: number) {
    if (index >= 0 && index < imageItems.value.length) currentIndex.value = index
  }

  let lastMove = 0
  /** `at` is when the move was asked for; presses that reach a busy page together keep their own times. */
  function throttledMove(delta: 1 | -1, at = now()): void {
    const t = at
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
  /** Opens the search box, or gives an open one the focus with its text selected. */
  function toggleSearch(): void {
    if (!hasImages.value) return
    if (!search.isSearchOpen.value) {
      search.openSearch()
      return
    }
    const input = document.querySelector<HTMLInputElement>('.search-box input')
    input?.focus()
    input?.select()
  }

  /** The time of a key press on the viewer's clock: the clock now, less how long the event waited to be handled. */
  function pressTime(event: Event): number {
    const waited = performance.now() - event.timeStamp
    return now() - (waited > 0 && waited < maxPressWaitMs ? waited : 0)
  }

  function onKeyDown(event: KeyboardEvent): void {
    if (!hasImages.value || isEditableTarget(event.target)) return
    if (document.querySelector('.context-menu')) return
    const key = event.key
    if (key === 'Escape' && search.isSearchOpen.value) {
      event.preventDefault()
      search.closeSearch()
      return
    }
    // Arrows keep their default and move whatever modifiers are held.
    if (key === 'ArrowLeft') return throttledMove(-1, pressTime(event))
    if (key === 'ArrowRight') return throttledMove(1, pressTime(event))
    if (key === 'Home' || key === 'End') {
      event.preventDefault()
      return key === 'Home' ? showFirst() : showLast()
    }
    if (!hasMod(event, osType())) return
    const lower = key.toLowerCase()
    let action: (() => void) | null = null
    if (lower === 'f') action = toggleSearch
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
    stageView,
    stageSearch,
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
    isSearchOpen: search.isSearchOpen,
    searchQuery: search.searchQuery,
    searchHasResults: search.searchHasResults,
    searchMatchCount: search.searchMatchCount,
    searchActiveIndex: search.searchActiveIndex,
    searchActionId: search.searchActionId,
    setSearchQuery: search.setSearchQuery,
    performSearch: search.performSearch,
    searchNext: search.searchNext,
    searchPrev: search.searchPrev,
    closeSearch: search.closeSearch,
    openSearch: search.openSearch,
    toggleSearch,
    fileMetadata: metadata.fileMetadata,
    isMetadataLoading: metadata.isLoading,
    loadFileMetadata: metadata.loadFileMetadata,
    selectIndex,
    showNext,
    showPrev,
    showFirst,
    showLast,
    isInfoOpen,
    toggleInfoPanel,
    isPlaying: slideshow.isPlaying,
    togglePlayback: slideshow.togglePlayback,
    stopPlayback: slideshow.stopPlayback,
  }
}

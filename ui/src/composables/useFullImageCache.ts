// Placeholder with the image cache's interface; it loads nothing yet.
import { ref, type Ref } from 'vue'
import type { ImageItem } from './folder/imageItem'

export function useFullImageCache(
  _items: Ref<ImageItem[]>,
  _currentIndex: Ref<number>,
  _currentImage: Ref<ImageItem | null>,
  _options: { containerDimensions: Ref<{ width: number; height: number }> },
) {
  return {
    isMainLoading: ref(false),
    requestVersion: ref(0),
    loadFullImage: async () => {},
    rebuildPreloadQueues: () => {},
  }
}

// Placeholder with the view transform's interface; it draws nothing yet.
import { computed, ref, type Ref } from 'vue'
import type { ImageItem } from './folder/imageItem'

export function useViewTransform(currentImage: Ref<ImageItem | null>) {
  const panOffset = ref({ x: 0, y: 0 })
  const containerDimensions = ref({ width: 0, height: 0 })
  const noop = () => {}
  return {
    panOffset,
    isPanning: ref(false),
    imageDimensions: ref<{ width: number; height: number } | null>(null),
    containerDimensions,
    zoomPercentage: computed(() => `${Math.round((currentImage.value?.zoom ?? 1) * 100)}%`),
    imageStyle: computed(() => undefined),
    canPanImage: computed(() => false),
    setImageStageRef: (_el: unknown) => {},
    setCanvasRef: (_el: unknown) => {},
    updateImageDimensions: noop,
    resetPan: noop,
    handlePointerDown: (_e: PointerEvent) => {},
    handlePointerMove: (_e: PointerEvent) => {},
    handlePointerUp: (_e: PointerEvent) => {},
    handleWheel: (_e: WheelEvent) => {},
    zoomIn: (_step?: number) => {},
    zoomOut: (_step?: number) => {},
    rotateRight: noop,
    flipHorizontal: noop,
    setFitMode: (_mode: string) => {},
    applyFitWindow: noop,
    initFitMode: noop,
    renderToCanvas: noop,
    scheduleRender: noop,
  }
}

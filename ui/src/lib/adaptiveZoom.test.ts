import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { reactive, ref, type Ref } from 'vue'
import { installFakeBridge, type FakeBridge } from '../bridge/testing'
import { createImageItem, type ImageItem } from '../composables/folder/imageItem'
import { useViewer } from '../composables/useViewer'
import { fakeBitmap } from '../testing/fakeBitmap'
import { zoomInStep, zoomOutStep } from './adaptiveZoom'

const percent = (zoom: number) => Math.round(zoom * 100)

let bridge: FakeBridge
beforeEach(() => {
  bridge = installFakeBridge()
  bridge.on('decode_image_bytes', () => new Uint8Array([0x89, 0x50, 0x4e, 0x47]).buffer)
})
afterEach(() => bridge.restore())

/** The zoom one Ctrl + key press leaves on an image shown at `zoom`. */
function afterKey(zoom: number, key: string): number {
  const item = reactive(createImageItem('/p/a.png')) as ImageItem
  item.bitmap = fakeBitmap(10, 10)
  item.zoom = zoom
  const items = ref([item]) as Ref<ImageItem[]>
  const viewer = useViewer(items, ref(0), { decodeBitmap: async () => fakeBitmap(10, 10) })
  viewer.onKeyDown(new KeyboardEvent('keydown', { key, ctrlKey: true, cancelable: true }))
  return item.zoom ?? Number.NaN
}

describe('adaptive toolbar zoom against the keyboard step', () => {
  it.each([
    // zoom, toolbar in, toolbar out, keyboard in, keyboard out (percent)
    [0.1, 20, 9, 20, 1],
    [0.05, 6, 4, 15, 1],
    [1, 110, 90, 110, 90],
    [2, 220, 190, 210, 190],
    [3, 330, 270, 310, 290],
  ])('at %s: toolbar %i / %i, keyboard %i / %i', (zoom, tIn, tOut, kIn, kOut) => {
    expect(percent(zoom + zoomInStep(zoom))).toBe(tIn)
    expect(percent(zoom - zoomOutStep(zoom))).toBe(tOut)
    expect(percent(afterKey(zoom, '+'))).toBe(kIn)
    expect(percent(afterKey(zoom, '-'))).toBe(kOut)
  })

  it.each([null, undefined, 0])('an item whose zoom was never set (%s) takes the plain step', (zoom) => {
    expect([zoomInStep(zoom), zoomOutStep(zoom)]).toEqual([0.1, 0.1])
  })
})

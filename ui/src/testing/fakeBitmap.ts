import { vi } from 'vitest'

/** A stand-in for a decoded bitmap; tagged so that Vue leaves it unproxied, as it does real ones. */
export function fakeBitmap(width = 10, height = 10): ImageBitmap & { close: ReturnType<typeof vi.fn> } {
  return { width, height, close: vi.fn(), [Symbol.toStringTag]: 'ImageBitmap' } as never
}

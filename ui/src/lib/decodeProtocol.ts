// Messages between the page and its decoding workers.

export interface DecodeRequest {
  id: number
  bytes: ArrayBuffer
  type: string
}

export type DecodeReply =
  | { id: number; bitmap: ImageBitmap; levels: ImageBitmap[]; error?: undefined }
  | { id: number; error: string; bitmap?: undefined; levels?: undefined }

/** Halved copies are made while their longer side stays at least this long. */
export const reducedLevelMinSide = 480

/** The sizes of the halved copies the worker makes of a width x height bitmap, largest first. */
export function reducedLevelSizes(width: number, height: number): Array<{ width: number; height: number }> {
  const sizes: Array<{ width: number; height: number }> = []
  let w = width
  let h = height
  while (Math.max(w, h) / 2 >= reducedLevelMinSide) {
    w = Math.max(1, Math.round(w / 2))
    h = Math.max(1, Math.round(h / 2))
    sizes.push({ width: w, height: h })
  }
  return sizes
}

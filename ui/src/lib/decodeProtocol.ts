// Messages between the page and its decoding worker.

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

/** A frame of width x height pixels, its first bytes set to `head`. */
export function pixelFrame(width: number, height: number, head: number[] = []): ArrayBuffer {
  const bytes = new Uint8Array(width * height * 4 + 16)
  bytes.set(head)
  const trailer = new DataView(bytes.buffer, width * height * 4)
  trailer.setUint32(0, width, true)
  trailer.setUint32(4, height, true)
  bytes.set(
    [...'PLFRAME1'].map((c) => c.charCodeAt(0)),
    width * height * 4 + 8,
  )
  return bytes.buffer
}

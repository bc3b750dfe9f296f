// The pixel size a JPEG's frame header declares, read from its segments
// without decoding: enough to tell a screen-sized photo from a large one.

const isFrameHeader = (marker: number) => marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc

/** Width and height of a JPEG's frame, unturned; null for other bytes or segments cut before it. */
export function jpegFrameSize(bytes: ArrayBuffer | Uint8Array): { width: number; height: number } | null {
  const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes)
  if (data.length < 4 || data[0] !== 0xff || data[1] !== 0xd8) return null
  let at = 2
  while (at + 4 <= data.length && data[at] === 0xff) {
    const marker = data[at + 1] as number
    if (marker === 0xff) {
      at += 1
      continue
    }
    if (marker === 0xda || marker === 0xd9) return null
    const length = ((data[at + 2] as number) << 8) | (data[at + 3] as number)
    if (length < 2 || at + 2 + length > data.length) return null
    if (isFrameHeader(marker)) {
      if (length < 7) return null
      const height = ((data[at + 5] as number) << 8) | (data[at + 6] as number)
      const width = ((data[at + 7] as number) << 8) | (data[at + 8] as number)
      return width && height ? { width, height } : null
    }
    at += 2 + length
  }
  return null
}

/** The bytes begin as a JPEG does. */
export function isJpeg(bytes: ArrayBuffer): boolean {
  const head = new Uint8Array(bytes, 0, Math.min(3, bytes.byteLength))
  return head.length === 3 && head[0] === 0xff && head[1] === 0xd8 && head[2] === 0xff
}

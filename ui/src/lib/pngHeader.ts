// The pixel size a PNG's header chunk declares, read without decoding.

const signature = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]

/** Width and height from a PNG's IHDR chunk; null for other bytes or a header cut short. */
export function pngSize(bytes: ArrayBuffer | Uint8Array): { width: number; height: number } | null {
  const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes)
  if (data.length < 24 || signature.some((b, i) => data[i] !== b)) return null
  // The first chunk is IHDR: its type at 12..15, then width and height, big-endian.
  if (String.fromCharCode(...data.subarray(12, 16)) !== 'IHDR') return null
  const view = new DataView(data.buffer, data.byteOffset, data.byteLength)
  const width = view.getUint32(16)
  const height = view.getUint32(20)
  return width && height ? { width, height } : null
}

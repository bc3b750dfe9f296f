// The size an SVG document asks for, read from its root element the way the
// web view sizes an image element: width and height, else the viewBox (its
// aspect completing a single given side), else the default replaced size.

export interface SvgSize {
  width: number
  height: number
}

/** The web view's size for a replaced element that gives none. */
export const defaultSvgSize: SvgSize = { width: 300, height: 150 }

// CSS pixels per unit.
const unitPx: Record<string, number> = { '': 1, px: 1, in: 96, cm: 96 / 2.54, mm: 96 / 25.4, q: 96 / 101.6, pt: 4 / 3, pc: 16 }

/** Only the document's start is read: the root tag comes after at most a prolog. */
const scannedBytes = 64 * 1024

function attribute(tag: string, name: string): string | null {
  const match = new RegExp(`\\s${name}\\s*=\\s*(?:"([^"]*)"|'([^']*)')`, 'i').exec(tag)
  return match ? (match[1] ?? match[2] ?? '').trim() : null
}

/** An absolute length in CSS pixels; null for percentages, font-relative units and nonsense. */
function lengthPx(value: string | null): number | null {
  if (!value) return null
  const match = /^([+]?(?:\d+\.?\d*|\.\d+)(?:e[+-]?\d+)?)\s*([a-z]*)$/i.exec(value)
  if (!match) return null
  const scale = unitPx[match[2].toLowerCase()]
  const px = Number(match[1]) * (scale ?? NaN)
  return Number.isFinite(px) && px > 0 ? px : null
}

function viewBoxSize(value: string | null): SvgSize | null {
  if (!value) return null
  const parts = value
    .split(/[\s,]+/)
    .filter(Boolean)
    .map(Number)
  if (parts.length !== 4 || parts.some((n) => !Number.isFinite(n))) return null
  const [, , width, height] = parts
  return width > 0 && height > 0 ? { width, height } : null
}

/** The root svg start tag of the text, comments and the prolog skipped. */
function rootTag(text: string): string | null {
  const stripped = text.replace(/<!--[\s\S]*?-->/g, '')
  const match = /<svg[\s>][^>]*>?/i.exec(stripped)
  return match ? match[0] : null
}

export function svgSizeOfText(text: string): SvgSize {
  const tag = rootTag(text)
  if (!tag) return { ...defaultSvgSize }
  const width = lengthPx(attribute(tag, 'width'))
  const height = lengthPx(attribute(tag, 'height'))
  const box = viewBoxSize(attribute(tag, 'viewBox'))
  if (width && height) return { width, height }
  if (box) {
    if (width) return { width, height: (width * box.height) / box.width }
    if (height) return { width: (height * box.width) / box.height, height }
    return box
  }
  return { width: width ?? defaultSvgSize.width, height: height ?? defaultSvgSize.height }
}

export function svgSizeOf(bytes: ArrayBuffer): SvgSize {
  const head = new Uint8Array(bytes, 0, Math.min(bytes.byteLength, scannedBytes))
  return svgSizeOfText(new TextDecoder('utf-8').decode(head))
}

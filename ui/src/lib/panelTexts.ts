/** The upper-case extension of a file name, "-" when there is none. */
export function fileExtensionOf(name: string | null | undefined): string {
  const parts = (name ?? '').split('.')
  if (parts.length < 2) return '-'
  const last = parts[parts.length - 1]
  return last ? last.toUpperCase() : '-'
}

export function dimensionTextOf(meta: { imageWidth?: unknown; imageHeight?: unknown } | null | undefined): string {
  const width = meta?.imageWidth
  const height = meta?.imageHeight
  if (!width || !height) return '-'
  return `${width} x ${height}`
}

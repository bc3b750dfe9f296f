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

// Metadata fields the information panel shows as the host gave them.
const passedFields = [
  'colorSpace', 'colorProfile', 'deviceManufacturer', 'deviceModel', 'lensModel', 'focalLength', 'isoSpeed',
  'flash', 'aperture', 'meteringMode', 'whiteBalance', 'exposureMode', 'exposureBias', 'exposureTime',
  'exposureProgram', 'longitude', 'latitude', 'iptcDescription',
] as const

export function pickPassedFields(meta: Record<string, unknown> | null | undefined): Record<string, unknown> {
  const out: Record<string, unknown> = {}
  for (const field of passedFields) out[field] = meta?.[field] ?? null
  return out
}

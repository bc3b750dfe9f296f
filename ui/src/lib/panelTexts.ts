import { writtenExtensionOf } from '../composables/folder/imageItem'
import type { FileMetadata } from '../composables/folder/types'
import { formatExifDate, formatFileSize, formatTimestamp } from './format'

/** The upper-case extension of a file name, "-" when there is none. */
export function fileExtensionOf(name: string | null | undefined): string {
  return writtenExtensionOf(name ?? '').toUpperCase() || '-'
}

export function dimensionTextOf(meta: { imageWidth?: unknown; imageHeight?: unknown } | null | undefined): string {
  const width = meta?.imageWidth
  const height = meta?.imageHeight
  if (!width || !height) return '-'
  return `${width} x ${height}`
}

// Metadata fields the information panel shows as the host gave them.
const passedFields = [
  'colorSpace',
  'colorProfile',
  'deviceManufacturer',
  'deviceModel',
  'lensModel',
  'focalLength',
  'isoSpeed',
  'flash',
  'aperture',
  'meteringMode',
  'whiteBalance',
  'exposureMode',
  'exposureBias',
  'exposureTime',
  'exposureProgram',
  'longitude',
  'latitude',
  'iptcDescription',
] as const

export function pickPassedFields(meta: object | null | undefined): Record<string, unknown> {
  const out: Record<string, unknown> = {}
  const record = (meta ?? {}) as Record<string, unknown>
  for (const field of passedFields) out[field] = record[field] ?? null
  return out
}

/** Every metadata input of the information panel: the formatted facts and the fields passed as they are. */
export function metaPanelValues(meta: FileMetadata | null | undefined): Record<string, unknown> {
  return {
    ...pickPassedFields(meta),
    formattedSize: formatFileSize(meta?.size),
    formattedModified: formatTimestamp(meta?.modified),
    formattedCreated: formatTimestamp(meta?.created),
    capturedAt: formatExifDate(meta?.capturedAt),
  }
}

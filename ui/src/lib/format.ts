// Small text helpers shared by the information panel, the settings page, the
// sorter and the recent items.
export { parseExifDate } from '../composables/folder/fileSorter'
export { extensionOf, fileNameOf } from '../composables/folder/imageItem'
import { parseExifDate } from '../composables/folder/fileSorter'

const sizeUnits = ['KB', 'MB', 'GB', 'TB'] as const

/** "1023 B", "1.50 KB", ...; "-" without a count. */
export function formatFileSize(bytes: number | null | undefined): string {
  if (bytes === null || bytes === undefined || Number.isNaN(bytes)) return '-'
  if (bytes < 1024) return `${bytes} B`
  let value = bytes / 1024
  let unit = 0
  while (value >= 1024 && unit < sizeUnits.length - 1) {
    value /= 1024
    unit += 1
  }
  return `${value.toFixed(2)} ${sizeUnits[unit]}`
}

/** Date and time in the system's own format; "-" when missing or 0. */
export function formatTimestamp(ms: number | null | undefined): string {
  if (!ms) return '-'
  const date = new Date(ms)
  if (Number.isNaN(date.getTime())) return '-'
  return date.toLocaleString()
}

/** A recorded capture time shown as a local date, or the text itself when it is no date. */
export function formatExifDate(text: string | null | undefined): string | null {
  const ms = parseExifDate(text)
  if (ms) return formatTimestamp(ms)
  return text ?? null
}

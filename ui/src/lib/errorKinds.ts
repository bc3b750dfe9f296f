import errorList from '../../../config/errors.json'

// The kinds of host failure the page acts on, listed once for the host too
// (config/errors.json). The wire carries only the text: a text is of a kind
// when it carries the mark of one of the kind's error numbers, or one of its
// markers (plain, case-sensitive substrings).
export type HostErrorKind = 'not_found' | 'permission_denied'

const osErrorMark = (n: number) => errorList.osErrorMark.replace('{n}', String(n))

const kinds = errorList.kinds.map((entry) => ({
  kind: entry.kind as HostErrorKind,
  markers: [...entry.osErrors.map(osErrorMark), ...entry.markers],
}))

/** Whether a host error text tells of a failure of the kind. */
export function isHostError(kind: HostErrorKind, text: string | null | undefined): boolean {
  if (!text) return false
  return kinds.some((entry) => entry.kind === kind && entry.markers.some((marker) => text.includes(marker)))
}

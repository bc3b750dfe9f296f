const permissionMarkers = ['Operation not permitted', 'os error 1', 'permission denied', 'EPERM']

/** Whether a host error text says access was refused (plain, case-sensitive substrings). */
export function isPermissionError(text: string | null | undefined): boolean {
  if (!text) return false
  return permissionMarkers.some((marker) => text.includes(marker))
}

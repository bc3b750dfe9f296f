/** Revokes an object URL; the shell's asset URLs and empty values are left alone. */
export function revokeObjectUrl(url: string | null | undefined): void {
  if (!url) return
  if (url.includes('/asset/') || url.startsWith('asset://')) return
  URL.revokeObjectURL(url)
}

/** Revokes an object URL; anything that is not a "blob:" address is left alone. */
export function revokeObjectUrl(url: string | null | undefined): void {
  if (!url || !url.startsWith('blob:')) return
  URL.revokeObjectURL(url)
}

export const thumbnailsVisibleKey = 'pelura-thumbnails-visible'

function storage(): Storage | null {
  try {
    return window.localStorage
  } catch {
    return null
  }
}

/** No entry means visible; otherwise only "1" or "true" (any case) do. */
export function readThumbnailsVisible(): boolean {
  const value = storage()?.getItem(thumbnailsVisibleKey) ?? null
  if (value === null) return true
  return value === '1' || value.toLowerCase() === 'true'
}

export function writeThumbnailsVisible(visible: boolean): void {
  try {
    storage()?.setItem(thumbnailsVisibleKey, visible ? '1' : '0')
  } catch (e) {
    console.error('Failed to store the thumbnail strip visibility:', e)
  }
}

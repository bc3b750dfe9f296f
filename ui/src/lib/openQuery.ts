export interface OpenRequest {
  path: string
  isDirectory: boolean
}

/** The path a window was opened with (openPath, openIsDir), or null. */
export function readOpenQuery(search: string): OpenRequest | null {
  const query = new URLSearchParams(search)
  const path = query.get('openPath')
  if (!path) return null
  const flag = query.get('openIsDir')
  return { path, isDirectory: flag === 'true' || flag === '1' }
}

/**
 * The URI-component form of a path: every UTF-8 byte except ASCII letters,
 * digits and - _ . ! ~ * ' ( ) as %XX, which is what encodeURIComponent keeps.
 */
export function encodePathComponent(path: string): string {
  return encodeURIComponent(path)
}

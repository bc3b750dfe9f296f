import { osType } from '../../bridge'

/**
 * A comparison key for a path: separators unified, "." and ".." segments
 * resolved, repeated and trailing separators dropped; letter case is folded
 * on Windows. Done in the page so that comparing a whole folder costs no
 * host round trip per item.
 */
export function normalizePathKey(path: string, os: string = osType()): string {
  const windows = os === 'windows'
  let text = windows ? path.replace(/\\/g, '/') : path
  const absolute = text.startsWith('/')
  const out: string[] = []
  for (const segment of text.split('/')) {
    if (segment === '' || segment === '.') continue
    if (segment === '..') {
      if (out.length > 0 && out[out.length - 1] !== '..') out.pop()
      else if (!absolute) out.push('..')
      continue
    }
    out.push(segment)
  }
  text = (absolute ? '/' : '') + out.join('/')
  if (text === '') text = absolute ? '/' : '.'
  return windows ? text.toLowerCase() : text
}

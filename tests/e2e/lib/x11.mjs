// Reads top-level X windows (title, size, decoration hints) off the display.
import { execFileSync } from 'node:child_process'

/** [{id, title, width, height}] of the windows with a title, at any depth
 * (a window manager reparents top-level windows into frames of its own). */
export function topLevelWindows() {
  const out = execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8' })
  const windows = []
  for (const line of out.split('\n')) {
    const m = line.match(/^\s+(0x[0-9a-f]+) "(.*)": \(.*\)\s+(\d+)x(\d+)\+/)
    if (m) windows.push({ id: m[1], title: m[2], width: Number(m[3]), height: Number(m[4]) })
  }
  return windows
}

export function windowsTitled(title) {
  return topLevelWindows().filter((w) => w.title === title && w.width > 1 && w.height > 1)
}

export function netWmName(id) {
  const out = execFileSync('xprop', ['-id', id, '_NET_WM_NAME'], { encoding: 'utf8' })
  const m = out.match(/= "(.*)"/)
  return m ? m[1] : null
}

/** True when the window asks the window manager for no decorations. */
export function isUndecorated(id) {
  const out = execFileSync('xprop', ['-id', id, '_MOTIF_WM_HINTS'], { encoding: 'utf8' })
  const m = out.match(/=\s*(.*)$/m)
  if (!m) return false
  const [flags, , decorations] = m[1].split(',').map((v) => Number(v.trim()))
  return (flags & 2) !== 0 && decorations === 0
}

/**
 * True when a window manager runs on the display. The root's
 * _NET_SUPPORTING_WM_CHECK outlives a manager that was stopped, so the window
 * it names must still exist and point back at itself.
 */
export function hasWindowManager() {
  const root = execFileSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { encoding: 'utf8' })
  const id = /window id # (0x[0-9a-f]+)/i.exec(root)?.[1]
  if (!id) return false
  try {
    const own = execFileSync('xprop', ['-id', id, '_NET_SUPPORTING_WM_CHECK'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] })
    return own.toLowerCase().includes(id.toLowerCase())
  } catch {
    return false
  }
}

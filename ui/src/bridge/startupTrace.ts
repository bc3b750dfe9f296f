// The page's start-up steps, handed to the host's start-up trace when the
// host traces (PELURA_TRACE_STARTUP); otherwise nothing is done.

interface TraceChannel {
  postMessage(message: string): void
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, TraceChannel | undefined> }
  }
}

const marked = new Set<string>()

function channel(): TraceChannel | null {
  if (typeof window === 'undefined' || !window.__PELURA__?.startupTrace) return null
  return window.webkit?.messageHandlers?.peluraStartup ?? null
}

function post(to: TraceChannel, step: string, at: number): void {
  // The page's clock as milliseconds since 1970; the host turns it into its own.
  to.postMessage(`${(performance.timeOrigin + at).toFixed(1)} ${step}`)
}

/** Records `step` once per page load, at `at` (the page's clock) or now. */
export function markStartup(step: string, at?: number): void {
  const to = channel()
  if (!to || marked.has(step)) return
  marked.add(step)
  post(to, step, at ?? performance.now())
}

let drawn = false

/** The first photo was drawn on the stage; the frame after it shows it. */
export function markFirstDraw(): void {
  if (drawn || !channel()) return
  drawn = true
  markStartup('first photo drawn')
  requestAnimationFrame(() => markStartup('next frame after the first draw'))
}

/** The document's and the main script's own timings, as the engine recorded them. */
export function markDocumentTimings(): void {
  if (!channel() || typeof performance.getEntriesByType !== 'function') return
  const nav = performance.getEntriesByType('navigation')[0] as PerformanceNavigationTiming | undefined
  if (nav) markStartup('document received', nav.responseEnd)
  for (const entry of performance.getEntriesByType('resource') as PerformanceResourceTiming[]) {
    if (/\/assets\/index-[^/]*\.js$/.test(entry.name)) markStartup('main script received', entry.responseEnd)
  }
}

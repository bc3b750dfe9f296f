import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

let posted: string[]

async function freshTrace(enabled: boolean) {
  vi.resetModules()
  posted = []
  window.__PELURA__ = { label: 'main', osType: 'linux', startupTrace: enabled }
  window.webkit = { messageHandlers: { peluraStartup: { postMessage: (m: string) => void posted.push(m) } } }
  return import('./startupTrace')
}

beforeEach(() => {
  posted = []
})
afterEach(() => {
  delete window.__PELURA__
  delete window.webkit
})

describe('start-up trace', () => {
  it('posts each step once, with the page clock as milliseconds since 1970', async () => {
    const { markStartup } = await freshTrace(true)
    const before = Date.now()
    markStartup('mounted')
    markStartup('mounted')
    markStartup('settings loaded', 12.5)
    expect(posted).toHaveLength(2)
    const [at, ...step] = posted[0].split(' ')
    expect(step.join(' ')).toBe('mounted')
    expect(Number(at)).toBeGreaterThanOrEqual(before - 1)
    expect(Number(at)).toBeLessThan(before + 1000)
    expect(posted[1]).toBe(`${(performance.timeOrigin + 12.5).toFixed(1)} settings loaded`)
  })

  it('posts nothing when the host does not trace', async () => {
    const { markStartup, markFirstDraw } = await freshTrace(false)
    markStartup('mounted')
    markFirstDraw()
    expect(posted).toEqual([])
  })
})

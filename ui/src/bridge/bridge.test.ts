import { afterEach, describe, expect, it } from 'vitest'
import { invoke, listen, listenWindow } from './index'
import { installFakeBridge, type FakeBridge } from './testing'

let bridge: FakeBridge
afterEach(() => bridge?.restore())

describe('bridge events', () => {
  it('delivers an event for another window to global listeners only', async () => {
    bridge = installFakeBridge({ label: 'main' })
    const global: unknown[] = []
    const own: unknown[] = []
    await listen('directory-changed', (e) => global.push(e.payload))
    await listenWindow('directory-changed', (e) => own.push(e.payload))
    bridge.emit('directory-changed', { path: '/a' }, 'main-1')
    bridge.emit('directory-changed', { path: '/b' }, 'main')
    bridge.emit('directory-changed', { path: '/c' })
    expect(global).toEqual([{ path: '/a' }, { path: '/b' }, { path: '/c' }])
    expect(own).toEqual([{ path: '/b' }, { path: '/c' }])
  })

  it('stops delivering after unlisten', async () => {
    bridge = installFakeBridge()
    const seen: unknown[] = []
    const unlisten = await listen('settings-changed', (e) => seen.push(e.payload))
    bridge.emit('settings-changed', 1)
    unlisten()
    bridge.emit('settings-changed', 2)
    expect(seen).toEqual([1])
  })

  it('rejects with the plain error text', async () => {
    bridge = installFakeBridge()
    await expect(invoke('nope')).rejects.toBe('Command nope not found')
  })
})

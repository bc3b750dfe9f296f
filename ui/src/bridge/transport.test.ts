import { afterEach, describe, expect, it, vi } from 'vitest'
import { invoke } from './index'

function answer(body: BodyInit, type: string, status = 200): Response {
  return new Response(body, { status, headers: { 'Content-Type': type } })
}

afterEach(() => {
  vi.unstubAllGlobals()
  delete window.__PELURA__
})

describe('host transport', () => {
  it('asks for shared byte answers only when the web process offers them', async () => {
    const fetch = vi.fn(async () => answer('null', 'application/json'))
    vi.stubGlobal('fetch', fetch)
    await invoke('get_settings')
    window.__PELURA__ = { label: 'main', osType: 'linux', sharedBytes: async () => new ArrayBuffer(0) }
    await invoke('get_settings')
    const headers = fetch.mock.calls.map((c) => (c as unknown as [string, RequestInit])[1].headers as Record<string, string>)
    expect(headers[0]['X-Pelura-Shared']).toBeUndefined()
    expect(headers[1]['X-Pelura-Shared']).toBe('1')
  })

  it('redeems a shared answer by its id and passes plain bytes, JSON and errors through', async () => {
    const shared = new Uint8Array([1, 2, 3]).buffer
    const sharedBytes = vi.fn(async (id: string) => (id === '42' ? shared : new ArrayBuffer(0)))
    window.__PELURA__ = { label: 'main', osType: 'linux', sharedBytes }
    const answers = [
      answer('42', 'application/x-pelura-shared'),
      answer(new Uint8Array([9, 8]), 'application/octet-stream'),
      answer('{"a":1}', 'application/json'),
      answer('读取失败', 'text/plain; charset=utf-8', 500),
    ]
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => answers.shift()),
    )
    expect(await invoke('decode_image_bytes', { path: '/a.jpg' })).toBe(shared)
    expect(sharedBytes).toHaveBeenCalledWith('42')
    expect(new Uint8Array((await invoke('decode_image_bytes', { path: '/b.jpg' })) as ArrayBuffer)).toEqual(new Uint8Array([9, 8]))
    expect(await invoke('get_settings')).toEqual({ a: 1 })
    await expect(invoke('decode_image_bytes', { path: '/c.jpg' })).rejects.toBe('读取失败')
  })
})

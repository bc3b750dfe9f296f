import { afterEach, describe, expect, it, vi } from 'vitest'
import { invoke } from './index'
import { askEarlyForOpenFile, earlyAnswerKeepMs } from './earlyAnswers'
import { installFakeBridge, type FakeBridge } from './testing'
import { decodeAhead } from '../lib/workerDecode'

vi.mock('../lib/workerDecode', () => ({ decodeAhead: vi.fn() }))

let bridge: FakeBridge
afterEach(() => {
  bridge?.restore()
  vi.useRealTimers()
})

function fakeHost(): FakeBridge {
  bridge = installFakeBridge()
  let n = 0
  bridge.on('decode_image_bytes', (args) => `bytes ${++n} of ${args.path}`)
  return bridge
}

const decodeCalls = () => bridge.calls.filter((c) => c.cmd === 'decode_image_bytes').length

describe('early answers', () => {
  it('hands the bytes asked for at boot to the first matching call, once', async () => {
    fakeHost()
    askEarlyForOpenFile('?openPath=%2Fpics%2Fa%20b.PNG&openIsDir=false')
    expect(decodeCalls()).toBe(1)
    // A PNG that fits the screen may come as pixels.
    const screen = { fitWidth: window.innerWidth, fitHeight: window.innerHeight }
    expect(bridge.calls[0]?.args).toEqual({ path: '/pics/a b.PNG', ...screen, pixels: true })
    expect(await invoke('decode_image_bytes', { path: '/pics/a b.PNG' })).toBe('bytes 1 of /pics/a b.PNG')
    expect(decodeCalls()).toBe(1)
    // Taken once: the next call asks the host again.
    expect(await invoke('decode_image_bytes', { path: '/pics/a b.PNG' })).toBe('bytes 2 of /pics/a b.PNG')
  })

  it.each(['/pics/a.JPG', '/pics/layers.psd', '/pics/scan.tiff'])(
    "asks for %s's copy for this screen as pixels, with the photo's size; the plain call takes it",
    async (path) => {
      fakeHost()
      bridge.on('get_image_size', () => ({ width: 6000, height: 4000 }))
      askEarlyForOpenFile(`?openPath=${encodeURIComponent(path)}&openIsDir=false`)
      const screen = { fitWidth: window.innerWidth, fitHeight: window.innerHeight }
      expect(bridge.calls.map((c) => [c.cmd, c.args])).toEqual([
        ['decode_image_bytes', { path, ...screen, pixels: true }],
        ['get_image_size', { path }],
      ])
      expect(await invoke('decode_image_bytes', { path, ...screen })).toBe(`bytes 1 of ${path}`)
      expect(await invoke('get_image_size', { path })).toEqual({ width: 6000, height: 4000 })
      expect(bridge.calls).toHaveLength(2)
    },
  )

  type Box = { fitWidth: number; fitHeight: number }
  const photo = '/pics/a.jpg'
  it.each([
    ['the stage inside the window', true, (w: Box) => ({ path: photo, fitWidth: w.fitWidth - 81, fitHeight: w.fitHeight - 32 })],
    ['a box a pixel wider, as rounding gives', true, (w: Box) => ({ path: photo, ...w, fitWidth: w.fitWidth + 1 })],
    ['a box two pixels wider', false, (w: Box) => ({ path: photo, ...w, fitWidth: w.fitWidth + 2 })],
    ['a box two pixels taller', false, (w: Box) => ({ path: photo, ...w, fitHeight: w.fitHeight + 2 })],
    ['another file', false, () => ({ path: '/pics/b.jpg', fitWidth: 100, fitHeight: 100 })],
    ['the photo itself', false, () => ({ path: photo })],
    ['more arguments', false, () => ({ path: photo, fitWidth: 100, fitHeight: 100, convert: true })],
  ] as const)('a copy asked for the window at boot serves a call for %s: %s', async (_name, served, call) => {
    fakeHost()
    bridge.on('get_image_size', () => ({ width: 6000, height: 4000 }))
    askEarlyForOpenFile(`?openPath=${encodeURIComponent(photo)}&openIsDir=false`)
    const window_ = { fitWidth: window.innerWidth, fitHeight: window.innerHeight }
    const args = call(window_)
    const answer = await invoke('decode_image_bytes', args)
    expect(answer).toBe(served ? `bytes 1 of ${photo}` : `bytes 2 of ${args.path}`)
    expect(decodeCalls()).toBe(served ? 1 : 2)
    // Not served, it still waits for its own call.
    if (!served) expect(await invoke('decode_image_bytes', { path: photo, ...window_ })).toBe(`bytes 1 of ${photo}`)
    await invoke('get_image_size', { path: photo })
  })

  it("asks for a camera RAW file's embedded preview beside its copy and size, and decodes both", async () => {
    bridge = installFakeBridge()
    const preview = new Uint8Array([0xff, 0xd8, 1]).buffer
    const copy = new Uint8Array([0xff, 0xd8, 2]).buffer
    bridge.on('decode_image_bytes', (args) => (args.preview ? preview : copy))
    bridge.on('get_image_size', () => ({ width: 6000, height: 4000 }))
    askEarlyForOpenFile('?openPath=%2Fpics%2FIMG_1.CR2&openIsDir=false')
    const screen = { fitWidth: window.innerWidth, fitHeight: window.innerHeight }
    expect(bridge.calls.map((c) => [c.cmd, c.args])).toEqual([
      ['decode_image_bytes', { path: '/pics/IMG_1.CR2', preview: true, ...screen, pixels: true }],
      ['decode_image_bytes', { path: '/pics/IMG_1.CR2', ...screen, pixels: true }],
      ['get_image_size', { path: '/pics/IMG_1.CR2' }],
    ])
    expect(await invoke('decode_image_bytes', { path: '/pics/IMG_1.CR2', preview: true })).toBe(preview)
    expect(await invoke('decode_image_bytes', { path: '/pics/IMG_1.CR2', ...screen })).toBe(copy)
    expect(decodeAhead).toHaveBeenCalledWith(preview, earlyAnswerKeepMs)
    expect(decodeAhead).toHaveBeenCalledWith(copy, earlyAnswerKeepMs)
  })

  it('begins decoding the bytes it was answered, which the matching call then gets', async () => {
    bridge = installFakeBridge()
    const bytes = new Uint8Array([0xff, 0xd8, 0xff]).buffer
    bridge.on('decode_image_bytes', () => bytes)
    bridge.on('get_image_size', () => ({ width: 6000, height: 4000 }))
    askEarlyForOpenFile('?openPath=%2Fpics%2Fa.jpg&openIsDir=false')
    const screen = { fitWidth: window.innerWidth, fitHeight: window.innerHeight }
    expect(await invoke('decode_image_bytes', { path: '/pics/a.jpg', ...screen })).toBe(bytes)
    expect(decodeAhead).toHaveBeenCalledWith(bytes, earlyAnswerKeepMs)
  })

  it.each([
    ['a folder', '?openPath=%2Fpics&openIsDir=true'],
    ['a folder given as 1', '?openPath=%2Fpics%2Fx.jpg&openIsDir=1'],
    ['no path', '?settings=1'],
    ['an empty path', '?openPath=&openIsDir=false'],
    ['a file the host converts whole', '?openPath=%2Fpics%2Fartwork.ai&openIsDir=false'],
    ['a name without an extension', '?openPath=%2Fpics%2F.jpg&openIsDir=false'],
  ])('asks nothing early for %s', (_what, search) => {
    fakeHost()
    askEarlyForOpenFile(search)
    expect(bridge.calls).toEqual([])
  })

  it.each(['/pics/a.gif', '/pics/a.webp', '/pics/icon.svg'])('asks for %s as the file is, without pixels', (path) => {
    fakeHost()
    askEarlyForOpenFile(`?openPath=${encodeURIComponent(path)}&openIsDir=false`)
    expect(bridge.calls.map((c) => c.args)).toEqual([{ path }])
  })

  it('leaves other paths to the host', async () => {
    fakeHost()
    askEarlyForOpenFile('?openPath=%2Fa.png')
    expect(await invoke('decode_image_bytes', { path: '/b.png' })).toBe('bytes 2 of /b.png')
    expect(await invoke('decode_image_bytes', { path: '/a.png' })).toBe('bytes 1 of /a.png')
  })

  it('lets go of an answer nobody took', async () => {
    vi.useFakeTimers()
    fakeHost()
    askEarlyForOpenFile('?openPath=%2Fa.png')
    vi.advanceTimersByTime(earlyAnswerKeepMs + 1)
    expect(await invoke('decode_image_bytes', { path: '/a.png' })).toBe('bytes 2 of /a.png')
  })

  it('hands a failure over as the host worded it', async () => {
    bridge = installFakeBridge()
    bridge.on('decode_image_bytes', () => {
      throw 'No such file or directory (os error 2)'
    })
    askEarlyForOpenFile('?openPath=%2Fgone.jpg')
    await new Promise((r) => setTimeout(r, 0))
    await expect(invoke('decode_image_bytes', { path: '/gone.jpg' })).rejects.toBe('No such file or directory (os error 2)')
  })
})

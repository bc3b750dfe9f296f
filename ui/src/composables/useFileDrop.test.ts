import { afterEach, describe, expect, it, vi } from 'vitest'
import { ref } from 'vue'
import { installFakeBridge, type FakeBridge } from '../bridge/testing'
import { useFileDrop } from './useFileDrop'

let bridge: FakeBridge | undefined
afterEach(() => bridge?.restore())

function setup(options: { hasImages?: boolean; loading?: boolean; isDirectory?: (path: string) => boolean } = {}) {
  bridge = installFakeBridge()
  bridge.on('path_is_directory', (args) => {
    if (!options.isDirectory) throw 'No such file or directory (os error 2)'
    return options.isDirectory(args.path as string)
  })
  let clock = 1000
  const opened: Array<[string, string]> = []
  const statusMessage = ref('before')
  const drop = useFileDrop({
    hasImages: () => options.hasImages ?? false,
    isLoading: ref(options.loading ?? false),
    statusMessage,
    openDirectory: async (path) => void opened.push(['dir', path]),
    openImageFile: async (path) => void opened.push(['file', path]),
    now: () => clock,
  })
  return { drop, opened, statusMessage, advance: (ms: number) => (clock += ms) }
}

describe('file drop', () => {
  it('opens the first dropped path by its kind', async () => {
    const { drop, opened } = setup({ isDirectory: (p) => p === '/pics' })
    await drop.handleDrop(['/pics', '/b.jpg', '/c.jpg'])
    await drop.handleDrop(['/b.jpg'])
    expect(opened).toEqual([
      ['dir', '/pics'],
      ['file', '/b.jpg'],
    ])
    expect(bridge!.calls.filter((c) => c.cmd === 'path_is_directory').map((c) => c.args)).toEqual([{ path: '/pics' }, { path: '/b.jpg' }])
  })

  it.each([
    [300, 1],
    [499, 1],
    [500, 2],
    [600, 2],
  ])('the same drop again after %i ms opens %i time(s)', async (gap, times) => {
    const { drop, opened, advance } = setup({ isDirectory: () => false })
    await drop.handleDrop(['/a.jpg', '/b.jpg'])
    advance(gap)
    await drop.handleDrop(['/a.jpg', '/b.jpg'])
    expect(opened).toHaveLength(times)
  })

  it('does not treat a different drop as a repeat', async () => {
    const { drop, opened, advance } = setup({ isDirectory: () => false })
    await drop.handleDrop(['/a.jpg'])
    advance(100)
    await drop.handleDrop(['/a.jpg', '/b.jpg'])
    expect(opened).toHaveLength(2)
  })

  it.each([
    ['an empty list', { isDirectory: (): boolean => false }, []],
    ['a window that shows images', { hasImages: true, isDirectory: (): boolean => false }, ['/a.jpg']],
    ['a load under way', { loading: true, isDirectory: (): boolean => false }, ['/a.jpg']],
  ])('ignores a drop on %s', async (_name, options, paths) => {
    const { drop, opened } = setup(options)
    await drop.handleDrop(paths)
    expect(opened).toEqual([])
    expect(bridge!.calls).toEqual([])
  })

  it('an ignored drop does not count as the last accepted one', async () => {
    const loading = ref(true)
    bridge = installFakeBridge()
    bridge.on('path_is_directory', () => false)
    const opened: string[] = []
    const drop = useFileDrop({
      hasImages: () => false,
      isLoading: loading,
      statusMessage: ref(''),
      openDirectory: async () => {},
      openImageFile: async (p) => void opened.push(p),
      now: () => 0,
    })
    await drop.handleDrop(['/a.jpg'])
    loading.value = false
    await drop.handleDrop(['/a.jpg'])
    expect(opened).toEqual(['/a.jpg'])
  })

  it('clears the status and opens nothing when the folder test fails', async () => {
    const { drop, opened, statusMessage } = setup()
    await drop.handleDrop(['/gone'])
    expect(opened).toEqual([])
    expect(statusMessage.value).toBe('')
  })

  it("listens for the window's own drop event", async () => {
    const { drop, opened } = setup({ isDirectory: () => false })
    const unlisten = await drop.register()
    bridge!.emit('drag-drop', { paths: ['/x.png'] }, 'main')
    bridge!.emit('drag-drop', { paths: ['/y.png'] }, 'main-2')
    await vi.waitFor(() => expect(opened).toEqual([['file', '/x.png']]))
    unlisten()
  })
})

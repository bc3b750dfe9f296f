import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { ref } from 'vue'
import { installFakeBridge, type FakeBridge } from '../bridge/testing'
import { useDirectoryWatch } from './useDirectoryWatch'

let bridge: FakeBridge

function setup(directory: string | null = '/pics', recursive = false) {
  const currentDirectory = ref<string | null>(directory)
  const currentImagePath = ref<string | null>('/pics/b.jpg')
  const recursiveSubdirectories = ref(recursive)
  const loadFromDirectory = vi.fn(async () => true)
  const watch = useDirectoryWatch({ currentDirectory, recursiveSubdirectories, currentImagePath, loadFromDirectory })
  return { watch, currentDirectory, currentImagePath, recursiveSubdirectories, loadFromDirectory }
}

beforeEach(() => {
  vi.useFakeTimers()
  bridge = installFakeBridge({ label: 'main-42' })
  bridge.on('watch_directory', () => null)
  bridge.on('unwatch_directory', () => null)
})
afterEach(() => {
  vi.useRealTimers()
  bridge.restore()
})

describe('directory-changed', () => {
  it('folds a burst into one soft refresh 200 ms after the last report', async () => {
    const { watch, loadFromDirectory } = setup()
    const unlisten = await watch.register()
    for (let i = 0; i < 3; i++) {
      bridge.emit('directory-changed', { path: '/pics' }, 'main-42')
      vi.advanceTimersByTime(100)
    }
    expect(loadFromDirectory).not.toHaveBeenCalled()
    vi.advanceTimersByTime(99)
    expect(loadFromDirectory).not.toHaveBeenCalled()
    vi.advanceTimersByTime(1)
    expect(loadFromDirectory).toHaveBeenCalledTimes(1)
    expect(loadFromDirectory).toHaveBeenCalledWith('/pics', '/pics/b.jpg', { refresh: true })
    unlisten()
  })

  it.each([
    ['another folder', '/other', '/pics'],
    ['a folder below the current one', '/pics/sub', '/pics'],
    ['no folder open', '/pics', null],
  ])('ignores reports for %s', async (_name, reported, current) => {
    const { watch, loadFromDirectory } = setup(current)
    const unlisten = await watch.register()
    bridge.emit('directory-changed', { path: reported }, 'main-7')
    vi.advanceTimersByTime(500)
    expect(loadFromDirectory).not.toHaveBeenCalled()
    unlisten()
  })

  it('acts on reports addressed to another window for the same folder', async () => {
    const { watch, loadFromDirectory } = setup()
    const unlisten = await watch.register()
    bridge.emit('directory-changed', { path: '/pics' }, 'main-7')
    vi.advanceTimersByTime(200)
    expect(loadFromDirectory).toHaveBeenCalledTimes(1)
    unlisten()
  })

  it('drops a pending refresh on cleanup and when the folder closes', async () => {
    const { watch, loadFromDirectory, currentDirectory } = setup()
    const unlisten = await watch.register()
    bridge.emit('directory-changed', { path: '/pics' })
    currentDirectory.value = null
    vi.advanceTimersByTime(300)
    currentDirectory.value = '/pics'
    bridge.emit('directory-changed', { path: '/pics' })
    watch.cleanup()
    vi.advanceTimersByTime(300)
    expect(loadFromDirectory).not.toHaveBeenCalled()
    expect(bridge.calls.at(-1)).toEqual({ cmd: 'unwatch_directory', args: { label: 'main-42' } })
    unlisten()
  })
})

describe('updateWatch', () => {
  it('watches the current folder for this window and unwatches without one', async () => {
    const { watch, currentDirectory } = setup()
    await watch.updateWatch()
    currentDirectory.value = null
    await watch.updateWatch()
    expect(bridge.calls).toEqual([
      { cmd: 'watch_directory', args: { label: 'main-42', path: '/pics', recursive: false } },
      { cmd: 'unwatch_directory', args: { label: 'main-42' } },
    ])
  })

  it('watches recursively exactly when the listing is recursive, following the setting', async () => {
    const { watch, recursiveSubdirectories } = setup('/pics', true)
    await watch.updateWatch()
    recursiveSubdirectories.value = false
    await watch.updateWatch()
    expect(bridge.calls.map((c) => c.args)).toEqual([
      { label: 'main-42', path: '/pics', recursive: true },
      { label: 'main-42', path: '/pics', recursive: false },
    ])
  })

  it('logs a failing watch instead of rejecting', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    bridge.on('watch_directory', () => {
      throw 'No such file or directory (os error 2)'
    })
    bridge.on('unwatch_directory', () => {
      throw 'gone'
    })
    const { watch } = setup()
    await expect(watch.updateWatch()).resolves.toBeUndefined()
    watch.cleanup()
    await vi.runAllTimersAsync()
    expect(error).toHaveBeenCalledTimes(2)
    expect(error.mock.calls[0]).toContain('No such file or directory (os error 2)')
    error.mockRestore()
  })
})

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { nextTick, ref, watch, type Ref } from 'vue'
import { installFakeBridge, type FakeBridge } from '../bridge/testing'
import { clearFileMetadataCache, fileMetadataCache, metadataReadsSettled } from './folder/fileSorter'
import type { ImageItem } from './folder/imageItem'
import { fakeBitmap } from '../testing/fakeBitmap'
import { toggledExtensionFilters, useFolderModel } from './useFolderModel'
import { createImageList } from './imageList'
import { initLocalization } from '../i18n'
import { deferred } from '../testing/helpers'

await initLocalization('en')

// A fake folder tree: folder -> file names, answered by list_image_files.
let tree: Record<string, string[] | string>
let bridge: FakeBridge

function setup() {
  const imageItems = ref<ImageItem[]>([]) as Ref<ImageItem[]>
  const currentIndex = ref(0)
  const recursive = ref(false)
  const model = useFolderModel(createImageList(imageItems), currentIndex, { recursiveSubdirectories: recursive })
  const names = () => imageItems.value.map((i) => i.name)
  const current = () => imageItems.value[currentIndex.value]
  return { imageItems, currentIndex, recursive, model, names, current }
}

beforeEach(() => {
  clearFileMetadataCache()
  tree = {}
  bridge = installFakeBridge()
  bridge.on('list_image_files', ({ directory }) => {
    const entry = tree[String(directory)]
    if (entry === undefined) throw 'No such file or directory (os error 2)'
    if (typeof entry === 'string') throw entry
    return entry.map((name) => `${directory}/${name}`)
  })
  bridge.on('plugin:path|dirname', ({ path }) => String(path).replace(/\/[^/]*$/, ''))
  bridge.on('add_recent_item', () => null)
  bridge.on('read_file_metadata', () => {
    throw 'command read_file_metadata is not available in this build'
  })
})
afterEach(() => bridge.restore())

const commands = (name: string) => bridge.calls.filter((c) => c.cmd === name).map((c) => c.args)

describe('opening', () => {
  it('opens a folder, lists it with the recursion setting and records it', async () => {
    tree['/pics'] = ['b.png', 'a.jpg']
    const { model, recursive, names, currentIndex } = setup()
    recursive.value = true
    expect(await model.openDirectory('/pics')).toBe(true)
    expect(commands('list_image_files')).toEqual([{ directory: '/pics', recursive: true }])
    expect(names()).toEqual(['a.jpg', 'b.png'])
    expect(currentIndex.value).toBe(0)
    expect(model.currentDirectory.value).toBe('/pics')
    expect(model.availableExtensions.value).toEqual(['jpg', 'png'])
    expect(model.extensionFilters.value).toEqual(['jpg', 'png'])
    expect(commands('add_recent_item')).toEqual([{ path: '/pics', isDirectory: true }])
    expect(model.isLoading.value).toBe(false)
  })

  it('opens a file with its folder and the file current', async () => {
    tree['/pics'] = ['a.jpg', 'b.jpg', 'c.jpg']
    const { model, current } = setup()
    expect(await model.openImageFile('/pics/b.jpg')).toBe(true)
    expect(current()?.path).toBe('/pics/b.jpg')
    expect(commands('add_recent_item')).toEqual([{ path: '/pics/b.jpg', isDirectory: false }])
  })

  it('opens the folder at its first image when the file is not listed', async () => {
    tree['/pics'] = ['a.jpg', 'b.jpg']
    const { model, currentIndex } = setup()
    expect(await model.openImageFile('/pics/notes.txt')).toBe(true)
    expect(currentIndex.value).toBe(0)
  })

  it('reports an empty folder and still records it', async () => {
    tree['/empty'] = []
    const { model, imageItems } = setup()
    expect(await model.openDirectory('/empty')).toBe(true)
    expect(imageItems.value).toEqual([])
    expect(model.statusMessage.value).toBe('No previewable images in this folder')
    expect(commands('add_recent_item')).toEqual([{ path: '/empty', isDirectory: true }])
  })

  it('keeps the previous folder and lists when a listing fails', async () => {
    tree['/pics'] = ['a.jpg']
    tree['/locked'] = 'Input/output error (os error 5)'
    const { model, names } = setup()
    await model.openDirectory('/pics')
    expect(await model.openDirectory('/locked')).toBe(false)
    expect(names()).toEqual(['a.jpg'])
    expect(model.currentDirectory.value).toBe('/pics')
    expect(model.lastLoadError.value).toBe('Input/output error (os error 5)')
    expect(model.statusMessage.value).toBe('Failed to load images: Input/output error (os error 5)')
    expect(commands('add_recent_item')).toHaveLength(1)
  })

  it('shows a file alone when its folder may not be listed', async () => {
    tree['/private'] = 'Operation not permitted (os error 1)'
    const { model, names } = setup()
    expect(await model.openImageFile('/private/x.jpg')).toBe(true)
    expect(names()).toEqual(['x.jpg'])
    expect(model.currentDirectory.value).toBeNull()
    expect(model.statusMessage.value).toBe('Failed to load images: Operation not permitted (os error 1)')
    expect(commands('add_recent_item')).toEqual([{ path: '/private/x.jpg', isDirectory: false }])
  })

  it('takes the first path of a dialog answer and gives up when cancelled', async () => {
    tree['/pics'] = ['a.jpg']
    const { model } = setup()
    bridge.on('plugin:dialog|open', ({ options }) => ((options as { directory?: boolean }).directory ? ['/pics', '/x'] : null))
    expect(await model.openDirectory()).toBe(true)
    expect(await model.openImageFile()).toBe(false)
    const fileDialog = bridge.calls.filter((c) => c.cmd === 'plugin:dialog|open')[1].args.options as Record<string, unknown>
    expect(fileDialog).toMatchObject({ multiple: false, directory: false })
    expect((fileDialog.filters as Array<{ name: string; extensions: string[] }>)[0].name).toBe('Images')
    expect((fileDialog.filters as Array<{ name: string; extensions: string[] }>)[0].extensions).toHaveLength(38)
  })

  it('matches the preferred path under another spelling without asking the host', async () => {
    tree['/pics'] = ['a.jpg', 'b.jpg']
    const { model, current } = setup()
    await model.loadFromDirectory('/pics', '/pics//./b.jpg')
    expect(current()?.name).toBe('b.jpg')
    expect(bridge.calls.some((c) => c.cmd === 'plugin:path|normalize')).toBe(false)
  })
})

describe('soft refresh', () => {
  it('keeps surviving items, their state and the current image', async () => {
    tree['/pics'] = ['a.jpg', 'b.jpg', 'c.jpg']
    const { model, imageItems, currentIndex, names, current } = setup()
    await model.openDirectory('/pics')
    currentIndex.value = 2
    const bitmap = fakeBitmap()
    Object.assign(imageItems.value[2], {
      bitmap,
      zoom: 2.5,
      rotation: 90,
      flipX: true,
      fitMode: 'window',
      mime: 'image/jpeg',
      width: 10,
      height: 10,
    })
    fileMetadataCache.set('/pics/c.jpg', { size: 3 } as never)

    tree['/pics'] = ['a.jpg', 'aa.jpg', 'b.jpg', 'c.jpg']
    expect(await model.loadFromDirectory('/pics', '/pics/c.jpg', { refresh: true })).toBe(true)
    expect(names()).toEqual(['a.jpg', 'aa.jpg', 'b.jpg', 'c.jpg'])
    expect(current()).toMatchObject({
      path: '/pics/c.jpg',
      zoom: 2.5,
      rotation: 90,
      flipX: true,
      fitMode: 'window',
      mime: 'image/jpeg',
      width: 10,
    })
    expect(current()?.bitmap).toBe(bitmap)
    expect(bitmap.close).not.toHaveBeenCalled()
    expect(fileMetadataCache.has('/pics/c.jpg')).toBe(true)
    expect(model.isLoading.value).toBe(false)
  })

  it('releases removed items and selects the first image when the current one went', async () => {
    tree['/pics'] = ['a.jpg', 'b.jpg']
    const { model, imageItems, currentIndex } = setup()
    await model.openDirectory('/pics')
    currentIndex.value = 1
    const bitmap = fakeBitmap()
    const revoke = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {})
    Object.assign(imageItems.value[1], { bitmap, thumbnailSrc: 'blob:thumb-b' })
    fileMetadataCache.set('/pics/b.jpg', { size: 3 } as never)

    tree['/pics'] = ['a.jpg']
    await model.loadFromDirectory('/pics', '/pics/b.jpg', { refresh: true })
    expect(currentIndex.value).toBe(0)
    expect(bitmap.close).toHaveBeenCalled()
    expect(revoke).toHaveBeenCalledWith('blob:thumb-b')
    expect(fileMetadataCache.has('/pics/b.jpg')).toBe(false)
    revoke.mockRestore()
  })

  it('resets a user filter to every listed extension', async () => {
    tree['/pics'] = ['a.jpg', 'b.png']
    const { model, names } = setup()
    await model.openDirectory('/pics')
    await model.setExtensionFilters(['png'])
    expect(names()).toEqual(['b.png'])
    tree['/pics'] = ['a.jpg', 'b.png', 'c.png']
    await model.loadFromDirectory('/pics', null, { refresh: true })
    expect(model.extensionFilters.value).toEqual(['jpg', 'png'])
    expect(names()).toEqual(['a.jpg', 'b.png', 'c.png'])
  })

  it('keeps the displayed list when the refresh listing fails', async () => {
    tree['/pics'] = ['a.jpg', 'b.jpg']
    const { model, names } = setup()
    await model.openDirectory('/pics')
    tree['/pics'] = 'Input/output error (os error 5)'
    expect(await model.loadFromDirectory('/pics', null, { refresh: true })).toBe(false)
    expect(names()).toEqual(['a.jpg', 'b.jpg'])
    expect(model.statusMessage.value).toBe('Failed to load images: Input/output error (os error 5)')
  })

  it('shows the new files of a folder that went away and was made again', async () => {
    tree['/pics'] = ['a.jpg', 'b.jpg']
    const { model, names, currentIndex } = setup()
    await model.openDirectory('/pics')
    currentIndex.value = 1
    delete tree['/pics']
    expect(await model.loadFromDirectory('/pics', '/pics/b.jpg', { refresh: true })).toBe(false)
    // The folder stays current, so the next change report for it refreshes again.
    expect(model.currentDirectory.value).toBe('/pics')
    expect(model.lastLoadError.value).toBe('No such file or directory (os error 2)')
    tree['/pics'] = ['c.jpg', 'd.jpg', 'e.jpg']
    expect(await model.loadFromDirectory('/pics', '/pics/b.jpg', { refresh: true })).toBe(true)
    expect(names()).toEqual(['c.jpg', 'd.jpg', 'e.jpg'])
    expect(currentIndex.value).toBe(0)
    expect(model.statusMessage.value).toBe('')
    expect(model.lastLoadError.value).toBeNull()
  })
})

describe('isSoftRefreshing', () => {
  it('is raised while watchers react to a replaced list and lowered afterwards', async () => {
    tree['/pics'] = ['a.jpg', 'b.png']
    const { model, imageItems } = setup()
    const seen: boolean[] = []
    watch(imageItems, () => seen.push(model.isSoftRefreshing.value))
    await model.openDirectory('/pics')
    await nextTick()
    await model.setExtensionFilters(['png'])
    await nextTick()
    tree['/pics'] = ['a.jpg', 'b.png', 'c.png']
    await model.loadFromDirectory('/pics', null, { refresh: true })
    await nextTick()
    expect(seen).toEqual([true, true, true])
    await Promise.resolve()
    expect(model.isSoftRefreshing.value).toBe(false)
  })
})

describe('filter and sort', () => {
  it('hides filtered-out items and releases their images', async () => {
    tree['/pics'] = ['a.jpg', 'b.png']
    const { model, names } = setup()
    await model.openDirectory('/pics')
    const jpg = model.allItems.value[0]
    const bitmap = fakeBitmap()
    Object.assign(jpg, { bitmap, loadError: 'x', zoom: 3 })
    await model.setExtensionFilters(['PNG'])
    expect(names()).toEqual(['b.png'])
    expect(jpg).toMatchObject({ bitmap: null, loadError: null, zoom: 3 })
    expect(bitmap.close).toHaveBeenCalled()
  })

  it.each([
    ['a name with two dots by its last extension', '/pics', ['IMG.edited.jpg', 'b.png'], ['JPG'], ['IMG.edited.jpg']],
    ['names in a folder with a dot by their own extension', '/home/u/my.photos', ['a.jpg', 'b.png'], ['png'], ['b.png']],
  ])('offers and filters %s', async (_name, folder, files, filters, shown) => {
    tree[folder] = files
    const { model, names } = setup()
    await model.openDirectory(folder)
    expect(model.availableExtensions.value).toEqual(['jpg', 'png'])
    await model.setExtensionFilters(filters)
    expect(names()).toEqual(shown)
  })

  it('toggles an extension filter case-insensitively, keeping insertion order', async () => {
    tree['/pics'] = ['a.jpg', 'b.png', 'c.gif']
    const { model, names } = setup()
    await model.openDirectory('/pics')
    await model.setExtensionFilters(['jpg', 'PNG'])
    const steps: Array<[string[], string[]]> = []
    for (const extension of ['png', 'GIF', 'Jpg']) {
      await model.toggleExtensionFilter(extension)
      steps.push([model.extensionFilters.value, names()])
    }
    expect(steps).toEqual([
      [['jpg'], ['a.jpg']],
      [
        ['jpg', 'gif'],
        ['a.jpg', 'c.gif'],
      ],
      [['gif'], ['c.gif']],
    ])
  })

  it('an empty filter shows everything', () => {
    expect(toggledExtensionFilters(['jpg'], 'JPG')).toEqual([])
    expect(toggledExtensionFilters(['jpg'], 'png')).toEqual(['jpg', 'png'])
  })

  it('keeps the current image selected across a sort change', async () => {
    tree['/pics'] = ['a.jpg', 'b.jpg', 'c.jpg']
    const { model, current, currentIndex, names } = setup()
    await model.openDirectory('/pics')
    currentIndex.value = 0
    await model.setSort('name', 'desc')
    expect(names()).toEqual(['c.jpg', 'b.jpg', 'a.jpg'])
    expect(current()?.name).toBe('a.jpg')
  })
})

describe('overlapping rebuilds and loads', () => {
  it('lets only the newest sort publish, with a matching index', async () => {
    tree['/pics'] = ['a.jpg', 'b.jpg', 'c.jpg']
    const { model, current, currentIndex, names } = setup()
    await model.openDirectory('/pics')
    currentIndex.value = 1
    // The first sort waits on metadata; the second one needs none.
    const slow = deferred<never>()
    clearFileMetadataCache()
    bridge.on('read_file_metadata', () => slow.promise)
    const first = model.setSort('size', 'asc')
    bridge.on('read_file_metadata', () => Promise.reject('none'))
    const second = model.setSort('name', 'desc')
    await second
    expect(names()).toEqual(['c.jpg', 'b.jpg', 'a.jpg'])
    slow.reject('late')
    await first
    expect(names()).toEqual(['c.jpg', 'b.jpg', 'a.jpg'])
    expect(current()?.name).toBe('b.jpg')
  })

  it('discards a listing overtaken by a later folder change', async () => {
    tree['/new'] = ['n.jpg']
    const slow = deferred<string[]>()
    const { model, names } = setup()
    bridge.on('list_image_files', ({ directory }) => (directory === '/old' ? slow.promise : ['/new/n.jpg']))
    const older = model.openDirectory('/old')
    expect(await model.openDirectory('/new')).toBe(true)
    slow.resolve(['/old/o.jpg'])
    expect(await older).toBe(false)
    expect(names()).toEqual(['n.jpg'])
    expect(model.currentDirectory.value).toBe('/new')
    expect(model.isLoading.value).toBe(false)
    expect(commands('add_recent_item')).toEqual([{ path: '/new', isDirectory: true }])
  })

  it('does not let a refresh of the old folder overtake a folder change', async () => {
    tree['/old'] = ['o.jpg']
    const { model, names } = setup()
    await model.openDirectory('/old')
    const slow = deferred<string[]>()
    bridge.on('list_image_files', ({ directory }) => (directory === '/new' ? slow.promise : ['/old/o.jpg', '/old/p.jpg']))
    const opening = model.openDirectory('/new')
    expect(await model.loadFromDirectory('/old', null, { refresh: true })).toBe(false)
    slow.resolve(['/new/n.jpg'])
    await opening
    expect(names()).toEqual(['n.jpg'])
    expect(model.currentDirectory.value).toBe('/new')
  })

  it('leaves a change reported during a full load to that load', async () => {
    const { model, names } = setup()
    const slow = deferred<string[]>()
    bridge.on('list_image_files', () => slow.promise)
    const opening = model.openDirectory('/new')
    await vi.waitFor(() => expect(commands('list_image_files')).toHaveLength(1))
    const refreshing = model.loadFromDirectory('/new', null, { refresh: true })
    await new Promise((r) => setTimeout(r, 0))
    expect(commands('list_image_files')).toHaveLength(1)
    slow.resolve(['/new/n.jpg'])
    expect(await refreshing).toBe(false)
    expect(await opening).toBe(true)
    expect(names()).toEqual(['n.jpg'])
    expect(commands('add_recent_item')).toEqual([{ path: '/new', isDirectory: true }])
  })
})

describe('metadata behind the name order', () => {
  // Holds every read_file_metadata request until released; the size is the file's number.
  function holdMetadata() {
    const held: Array<{ path: string; release: () => void }> = []
    let inFlight = 0
    let peak = 0
    bridge.on('read_file_metadata', ({ path }) => {
      inFlight += 1
      peak = Math.max(peak, inFlight)
      return new Promise((resolve) => {
        held.push({
          path: String(path),
          release: () => {
            inFlight -= 1
            resolve({ size: Number(String(path).match(/(\d+)\.jpg$/)![1]) })
          },
        })
      })
    })
    const releaseAll = async () => {
      while (held.length > 0) {
        for (const read of held.splice(0)) read.release()
        await new Promise((r) => setTimeout(r, 0))
      }
    }
    return { held, releaseAll, peak: () => peak }
  }
  const files = (n: number) => Array.from({ length: n }, (_, i) => `f${(i * 7) % n}.jpg`)

  it('shows the list sorted by name before any metadata answer, and fills the cache afterwards', async () => {
    tree['/pics'] = files(30)
    const reads = holdMetadata()
    const { model, names } = setup()
    expect(await model.openDirectory('/pics')).toBe(true)
    expect(names().slice(0, 3)).toEqual(['f0.jpg', 'f1.jpg', 'f2.jpg'])
    expect(model.isLoading.value).toBe(false)
    expect(fileMetadataCache.size).toBe(0)
    expect(reads.held.length).toBe(0)
    // The reads start once the list has had a frame to show.
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 5)))
    expect(reads.held.length).toBe(8)
    await reads.releaseAll()
    await metadataReadsSettled()
    expect(fileMetadataCache.size).toBe(30)
    expect(fileMetadataCache.get('/pics/f12.jpg')?.size).toBe(12)
    expect(reads.peak()).toBe(8)
  })

  it('a sort change during the background reads reads no path twice', async () => {
    tree['/pics'] = files(30)
    const reads = holdMetadata()
    const { model, names } = setup()
    await model.openDirectory('/pics')
    for (const read of reads.held.splice(0, 3)) read.release()
    const sorting = model.setSort('size', 'desc')
    await reads.releaseAll()
    await sorting
    expect(names().slice(0, 3)).toEqual(['f29.jpg', 'f28.jpg', 'f27.jpg'])
    const asked = commands('read_file_metadata').map((a) => a.path)
    expect(asked).toHaveLength(30)
    expect(new Set(asked).size).toBe(30)
    expect(reads.peak()).toBe(8)
  })

  it('background reads queued before the cache was emptied never start', async () => {
    tree['/a'] = files(5)
    tree['/b'] = ['x.jpg']
    holdMetadata()
    const { model } = setup()
    await model.openDirectory('/a')
    await model.openDirectory('/b')
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 5)))
    expect(commands('read_file_metadata').map((a) => a.path)).toEqual(['/b/x.jpg'])
  })

  it('other keys read before the list is shown', async () => {
    tree['/pics'] = files(12)
    const reads = holdMetadata()
    const { model, names } = setup()
    await model.openDirectory('/pics')
    await reads.releaseAll()
    await metadataReadsSettled()
    model.sortKey.value = 'size'
    tree['/pics'] = [...files(12), 'f99.jpg']
    const refreshing = model.loadFromDirectory('/pics', null, { refresh: true })
    await new Promise((r) => setTimeout(r, 0))
    expect(names()).not.toContain('f99.jpg')
    await reads.releaseAll()
    await refreshing
    expect(names().at(-1)).toBe('f99.jpg')
    expect(commands('read_file_metadata').filter((a) => a.path === '/pics/f99.jpg')).toHaveLength(1)
  })
})

// Opening a path that does not exist lists nothing and says why.
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { ref, type Ref } from 'vue'
import { installFakeBridge, type FakeBridge } from '../bridge/testing'
import type { ImageItem } from './folder/imageItem'
import { useFolderModel } from './useFolderModel'
import { createImageList } from './imageList'
import { initLocalization } from '../i18n'

await initLocalization('en')

let bridge: FakeBridge
const existing = new Map<string, boolean | string>()

beforeEach(() => {
  existing.clear()
  bridge = installFakeBridge()
  bridge.on('path_is_directory', ({ path }) => {
    const entry = existing.get(String(path))
    if (entry === undefined) throw 'No such file or directory (os error 2)'
    if (typeof entry === 'string') throw entry
    return entry
  })
  bridge.on('list_image_files', ({ directory }) => [`${directory}/a.png`, `${directory}/b.png`])
  bridge.on('plugin:path|dirname', ({ path }) => String(path).replace(/\/[^/]*$/, ''))
  bridge.on('add_recent_item', () => null)
  bridge.on('read_file_metadata', () => Promise.reject('no metadata'))
})
afterEach(() => bridge.restore())

function setup() {
  const imageItems = ref<ImageItem[]>([]) as Ref<ImageItem[]>
  const model = useFolderModel(createImageList(imageItems), ref(0), { recursiveSubdirectories: ref(false) })
  return { imageItems, model }
}

const called = (cmd: string) => bridge.calls.filter((c) => c.cmd === cmd)

describe('a path that does not exist', () => {
  it.each([
    ['a file', (m: ReturnType<typeof useFolderModel>) => m.openImageFile('/pics/typo.jpg'), 'No such file or directory (os error 2)'],
    ['a folder', (m: ReturnType<typeof useFolderModel>) => m.openDirectory('/pics/gone'), 'No such file or directory (os error 2)'],
  ])('as %s lists nothing and reports the error', async (_name, open, detail) => {
    existing.set('/pics', true)
    const { imageItems, model } = setup()
    expect(await open(model)).toBe(false)
    expect(imageItems.value).toEqual([])
    expect(model.lastLoadError.value).toBe(detail)
    expect(model.statusMessage.value).toBe(`Failed to load images: ${detail}`)
    expect(called('list_image_files')).toEqual([])
    expect(called('add_recent_item')).toEqual([])
  })

  it('a path under a file ("not a directory") is missing too', async () => {
    existing.set('/pics/a.png/x.jpg', 'Not a directory (os error 20)')
    const { imageItems, model } = setup()
    expect(await model.openImageFile('/pics/a.png/x.jpg')).toBe(false)
    expect(imageItems.value).toEqual([])
  })

  it('an existing file opens with its folder; a test failing otherwise leaves it to the listing', async () => {
    existing.set('/pics/b.png', false)
    existing.set('/locked/b.png', 'Permission denied (os error 13)')
    const { imageItems, model } = setup()
    expect(await model.openImageFile('/pics/b.png')).toBe(true)
    expect(imageItems.value.map((i) => i.name)).toEqual(['a.png', 'b.png'])
    expect(await model.openImageFile('/locked/b.png')).toBe(true)
    expect(called('list_image_files').map((c) => c.args.directory)).toEqual(['/pics', '/locked'])
  })

  it('an empty window shows an image before the host has answered, and takes a missing one away', async () => {
    let answer: (() => void) | undefined
    bridge.on(
      'path_is_directory',
      () => new Promise((_resolve, reject) => (answer = () => reject('No such file or directory (os error 2)'))),
    )
    const { imageItems, model } = setup()
    const opened = model.openImageFile('/pics/typo.jpg')
    expect(imageItems.value.map((i) => i.path)).toEqual(['/pics/typo.jpg'])
    answer?.()
    expect(await opened).toBe(false)
    expect(imageItems.value).toEqual([])
    expect(model.statusMessage.value).toBe('Failed to load images: No such file or directory (os error 2)')
  })

  it('a missing file opened over a shown folder leaves the folder shown', async () => {
    existing.set('/pics/b.png', false)
    const { imageItems, model } = setup()
    expect(await model.openImageFile('/pics/b.png')).toBe(true)
    expect(await model.openImageFile('/pics/typo.jpg')).toBe(false)
    expect(imageItems.value.map((i) => i.name)).toEqual(['a.png', 'b.png'])
    expect(model.lastLoadError.value).toBe('No such file or directory (os error 2)')
  })
})

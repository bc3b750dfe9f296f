import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import { ref, type Ref } from 'vue'
import I18NextVue from 'i18next-vue'
import { installFakeBridge, type FakeBridge } from './bridge/testing'
import { i18n, initLocalization } from './i18n'
import { createImageItem, type ImageItem } from './composables/folder/imageItem'
import type { ImageList } from './composables/imageList'

// The folder model is replaced by a recorder, so these cases check only
// how the window routes paths.
const folder = vi.hoisted(() => ({
  calls: [] as Array<[string, unknown?]>,
  succeed: true,
  lastLoadError: null as string | null,
  picked: null as string | null,
  items: null as unknown as Ref<ImageItem[]>,
  // Shows an opened file at once, as the folder model does in an empty window.
  showsAtOnce: false,
}))

vi.mock('./composables/useFolderModel', () => ({
  useFolderModel: (images: ImageList) => {
    // The cases publish lists as the folder model would.
    folder.items = images.items as Ref<ImageItem[]>
    const lastLoadError = ref<string | null>(null)
    const open = (kind: string) => async (path?: string) => {
      folder.calls.push([kind, path])
      if (folder.showsAtOnce && kind === 'openImageFile' && path) folder.items.value = [createImageItem(path)]
      lastLoadError.value = folder.succeed ? null : folder.lastLoadError
      return folder.succeed
    }
    const pick = (kind: string) => async () => {
      folder.calls.push([kind])
      return folder.picked
    }
    const extensionFilters = ref<string[]>(['jpg', 'PNG'])
    return {
      isLoading: ref(false),
      isSoftRefreshing: ref(false),
      statusMessage: ref(''),
      currentDirectory: ref(null),
      lastLoadError,
      extensionFilters,
      sortKey: ref('name'),
      sortOrder: ref('asc'),
      availableExtensions: ref([]),
      openImageFile: open('openImageFile'),
      openDirectory: open('openDirectory'),
      loadFromDirectory: async () => true,
      pickImageFile: pick('pickImageFile'),
      pickDirectory: pick('pickDirectory'),
      setExtensionFilters: (list: string[]) => {
        folder.calls.push(['setExtensionFilters', list])
        extensionFilters.value = list
      },
      toggleExtensionFilter: (extension: string) => folder.calls.push(['toggleExtensionFilter', extension]),
      setSort: () => {},
      loadThumbnail: () => {},
      setThumbnailVisibleRange: () => {},
    }
  },
}))

const { default: App } = await import('./App.vue')
const { default: ViewerStage } = await import('./components/ViewerStage.vue')
const { default: ToolbarFooter } = await import('./components/ToolbarFooter.vue')

let bridge: FakeBridge
let wrapper: VueWrapper | undefined

const flush = () => new Promise((resolve) => setTimeout(resolve, 0))

async function mountApp(search = '', os = 'linux') {
  window.history.replaceState(null, '', '/index.html' + search)
  bridge = installFakeBridge({ osType: os })
  bridge.on('get_settings', () => ({
    recursiveSubdirectories: true,
    theme: 'dark',
    language: 'en',
    autoplayIntervalMs: 2000,
    wheelZoomStep: 0.1,
  }))
  bridge.on('get_recent_items', () => [])
  bridge.on('open_main_window', () => null)
  bridge.on('open_settings_window', () => null)
  bridge.on('plugin:window|is_fullscreen', () => false)
  wrapper = mount(App, { attachTo: document.body, global: { plugins: [[I18NextVue, { i18next: i18n }]] } })
  await flush()
  return wrapper
}

function showImages() {
  folder.items.value = [createImageItem('/pics/a.jpg')]
}

const hostCalls = (cmd: string) => bridge.calls.filter((c) => c.cmd === cmd).map((c) => c.args)

beforeAll(async () => {
  const b = installFakeBridge()
  await initLocalization('en')
  b.restore()
})
beforeEach(() => {
  folder.calls = []
  folder.succeed = true
  folder.lastLoadError = null
  folder.picked = null
  folder.showsAtOnce = false
  localStorage.clear()
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  bridge?.restore()
  window.history.replaceState(null, '', '/')
})

describe('main window', () => {
  it('shows "Pelura" and the empty state when nothing is open', async () => {
    const w = await mountApp()
    expect(w.find('[data-testid="title-bar-title"]').text()).toBe('Pelura')
    expect(w.find('[data-testid="empty-state"]').exists()).toBe(true)
    expect(folder.calls).toEqual([])
  })

  it.each([
    ['?openPath=C%3A%5Cpics&openIsDir=1', [['openDirectory', 'C:\\pics']]],
    ['?openPath=%2Fa%2Fb.jpg&openIsDir=yes', [['openImageFile', '/a/b.jpg']]],
    ['?openPath=&openIsDir=true', []],
  ])('opens the URL query %s here', async (search, calls) => {
    await mountApp(search)
    expect(folder.calls).toEqual(calls)
  })

  it('renders a window opened on an image with the viewer from its first render, not the empty state', async () => {
    folder.showsAtOnce = true
    // mountApp's own steps, without waiting: what mount renders is the first render.
    window.history.replaceState(null, '', '/index.html?openPath=%2Fa%2Fb.jpg&openIsDir=false')
    bridge = installFakeBridge({ osType: 'linux' })
    bridge.on('get_recent_items', () => [])
    bridge.on('plugin:window|is_fullscreen', () => false)
    wrapper = mount(App, { attachTo: document.body, global: { plugins: [[I18NextVue, { i18next: i18n }]] } })
    expect(wrapper.find('[data-testid="empty-state"]').exists()).toBe(false)
    expect(wrapper.findComponent(ViewerStage).exists()).toBe(true)
    await flush()
  })

  it('asks once more with the dialog after a permission error', async () => {
    folder.succeed = false
    folder.lastLoadError = 'Operation not permitted (os error 1)'
    folder.picked = '/granted'
    await mountApp('?openPath=%2Flocked&openIsDir=true')
    expect(folder.calls).toEqual([['openDirectory', '/locked'], ['pickDirectory'], ['openDirectory', '/granted']])
  })

  it('offers no dialog for other failures', async () => {
    folder.succeed = false
    folder.lastLoadError = 'Input/output error (os error 5)'
    await mountApp('?openPath=%2Fbroken&openIsDir=true')
    expect(folder.calls).toEqual([['openDirectory', '/broken']])
  })

  it('opens a forwarded path here while empty and in a new window once it shows images', async () => {
    await mountApp()
    bridge.emit('app-open-path', { path: '/first', isDirectory: true }, 'main')
    await flush()
    expect(folder.calls).toEqual([['openDirectory', '/first']])
    showImages()
    await flush()
    bridge.emit('app-open-path', { path: 'C:\\My Pics\\a&b.jpg', isDirectory: false }, 'main')
    await flush()
    expect(folder.calls).toHaveLength(1)
    expect(hostCalls('open_main_window')).toEqual([{ openPath: 'C%3A%5CMy%20Pics%5Ca%26b.jpg', isDirectory: false }])
  })

  it('shows the dialog here, then opens the choice in a new window, for Ctrl+O and Ctrl+Shift+O', async () => {
    await mountApp()
    showImages()
    await flush()
    folder.picked = '/other/x.png'
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'o', ctrlKey: true }))
    await flush()
    folder.picked = '/other'
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'O', ctrlKey: true, shiftKey: true }))
    await flush()
    expect(folder.calls).toEqual([['pickImageFile'], ['pickDirectory']])
    expect(hostCalls('open_main_window')).toEqual([
      { openPath: '%2Fother%2Fx.png', isDirectory: false },
      { openPath: '%2Fother', isDirectory: true },
    ])
  })

  it.each([
    ['Ctrl with a capital O but no Shift', { key: 'O', ctrlKey: true }, 'body'],
    ['o without Ctrl', { key: 'o' }, 'body'],
    ['Ctrl+O typed into a text field', { key: 'o', ctrlKey: true }, 'input'],
  ])('ignores %s', async (_name, init, target) => {
    await mountApp()
    const input = document.createElement('input')
    document.body.appendChild(input)
    const el = target === 'input' ? input : document.body
    const event = new KeyboardEvent('keydown', { ...init, bubbles: true, cancelable: true })
    el.dispatchEvent(event)
    await flush()
    expect(folder.calls).toEqual([])
    expect(event.defaultPrevented).toBe(false)
    input.remove()
  })

  it('opens the settings window with Ctrl+,', async () => {
    await mountApp()
    window.dispatchEvent(new KeyboardEvent('keydown', { key: ',', ctrlKey: true }))
    await flush()
    expect(hostCalls('open_settings_window')).toEqual([{}])
  })

  it('uses the Command key on macOS, with no menu bar and no open shortcuts', async () => {
    const w = await mountApp('', 'macos')
    window.dispatchEvent(new KeyboardEvent('keydown', { key: ',', ctrlKey: true }))
    window.dispatchEvent(new KeyboardEvent('keydown', { key: ',', metaKey: true }))
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'o', metaKey: true }))
    await flush()
    expect(hostCalls('open_settings_window')).toEqual([{}])
    expect(folder.calls).toEqual([])
    expect(w.find('[data-testid="menu-bar"]').exists()).toBe(false)
    expect(w.find('[data-testid="window-close"]').exists()).toBe(false)
    expect(w.find('[data-testid="strip-toggle"]').attributes('aria-label')).toBe('Hide Thumbnails')
  })

  it('keeps the strip visibility in local storage and ignores the menu event on an empty page', async () => {
    const w = await mountApp()
    bridge.emit('menu-toggle-thumbnails', null, 'main')
    await flush()
    expect(localStorage.getItem('pelura-thumbnails-visible')).toBeNull()
    showImages()
    await flush()
    expect(w.find('[data-testid="thumbnail-sidebar"]').exists()).toBe(true)
    bridge.emit('menu-toggle-thumbnails', null, 'main')
    await flush()
    expect(localStorage.getItem('pelura-thumbnails-visible')).toBe('0')
    expect(w.find('[data-testid="thumbnail-sidebar"]').exists()).toBe(false)
  })

  it('starts with the strip hidden when storage says so', async () => {
    localStorage.setItem('pelura-thumbnails-visible', 'false')
    const w = await mountApp()
    showImages()
    await flush()
    expect(w.find('[data-testid="thumbnail-sidebar"]').exists()).toBe(false)
  })

  it("hands the stage's filter toggles to the folder model", async () => {
    const w = await mountApp()
    showImages()
    await flush()
    const stage = w.findComponent(ViewerStage)
    stage.vm.$emit('filter-toggle', 'png')
    stage.vm.$emit('filter-toggle', 'GIF')
    expect(folder.calls).toEqual([
      ['toggleExtensionFilter', 'png'],
      ['toggleExtensionFilter', 'GIF'],
    ])
  })

  it('stops hearing host events after unmount', async () => {
    const w = await mountApp()
    w.unmount()
    wrapper = undefined
    bridge.emit('app-open-path', { path: '/late', isDirectory: true }, 'main')
    bridge.emit('drag-drop', { paths: ['/late.jpg'] }, 'main')
    await flush()
    expect(folder.calls).toEqual([])
    expect(bridge.calls.filter((c) => c.cmd === 'path_is_directory')).toEqual([])
  })
})

describe('viewer controls in the window', () => {
  afterEach(() => vi.restoreAllMocks())
  const stageAlert = (w: VueWrapper) => w.find('[data-testid="stage-status"]')

  async function withImages(paths = ['/pics/a.jpg', '/pics/b.jpg']) {
    const w = await mountApp()
    bridge.on('path_is_directory', () => false)
    for (const cmd of ['copy_file_to_clipboard', 'copy_path_to_clipboard', 'open_in_default_app', 'plugin:opener|reveal_item_in_dir'])
      bridge.on(cmd, () => null)
    folder.items.value = paths.map((p) => createImageItem(p))
    await flush()
    return w
  }

  it.each([
    ['copy-file', 'copy_file_to_clipboard'],
    ['copy-path', 'copy_path_to_clipboard'],
    ['open-default', 'open_in_default_app'],
    ['reveal', 'plugin:opener|reveal_item_in_dir'],
  ])('%s reaches %s with the current path and shows nothing on success', async (action, cmd) => {
    const w = await withImages()
    w.findComponent(ViewerStage).vm.$emit('context-action', action)
    await flush()
    expect(hostCalls(cmd)).toEqual([{ path: '/pics/a.jpg' }])
    expect(stageAlert(w).exists()).toBe(false)
    expect(hostCalls('get_apps_for_file')).toEqual([])
  })

  it('answers a vanished file with the host error and copies nothing', async () => {
    const w = await withImages()
    bridge.on('path_is_directory', () => {
      throw 'No such file or directory (os error 2)'
    })
    vi.spyOn(console, 'error').mockImplementation(() => {})
    w.findComponent(ViewerStage).vm.$emit('context-action', 'copy-file')
    await flush()
    await flush()
    expect(hostCalls('copy_file_to_clipboard')).toEqual([])
    expect(stageAlert(w).text()).toContain('No such file or directory (os error 2)')
  })

  it('shows a failed copy in the stage alert', async () => {
    const w = await withImages()
    bridge.on('copy_file_to_clipboard', () => {
      throw '执行命令失败: no clipboard is available'
    })
    vi.spyOn(console, 'error').mockImplementation(() => {})
    w.findComponent(ViewerStage).vm.$emit('context-action', 'copy-file')
    await flush()
    await flush()
    // The host's prefix in the window's language, its detail as the system said it.
    expect(stageAlert(w).text()).toContain('Command failed: no clipboard is available')
  })

  it('acts on the image shown when the choice arrives, after the list was replaced', async () => {
    const w = await withImages()
    folder.items.value = [createImageItem('/other/z.jpg')]
    await flush()
    w.findComponent(ViewerStage).vm.$emit('context-action', 'copy-path')
    await flush()
    expect(hostCalls('copy_path_to_clipboard')).toEqual([{ path: '/other/z.jpg' }])
  })

  it('wires the toolbar: adaptive zoom, next, and the information panel', async () => {
    const w = await withImages()
    const current = folder.items.value[0]
    current.zoom = 0.1
    const toolbar = w.findComponent(ToolbarFooter)
    toolbar.vm.$emit('zoomOut')
    expect(Math.round(current.zoom! * 100)).toBe(9)
    current.zoom = 2
    toolbar.vm.$emit('zoomIn')
    expect(Math.round(current.zoom! * 100)).toBe(220)
    toolbar.vm.$emit('toggleInfo')
    await flush()
    expect(w.find('[data-testid="meta-panel"]').exists()).toBe(true)
    toolbar.vm.$emit('toggleInfo')
    await flush()
    expect(w.find('[data-testid="meta-panel"]').exists()).toBe(false)
    toolbar.vm.$emit('next')
    await flush()
    expect(w.get('[data-testid="toolbar-page"]').text()).toBe('2/2')
  })

  it.each([
    ['fitActual', { fitMode: 'window', zoom: 0.5 }, { fitMode: 'actual', zoom: 1 }],
    ['fitWindow', { fitMode: 'actual', zoom: 0.5 }, { fitMode: 'window' }],
    ['rotateRight', {}, { rotation: 90, flipX: false }],
    ['flipHorizontal', {}, { rotation: 0, flipX: true }],
  ] as const)('the toolbar button %s does its own action', async (button, start, expected) => {
    const w = await withImages()
    const current = folder.items.value[0]
    Object.assign(current, start)
    await w.get(`[data-testid="toolbar-${button}"] button`).trigger('click')
    await flush()
    expect(current).toMatchObject(expected)
  })

  it('the toolbar plays and pauses the slideshow', async () => {
    const w = await withImages()
    const play = () => w.get('[data-testid="toolbar-play"] button')
    await play().trigger('click')
    await flush()
    expect(play().attributes('aria-label')).toBe('Pause')
    await play().trigger('click')
    await flush()
    expect(play().attributes('aria-label')).toBe('Play')
  })

  it('reloads the recent items on every announcement', async () => {
    await mountApp()
    const before = hostCalls('get_recent_items').length
    bridge.emit('recent-items-changed', null)
    bridge.emit('recent-items-changed', null)
    await flush()
    expect(hostCalls('get_recent_items').length).toBe(before + 2)
  })
})

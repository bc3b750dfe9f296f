import { afterEach, describe, expect, it } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import { nextTick } from 'vue'
import I18NextVue from 'i18next-vue'
import { installFakeBridge, type FakeBridge } from '../bridge/testing'
import { i18n, initLocalization } from '../i18n'
import ViewerContextMenu from './ViewerContextMenu.vue'
import ViewerStage from './ViewerStage.vue'
import { createImageItem } from '../composables/folder/imageItem'

await initLocalization('en')

let bridge: FakeBridge
let wrapper: VueWrapper | undefined
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  bridge.restore()
})

const frame = () => new Promise((r) => requestAnimationFrame(() => r(null)))
// Submenus are measured one frame after they are drawn.
const settle = async () => {
  await frame()
  await frame()
  await nextTick()
}

function mountMenu(props: Record<string, unknown> = {}, os = 'linux') {
  bridge = installFakeBridge({ osType: os })
  bridge.on('get_apps_for_file', () => [{ bundleId: 'com.example.paint', name: 'Paint' }])
  wrapper = mount(ViewerContextMenu, {
    attachTo: document.body,
    props: {
      currentImagePath: '/p/a.png',
      filterOptions: ['jpg', 'png'],
      activeFilters: ['PNG'],
      sortKey: 'name',
      sortOrder: 'asc',
      ...props,
    },
    global: { plugins: [[I18NextVue, { i18next: i18n }]] },
  })
  return wrapper
}

async function openAt(w: VueWrapper, x = 100, y = 100) {
  ;(w.vm as unknown as { openAt(e: MouseEvent): void }).openAt(new MouseEvent('contextmenu', { clientX: x, clientY: y }))
  await nextTick()
}

const rows = (w: VueWrapper, selector: string) => w.findAll(`${selector} .menu-row`).map((r) => r.text())

describe('ViewerContextMenu', () => {
  it('has six entries on Linux and never asks for the applications', async () => {
    const w = mountMenu()
    await openAt(w)
    expect(rows(w, '.context-menu')).toEqual([
      'Copy Original File',
      'Copy as Path',
      'Sort',
      'Filter',
      'Show in Folder',
      'Open in Default App',
    ])
    expect(bridge.calls.map((c) => c.cmd)).not.toContain('get_apps_for_file')
  })

  it.each(['de', 'en', 'fr', 'it', 'ja', 'ko', 'ru', 'zh-CN', 'zh-TW'])(
    'says "Show in Folder" on Linux in %s, never the Windows file manager',
    async (code) => {
      await i18n.changeLanguage(code)
      try {
        const w = mountMenu()
        await openAt(w)
        const reveal = rows(w, '.context-menu')[4]
        expect(reveal).toBe(i18n.t('common.showInExplorer'))
        expect(reveal).not.toMatch(/Explor|Проводн|エクスプローラー|탐색기|资源管理器|檔案總管/)
      } finally {
        await i18n.changeLanguage('en')
      }
    },
  )

  it('opens nothing without a current image', async () => {
    const w = mountMenu({ currentImagePath: null })
    await openAt(w)
    expect(w.find('.context-menu').exists()).toBe(false)
  })

  it('places the menu inside the window: 10 px from the corner of 1200 x 700 gives 972, 392', async () => {
    window.innerWidth = 1200
    window.innerHeight = 700
    const w = mountMenu()
    await openAt(w, 1190, 690)
    expect(w.get('.context-menu').attributes('style')).toBe('left: 972px; top: 392px;')
  })

  it.each([
    ['menu-copy-file', 'copy-file'],
    ['menu-copy-path', 'copy-path'],
    ['menu-reveal', 'reveal'],
    ['menu-open-default', 'open-default'],
  ])('%s closes the menu and reports %s', async (row, action) => {
    const w = mountMenu()
    await openAt(w)
    await w.get(`[data-testid="${row}"]`).trigger('click')
    expect(w.emitted('context-action')).toEqual([[action]])
    expect(w.find('.context-menu').exists()).toBe(false)
  })

  it('sorts from its submenu with the menu left open and the check marks on key and order', async () => {
    const w = mountMenu({ sortKey: 'modified', sortOrder: 'desc' })
    await openAt(w)
    await w.get('[data-testid="menu-sort"]').trigger('pointerenter')
    await settle()
    expect(rows(w, '.sort-menu')).toEqual([
      'Name',
      '✓Modified Time',
      'Created Time',
      'Captured Time',
      'File Size',
      'Ascending',
      '✓Descending',
    ])
    await w.get('[data-testid="sort-size"]').trigger('click')
    await w.get('[data-testid="sort-asc"]').trigger('click')
    expect(w.emitted('sort-change')).toEqual([
      ['size', 'desc'],
      ['modified', 'asc'],
    ])
    expect(w.find('.context-menu').exists()).toBe(true)
    expect(w.find('.sort-menu').exists()).toBe(true)
  })

  it('places a submenu by its drawn size, to the left of its row at the right edge', async () => {
    window.innerWidth = 1200
    window.innerHeight = 700
    const original = Element.prototype.getBoundingClientRect
    const rect = (x: number, y: number, width: number, height: number) =>
      ({ left: x, top: y, right: x + width, bottom: y + height, width, height, x, y }) as DOMRect
    Element.prototype.getBoundingClientRect = function (this: Element) {
      if (this.classList.contains('sort-menu')) return rect(0, 0, 180, 200)
      if (this.getAttribute('data-testid') === 'menu-sort') return rect(972, 600, 220, 34)
      return rect(0, 0, 0, 0)
    }
    try {
      const w = mountMenu()
      await openAt(w, 1190, 690)
      await w.get('[data-testid="menu-sort"]').trigger('pointerenter')
      expect(w.get('.sort-menu').attributes('style')).toBe('left: 808px; top: 350px;')
      await settle()
      expect(w.get('.sort-menu').attributes('style')).toBe('left: 788px; top: 434px;')
    } finally {
      Element.prototype.getBoundingClientRect = original
    }
  })

  it('toggles filters, checked case-insensitively, and is disabled without options', async () => {
    const w = mountMenu()
    await openAt(w)
    await w.get('[data-testid="menu-filter"]').trigger('click')
    await settle()
    expect(rows(w, '.filter-menu')).toEqual(['JPG', '✓PNG'])
    await w.get('[data-testid="filter-jpg"]').trigger('click')
    expect(w.emitted('filter-toggle')).toEqual([['jpg']])
    await w.setProps({ filterOptions: [] })
    expect(w.get('[data-testid="menu-filter"]').attributes('disabled')).toBeDefined()
  })

  it('closes menu and submenu together on Escape and on a press outside, not on a press inside', async () => {
    const w = mountMenu()
    await openAt(w)
    await w.get('[data-testid="menu-sort"]').trigger('pointerenter')
    await settle()
    w.get('.sort-menu .menu-row').element.dispatchEvent(new Event('pointerdown', { bubbles: true }))
    await nextTick()
    expect(w.find('.sort-menu').exists()).toBe(true)
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))
    await nextTick()
    expect([w.find('.context-menu').exists(), w.find('.sort-menu').exists()]).toEqual([false, false])
    await openAt(w)
    document.body.dispatchEvent(new Event('pointerdown', { bubbles: true }))
    await nextTick()
    expect(w.find('.context-menu').exists()).toBe(false)
  })

  it('on macOS offers Open With from the applications the host lists', async () => {
    const w = mountMenu({}, 'macos')
    await openAt(w)
    await new Promise((r) => setTimeout(r, 0))
    expect(w.get('[data-testid="menu-reveal"]').text()).toBe('Reveal in Finder')
    await w.get('[data-testid="menu-open-with"]').trigger('pointerenter')
    await settle()
    await w.get('.open-with-menu .menu-row').trigger('click')
    expect(w.emitted('open-with')).toEqual([['com.example.paint']])
    expect(bridge.calls.filter((c) => c.cmd === 'get_apps_for_file').map((c) => c.args)).toEqual([{ path: '/p/a.png' }])
  })
})

describe('the stage and its context menu', () => {
  it('a right click on the stage opens the menu there, and its choices come up as stage events', async () => {
    bridge = installFakeBridge()
    bridge.on('plugin:window|set_focus', () => null)
    window.innerWidth = 1200
    window.innerHeight = 700
    wrapper = mount(ViewerStage, {
      attachTo: document.body,
      props: { currentImage: createImageItem('/p/a.png'), filterOptions: ['png'] },
      global: { plugins: [[I18NextVue, { i18next: i18n }]] },
    })
    await wrapper.get('[data-testid="image-stage"]').trigger('contextmenu', { clientX: 300, clientY: 200 })
    await new Promise((r) => setTimeout(r, 0))
    expect(wrapper.get('.context-menu').attributes('style')).toBe('left: 300px; top: 200px;')
    await wrapper.get('[data-testid="menu-copy-path"]').trigger('click')
    expect(wrapper.emitted('context-action')).toEqual([['copy-path']])
  })
})

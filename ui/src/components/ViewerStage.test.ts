import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import I18NextVue from 'i18next-vue'
import { installFakeBridge, type FakeBridge } from '../bridge/testing'
import { createImageItem, type ImageItem } from '../composables/folder/imageItem'
import { i18n, initLocalization } from '../i18n'
import { fakeBitmap } from '../testing/fakeBitmap'
import { idleStageView, type StageView } from './stageView'
import SearchBox from './SearchBox.vue'
import ViewerStage from './ViewerStage.vue'

await initLocalization('en')

let bridge: FakeBridge
beforeEach(() => {
  bridge = installFakeBridge()
  bridge.on('plugin:window|set_focus', () => null)
})
afterEach(() => bridge.restore())

const global = { plugins: [[I18NextVue, { i18next: i18n }]] as never }
const item = (fields: Partial<ImageItem> = {}): ImageItem => ({ ...createImageItem('/p/a.png'), ...fields })
const view = (fields: Partial<StageView> = {}): StageView => ({ ...idleStageView, ...fields })

describe('ViewerStage', () => {
  it.each([
    ['image/svg+xml', 'img'],
    ['image/webp', 'img'],
    ['image/gif', 'img'],
    ['image/png', 'canvas'],
    ['image/jpeg', 'canvas'],
    [null, 'canvas'],
  ])('shows %s in an %s element', (mime, element) => {
    const wrapper = mount(ViewerStage, { global, props: { currentImage: item({ mime, src: 'blob:1', width: 30, height: 20 }) } })
    expect(wrapper.find('[data-testid="stage-image"]').exists()).toBe(element === 'img')
    expect(wrapper.find('[data-testid="stage-canvas"]').exists()).toBe(element === 'canvas')
    if (element === 'img') {
      const img = wrapper.get('img')
      expect(img.attributes()).toMatchObject({ src: 'blob:1', alt: 'a.png', width: '30', height: '20', draggable: 'false' })
    }
  })

  it.each([
    ['waiting for the image', item(), false, false, true],
    ['the main load running', item({ bitmap: fakeBitmap() }), true, false, true],
    ['a decoded image', item({ bitmap: fakeBitmap() }), false, false, false],
    ['a failed image', item({ loadError: 'boom' }), false, false, false],
    ['the folder loading', item(), true, true, false],
  ])('spinner with %s: %s', (_name, currentImage, isLoading, isAppLoading, shown) => {
    const wrapper = mount(ViewerStage, { global, props: { currentImage, view: view({ isLoading }), isAppLoading } })
    expect(wrapper.find('[data-testid="stage-loading"]').exists()).toBe(shown)
  })

  it.each([
    ['shows the load error of a failed image as its only text', { loadError: 'boom' }, {}, 'boom'],
    ['shows no error while the image loads', { loadError: null }, {}, ''],
    ['leaves the error to the loading overlay while the folder loads', { loadError: 'boom' }, { isAppLoading: true }, ''],
  ] as const)('%s', (_name, fields, props, text) => {
    const wrapper = mount(ViewerStage, { global, props: { currentImage: item({ mime: 'image/png', ...fields }), ...props } })
    expect(wrapper.get('[data-testid="image-stage"]').text()).toBe(text)
    expect(wrapper.find('[data-testid="stage-error"]').exists()).toBe(text !== '')
  })

  it('shows a host error in the interface language and follows a switch', async () => {
    const currentImage = item({ mime: 'image/png', loadError: 'PSD 读取失败: improper image header' })
    const wrapper = mount(ViewerStage, { global, props: { currentImage } })
    expect(wrapper.get('[data-testid="stage-error"]').text()).toBe('Could not read the PSD file: improper image header')
    try {
      await i18n.changeLanguage('de')
      await new Promise((resolve) => setTimeout(resolve, 0))
      expect(wrapper.get('[data-testid="stage-error"]').text()).toBe('PSD-Datei konnte nicht gelesen werden: improper image header')
    } finally {
      await i18n.changeLanguage('en')
    }
  })

  it('shows the status alert and asks to dismiss it', async () => {
    const wrapper = mount(ViewerStage, { global, props: { currentImage: item(), statusMessage: 'Failed to load images: x' } })
    expect(wrapper.get('[data-testid="stage-status"]').text()).toContain('Failed to load images: x')
    await wrapper.get('[data-testid="stage-status"] button').trigger('click')
    expect(wrapper.emitted('dismiss-status')).toHaveLength(1)
  })

  it('offers previous and next only where there is an image', async () => {
    const wrapper = mount(ViewerStage, {
      global,
      props: { currentImage: item(), view: view({ hasPrev: false, hasNext: true, infoPanelOpen: true }) },
    })
    expect(wrapper.find('[data-testid="stage-prev"]').exists()).toBe(false)
    expect(wrapper.get('[data-testid="stage-next"]').classes()).toContain('with-info-panel')
    await wrapper.get('[data-testid="stage-next"] button').trigger('click')
    expect(wrapper.emitted('next')).toHaveLength(1)
    expect(wrapper.get('[data-testid="stage-next"] button').attributes('aria-label')).toBe('Next')
  })

  it('passes pointer and wheel input on, a cancel as an end', async () => {
    const wrapper = mount(ViewerStage, { global, props: { currentImage: item() } })
    const stage = wrapper.get('[data-testid="image-stage"]')
    for (const type of ['pointerdown', 'pointermove', 'pointerup', 'pointercancel', 'wheel']) await stage.trigger(type)
    const types = (name: string) => wrapper.emitted(name)?.map(([event]) => (event as Event).type)
    expect(types('pointer-down')).toEqual(['pointerdown'])
    expect(types('pointer-move')).toEqual(['pointermove'])
    expect(types('pointer-up')).toEqual(['pointerup', 'pointercancel'])
    expect(types('wheel')).toEqual(['wheel'])
  })

  it('hands over the stage and canvas elements as they come and go', async () => {
    const wrapper = mount(ViewerStage, { global, props: { currentImage: item({ mime: 'image/png' }) } })
    expect(wrapper.emitted('stage-element')).toEqual([[wrapper.get('[data-testid="image-stage"]').element]])
    expect(wrapper.emitted('canvas-element')).toEqual([[wrapper.get('canvas').element]])
    await wrapper.setProps({ currentImage: item({ mime: 'image/gif', src: 'blob:1' }) })
    expect(wrapper.emitted('canvas-element')?.at(-1)).toEqual([null])
    const stage = wrapper.get('[data-testid="image-stage"]').element
    expect(wrapper.emitted('stage-element')?.every(([el]) => el === stage)).toBe(true)
  })

  it.each([
    ['typing', 'input', 'search-input', ['cat']],
    ['Enter', 'submit', 'search-submit', []],
    ['the next match', 'next', 'search-next', []],
    ['the previous match', 'prev', 'search-prev', []],
    ['closing', 'close', 'search-close', []],
  ])('passes on %s in the search box', async (_name, boxEvent, stageEvent, args) => {
    const search = { open: true, value: 'c', hasResults: true, matchCount: 2, activeIndex: 0 }
    const wrapper = mount(ViewerStage, { global, props: { currentImage: item(), search } })
    wrapper.findComponent(SearchBox).vm.$emit(boxEvent, ...args)
    expect(wrapper.emitted(stageEvent)).toEqual([args])
    expect(wrapper.get('[data-testid="search-counter"]').text()).toBe('1/2')
  })

  it('opens the context menu slot at the pointer after focusing the window', async () => {
    const wrapper = mount(ViewerStage, {
      global,
      props: { currentImage: item() },
      slots: {
        'context-menu': `<template #context-menu="{ position, path }"><p v-if="position" class="menu">{{ position.x }},{{ position.y }} {{ path }}</p></template>`,
      },
    })
    const event = await wrapper.get('[data-testid="image-stage"]').trigger('contextmenu', { clientX: 12, clientY: 34 })
    void event
    await new Promise((r) => setTimeout(r, 0))
    expect(bridge.calls.map((c) => c.cmd)).toContain('plugin:window|set_focus')
    expect(wrapper.get('.menu').text()).toBe('12,34 /p/a.png')
  })
})

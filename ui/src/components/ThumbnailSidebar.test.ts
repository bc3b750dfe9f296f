import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { reactive } from 'vue'
import { createImageItem, type ImageItem } from '../composables/folder/imageItem'
import { centredScrollOffset, thumbnailRequestSize, visibleThumbnailRange } from '../lib/thumbnailStrip'
import ThumbnailSidebar from './ThumbnailSidebar.vue'

const frame = () => new Promise((r) => requestAnimationFrame(() => r(undefined)))
const frames = async (n = 3) => {
  for (let i = 0; i < n; i++) await frame()
}

const makeItems = (count: number) => Array.from({ length: count }, (_, i) => reactive(createImageItem(`/p/img${i}.jpg`)) as ImageItem)

let viewport = 650
let scrollTo: ReturnType<typeof vi.fn>

beforeEach(() => {
  viewport = 650
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(() => viewport)
  vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockImplementation(() => 80)
  vi.spyOn(HTMLElement.prototype, 'scrollHeight', 'get').mockImplementation(function (this: HTMLElement) {
    return parseFloat((this.firstElementChild as HTMLElement | null)?.style.height ?? '0') || 0
  })
  // Scrolls at once, whatever the behaviour asked for.
  scrollTo = vi.fn(function (this: HTMLElement, options: ScrollToOptions) {
    this.scrollTop = options.top ?? this.scrollTop
  })
  HTMLElement.prototype.scrollTo = scrollTo as never
})
afterEach(() => {
  vi.restoreAllMocks()
  Object.defineProperty(window, 'devicePixelRatio', { value: 1, configurable: true })
})

function mountStrip(count: number, currentIndex = 0, dpr = 1) {
  Object.defineProperty(window, 'devicePixelRatio', { value: dpr, configurable: true })
  const items = makeItems(count)
  const wrapper = mount(ThumbnailSidebar, { props: { items, currentIndex, searchActionId: 0 }, attachTo: document.body })
  return { wrapper, items }
}

const requests = (wrapper: ReturnType<typeof mountStrip>['wrapper']) =>
  (wrapper.emitted('request-thumbnail') ?? []) as Array<[number, number]>

describe('visibleThumbnailRange', () => {
  it.each([
    ['offset 0 in 650 px', 0, 650, 1000, { first: 0, last: 13 }],
    ['a row just above the look-ahead', 400, 650, 1000, { first: 3, last: 19 }],
    ['the end of a short list', 0, 650, 5, { first: 0, last: 5 }],
  ])('%s', (_name, offset, height, count, expected) => {
    expect(visibleThumbnailRange(offset, height, count)).toEqual(expected)
  })
})

describe('centredScrollOffset', () => {
  it.each([
    ['row 500 of 1000 in 650 px', 500, 650, 1000 * 65 + 20, 32217.5],
    ['the first row clamps at 0', 0, 650, 1000 * 65 + 20, 0],
    ['the last row clamps at the end', 999, 650, 1000 * 65 + 20, 1000 * 65 + 20 - 650],
    ['a list shorter than the viewport', 2, 650, 3 * 65 + 20, 0],
  ])('%s', (_name, index, height, scrollHeight, expected) => {
    expect(centredScrollOffset(index, height, scrollHeight)).toBe(expected)
  })
})

describe('thumbnailRequestSize', () => {
  it.each([
    [1, 60],
    [1.5, 90],
    [2, 120],
    [1.25, 75],
    [0, null],
    [Number.NaN, null],
  ])('ratio %s asks %s', (ratio, expected) => {
    expect(thumbnailRequestSize(ratio)).toBe(expected)
  })
})

describe('ThumbnailSidebar', () => {
  it('at ratio 1.5 asks 90 px for the rows in view and 200 px for the current row at creation', async () => {
    const { wrapper } = mountStrip(1000, 0, 1.5)
    await frames()
    const asked = requests(wrapper)
    expect(asked[0]).toEqual([0, 200])
    const rows = asked
      .slice(1)
      .filter(([, size]) => size === 90)
      .map(([index]) => index)
    expect([...new Set(rows)]).toEqual([...Array(14).keys()])
    expect(wrapper.emitted('visible-range')).toEqual([[0, 13]])
    wrapper.unmount()
  })

  it('keeps only the rows in range in the document', async () => {
    const { wrapper } = mountStrip(2000)
    await frames()
    const indexes = wrapper.findAll('[data-testid="thumbnail-row"]').map((row) => Number(row.attributes('data-index')))
    expect(indexes).toEqual([...Array(14).keys()])
    wrapper.unmount()
  })

  it('reports a new range on scroll and asks for the rows that came into it', async () => {
    const { wrapper } = mountStrip(1000)
    await frames()
    const scroller = wrapper.get('[data-testid="thumbnail-scroll"]').element as HTMLElement
    scroller.scrollTop = 6500
    scroller.dispatchEvent(new Event('scroll'))
    await frames()
    expect(wrapper.emitted('visible-range')!.at(-1)).toEqual([96, 113])
    const asked = requests(wrapper).map(([index]) => index)
    expect(asked).toContain(96)
    expect(asked).toContain(113)
    const indexes = wrapper.findAll('[data-testid="thumbnail-row"]').map((row) => Number(row.attributes('data-index')))
    expect(indexes[0]).toBe(96)
    expect(indexes.at(-1)).toBe(113)
    wrapper.unmount()
  })

  it('a list that grows shows its new rows without a scroll', async () => {
    const { wrapper, items } = mountStrip(1)
    await frames()
    await wrapper.setProps({ items: [...items, ...makeItems(3).slice(1)] })
    await frames()
    expect(wrapper.findAll('button').map((b) => b.attributes('title'))).toEqual(['img0.jpg', 'img1.jpg', 'img2.jpg'])
    expect(wrapper.emitted('visible-range')!.at(-1)).toEqual([0, 3])
    wrapper.unmount()
  })

  it('centres the current row, at once from afar and smoothly nearby, again when the index or searchActionId changes', async () => {
    const { wrapper } = mountStrip(1000, 500)
    await frames()
    // Row 500 is far below the top: no scrolling through the rows between.
    expect(scrollTo).toHaveBeenLastCalledWith({ top: 32217.5, behavior: 'auto' })
    await wrapper.setProps({ currentIndex: 501 })
    await frames()
    expect(scrollTo).toHaveBeenLastCalledWith({ top: 32282.5, behavior: 'smooth' })
    const calls = scrollTo.mock.calls.length
    await wrapper.setProps({ searchActionId: 1 })
    await frames()
    expect(scrollTo.mock.calls.length).toBeGreaterThan(calls)
    expect(requests(wrapper).filter(([index]) => index === 501).length).toBeGreaterThanOrEqual(2)
    await wrapper.setProps({ currentIndex: 0 })
    await frames()
    expect(scrollTo).toHaveBeenLastCalledWith({ top: 0, behavior: 'auto' })
    // The same row in a longer list, scrolled far away meanwhile, is scrolled back to.
    const scroller = wrapper.get('[data-testid="thumbnail-scroll"]').element as HTMLElement
    scroller.scrollTop = 40000
    await wrapper.setProps({ items: makeItems(1001) })
    await frames()
    expect(scrollTo).toHaveBeenLastCalledWith({ top: 0, behavior: 'smooth' })
    wrapper.unmount()
  })

  it('asks again for a row in range whose thumbnail was released', async () => {
    const { wrapper, items } = mountStrip(20)
    await frames()
    items[3]!.thumbnailSrc = 'blob:x'
    await frames()
    const before = requests(wrapper).length
    items[3]!.thumbnailSrc = null
    await frames()
    expect(
      requests(wrapper)
        .slice(before)
        .map(([index]) => index),
    ).toContain(3)
    wrapper.unmount()
  })

  it('shows a thumbnail with the file name, outlines the current row and selects on click', async () => {
    const { wrapper, items } = mountStrip(5, 2)
    items[1]!.thumbnailSrc = 'blob:one'
    await frames()
    const img = wrapper.get('img')
    expect(img.attributes()).toMatchObject({ src: 'blob:one', alt: 'img1.jpg', title: 'img1.jpg', loading: 'lazy' })
    const buttons = wrapper.findAll('button')
    expect(buttons.map((b) => b.classes('is-active'))).toEqual([false, false, true, false, false])
    expect(buttons[0]!.find('img').exists()).toBe(false)
    await buttons[4]!.trigger('click')
    expect(wrapper.emitted('select')).toEqual([[4]])
    const menu = new MouseEvent('contextmenu', { bubbles: true, cancelable: true })
    img.element.dispatchEvent(menu)
    expect(menu.defaultPrevented).toBe(true)
    wrapper.unmount()
  })
})

import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import I18NextVue from 'i18next-vue'
import { i18n, initLocalization } from '../i18n'
import RecentItems from './RecentItems.vue'

await initLocalization('en')

const items = [
  { path: '/pics/holiday', isDirectory: true, timestamp: 3 },
  { path: 'C:\\pics\\a.jpg', isDirectory: false, timestamp: 2, thumbnail: 'blob:1' },
  { path: '/pics/b.png', isDirectory: false, timestamp: 1 },
  { path: '/pics/', isDirectory: true, timestamp: 0 },
]

const mountList = (list = items) => mount(RecentItems, { props: { items: list }, global: { plugins: [[I18NextVue, { i18next: i18n }]] } })

describe('RecentItems', () => {
  it('renders nothing without entries', () => {
    expect(mountList([]).find('[data-testid="recent-items"]').exists()).toBe(false)
  })

  it('shows names, a folder tile for folders and a thumbnail only where one was made', () => {
    const w = mountList()
    expect(w.get('.recent-items-title').text()).toBe('Recently Opened')
    const entries = w.findAll('[data-testid="recent-entry"]')
    expect(entries.map((e) => e.get('.recent-name').text())).toEqual(['holiday', 'a.jpg', 'b.png', '/pics/'])
    expect(entries.map((e) => e.find('.recent-folder').exists())).toEqual([true, false, false, true])
    expect(entries.map((e) => (e.find('img').exists() ? e.get('img').attributes('src') : null))).toEqual([null, 'blob:1', null, null])
    expect(entries[1].get('img').attributes()).toMatchObject({ alt: 'a.jpg', draggable: 'false' })
    expect(entries[1].get('.recent-open').attributes('title')).toBe('a.jpg')
  })

  it('opens an entry, removes one without opening it, and clears', async () => {
    const w = mountList()
    const entries = w.findAll('[data-testid="recent-entry"]')
    await entries[0].get('.recent-open').trigger('click')
    await entries[1].get('[data-testid="recent-remove"]').trigger('click')
    await w.get('[data-testid="recent-clear"]').trigger('click')
    expect(w.emitted('select')).toEqual([['/pics/holiday', true]])
    expect(w.emitted('remove')).toEqual([['C:\\pics\\a.jpg']])
    expect(w.emitted('clear')).toHaveLength(1)
    expect(entries[1].get('[data-testid="recent-remove"]').attributes('title')).toBe('Remove from recent')
  })
})

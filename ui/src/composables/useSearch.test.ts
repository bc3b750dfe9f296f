import { describe, expect, it } from 'vitest'
import { ref, type Ref } from 'vue'
import { createImageItem, type ImageItem } from './folder/imageItem'
import { useSearch } from './useSearch'

function setup(names: string[]) {
  const items = ref(names.map((n) => createImageItem(`/p/${n}`))) as Ref<ImageItem[]>
  const currentIndex = ref(1)
  const search = useSearch(items, currentIndex)
  const state = () => ({
    index: currentIndex.value,
    count: search.searchMatchCount.value,
    active: search.searchActiveIndex.value,
    action: search.searchActionId.value,
  })
  return { items, currentIndex, search, state }
}

describe('useSearch', () => {
  it('finds IMG in img_01.jpg, photo.png, IMG_02.JPG and wraps at both ends', () => {
    const { search, state } = setup(['img_01.jpg', 'photo.png', 'IMG_02.JPG'])
    search.openSearch()
    search.setSearchQuery(' IMG ')
    const steps: Array<[string, () => void, ReturnType<typeof state>]> = [
      ['Enter', search.performSearch, { index: 0, count: 2, active: 0, action: 1 }],
      ['Next', search.searchNext, { index: 2, count: 2, active: 1, action: 2 }],
      ['Next again', search.searchNext, { index: 0, count: 2, active: 0, action: 3 }],
      ['Previous', search.searchPrev, { index: 2, count: 2, active: 1, action: 4 }],
      ['Enter after moving', search.performSearch, { index: 0, count: 2, active: 0, action: 5 }],
    ]
    for (const [name, step, expected] of steps) {
      step()
      expect(state(), name).toEqual(expected)
    }
  })

  it('keeps the old matches while the query changes, until Enter; a blank query clears them', () => {
    const { search, state } = setup(['a1.png', 'b.png', 'a2.png'])
    search.setSearchQuery('a')
    search.performSearch()
    search.setSearchQuery('b')
    expect(state()).toMatchObject({ count: 2, active: 0 })
    search.performSearch()
    expect(state()).toMatchObject({ index: 1, count: 1 })
    search.setSearchQuery('   ')
    expect(state()).toMatchObject({ count: null, active: -1 })
  })

  it.each([
    ['no match', 'zzz', { index: 1, count: 0, active: -1, action: 0 }],
    ['a blank query', '', { index: 1, count: null, active: -1, action: 0 }],
  ])('Next with %s acts as Enter and selects nothing', (_name, query, expected) => {
    const { search, state } = setup(['a.png', 'b.png'])
    search.setSearchQuery(query)
    search.searchNext()
    expect(state()).toEqual(expected)
  })

  it('matches the file name only, never the folders of its path', () => {
    const paths = ['/photos/trip/a.png', '/photos/trip/trip-b.png', '/photos/trip/sub/c.png']
    const items = ref(paths.map((p) => createImageItem(p))) as Ref<ImageItem[]>
    const search = useSearch(items, ref(0))
    for (const [query, count] of [
      ['trip', 1],
      ['photos', 0],
      ['sub', 0],
      ['/', 0],
    ] as const) {
      search.setSearchQuery(query)
      search.performSearch()
      expect(search.searchMatchCount.value, query).toBe(count)
    }
  })

  it('closing clears the matches but keeps the text', () => {
    const { search, state } = setup(['a.png'])
    search.openSearch()
    search.setSearchQuery('a')
    search.performSearch()
    search.closeSearch()
    expect([search.isSearchOpen.value, search.searchQuery.value, state().count, state().active]).toEqual([false, 'a', null, -1])
  })

  it('rebuilt on a replaced list, Next selects in the list now shown', () => {
    const { items, search, state } = setup(['x1.png', 'y.png', 'x2.png'])
    search.setSearchQuery('x')
    search.performSearch()
    items.value = ['x9.png', 'x8.png'].map((n) => createImageItem(`/q/${n}`))
    search.rebuildMatches()
    search.searchNext()
    expect(state()).toMatchObject({ index: 1, count: 2, active: 1 })
  })
})

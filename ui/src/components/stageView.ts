// The state the viewer stage shows, grouped as its parent hands it over.
import type { SortKey, SortOrder } from '../composables/folder/types'

/** The view of the current image and the navigation around it. */
export interface StageView {
  imageStyle?: Record<string, string>
  isPanning: boolean
  canPan: boolean
  /** The current image's own load is running. */
  isLoading: boolean
  hasPrev: boolean
  hasNext: boolean
  infoPanelOpen: boolean
}

/** The file name search over the stage. */
export interface StageSearch {
  open: boolean
  value: string
  hasResults: boolean
  matchCount: number | null
  activeIndex: number
}

/** The context menu's filter and sort choices. */
export interface StageListing {
  filterOptions: string[]
  activeFilters: string[]
  sortKey: SortKey
  sortOrder: SortOrder
}

export const idleStageView: Readonly<StageView> = {
  isPanning: false,
  canPan: false,
  isLoading: false,
  hasPrev: false,
  hasNext: false,
  infoPanelOpen: false,
}

export const closedStageSearch: Readonly<StageSearch> = {
  open: false,
  value: '',
  hasResults: false,
  matchCount: null,
  activeIndex: -1,
}

export const defaultStageListing: Readonly<StageListing> = {
  filterOptions: [],
  activeFilters: [],
  sortKey: 'name',
  sortOrder: 'asc',
}

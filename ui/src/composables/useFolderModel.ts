// Placeholder with the folder model's interface; it lists nothing yet.
import { computed, ref, type Ref } from 'vue'
import { openDialog } from '../bridge/shell'
import type { ImageItem } from './folder/imageItem'

export interface FolderModelOptions {
  recursiveSubdirectories?: Ref<boolean>
  ensureSettingsLoaded?: () => Promise<void>
}

function firstPath(answer: string | string[] | null): string | null {
  if (Array.isArray(answer)) return answer[0] ?? null
  return answer || null
}

export function useFolderModel(imageItems: Ref<ImageItem[]>, currentIndex: Ref<number>, _options: FolderModelOptions = {}) {
  const allItems = ref<ImageItem[]>([])
  const currentDirectory = ref<string | null>(null)
  const isLoading = ref(false)
  const isSoftRefreshing = ref(false)
  const statusMessage = ref('')
  const lastLoadError = ref<string | null>(null)
  const extensionFilters = ref<string[]>([])
  const sortKey = ref('name')
  const sortOrder = ref('asc')
  const availableExtensions = computed<string[]>(() => [])

  const pickImageFile = async () => firstPath(await openDialog({ multiple: false, directory: false }))
  const pickDirectory = async () => firstPath(await openDialog({ multiple: false, directory: true }))

  return {
    allItems,
    isLoading,
    statusMessage,
    currentDirectory,
    lastLoadError,
    isSoftRefreshing,
    extensionFilters,
    sortKey,
    sortOrder,
    availableExtensions,
    itemByPath: (_path: string): ImageItem | null => null,
    openImageFile: async (_path?: string | null): Promise<boolean> => false,
    openDirectory: async (_path?: string | null): Promise<boolean> => false,
    loadFromDirectory: async (_folder: string, _preferredPath?: string | null, _options?: { refresh?: boolean }) =>
      false,
    pickImageFile,
    pickDirectory,
    setExtensionFilters: (list: string[]) => void (extensionFilters.value = list),
    setSort: (key: string, order: string) => {
      sortKey.value = key
      sortOrder.value = order
    },
    loadThumbnail: (_index: number, _size: number) => {},
    setThumbnailVisibleRange: (_start: number, _end: number) => {},
    currentIndex,
    imageItems,
  }
}

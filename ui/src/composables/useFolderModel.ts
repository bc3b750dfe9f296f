import { computed, reactive, ref, toRaw, type Ref } from 'vue'
import { addRecentItem, listImageFiles, pathIsDirectory } from '../bridge/host'
import { dirnamePath, openDialog } from '../bridge/shell'
import { errorText } from '../lib/errorText'
import { localizeHostText } from '../i18n/hostTexts'
import { isHostError } from '../lib/errorKinds'
import { isPermissionError } from '../lib/permission'
import { translate, type Translate } from '../i18n'
import { useFileSorter } from './folder/fileSorter'
import { createImageItem, extensionOf, supportedExtensions, type ImageItem } from './folder/imageItem'
import { normalizePathKey } from './folder/paths'
import { useThumbnailQueue, type ThumbnailQueueFactory } from './folder/thumbnailQueue'
import type { SortKey, SortOrder } from './folder/types'
import { carryOverState, clearFailure, releaseFullImage, releaseThumbnail, type ImageList } from './imageList'

export interface FolderModelOptions {
  /** The settings store's recursion flag; true when not given. */
  recursiveSubdirectories?: Ref<boolean>
  /** Resolves once the settings store has loaded. */
  ensureSettingsLoaded?: () => Promise<void>
  createThumbnailQueue?: ThumbnailQueueFactory
  t?: Translate
}

export interface LoadOptions {
  refresh?: boolean
  /** An item already shown alone: the listing takes it in as it is, and shows no overlay. */
  shown?: ImageItem
}

interface RebuildOptions {
  preferredPath?: string | null
  currentPath?: string | null
}

function firstPath(answer: string | string[] | null): string | null {
  if (Array.isArray(answer)) return answer[0] ?? null
  return answer || null
}

export function useFolderModel(images: ImageList, currentIndex: Ref<number>, options: FolderModelOptions = {}) {
  const imageItems = images.items
  const recursive = options.recursiveSubdirectories ?? ref(true)
  const ensureSettingsLoaded = options.ensureSettingsLoaded ?? (() => Promise.resolve())
  const t = options.t ?? translate

  const allItems = ref<ImageItem[]>([]) as Ref<ImageItem[]>
  const currentDirectory = ref<string | null>(null)
  const isLoading = ref(false)
  const isSoftRefreshing = ref(false)
  const statusMessage = ref('')
  const lastLoadError = ref<string | null>(null)
  const extensionFilters = ref<string[]>([])
  const sortKey = ref<SortKey>('name')
  const sortOrder = ref<SortOrder>('asc')

  const availableExtensions = computed(() => {
    const found = new Set<string>()
    // Paths never change, so only the list itself is tracked, not 20,000 items.
    for (const item of toRaw(allItems.value)) {
      const ext = extensionOf(item.path)
      if (ext) found.add(ext)
    }
    return [...found].sort()
  })

  let pathIndex = new Map<string, number>()
  function itemByPath(path: string): ImageItem | null {
    const index = pathIndex.get(path)
    return index === undefined ? null : (imageItems.value[index] ?? null)
  }

  const { sortItems, clearFileMetadataCache, deleteFileMetadata } = useFileSorter(sortKey, sortOrder)
  const createQueue: ThumbnailQueueFactory =
    options.createThumbnailQueue ?? ((list, status, byPath, indexOf) => useThumbnailQueue(list, status, byPath, indexOf, t))
  const thumbnails = createQueue(imageItems, statusMessage, itemByPath, (path) => pathIndex.get(path) ?? -1)

  // Loads and rebuilds overlap freely; each takes a ticket and only the newest
  // one publishes, so a slow answer never overwrites a later choice.
  let loadTicket = 0
  let rebuildTicket = 0
  let fullLoadsRunning = 0
  // Full loads that cover the window with the loading overlay.
  let overlaidLoads = 0

  function currentItemPath(): string | null {
    return imageItems.value[currentIndex.value]?.path ?? null
  }

  function setSoftRefreshing(): () => void {
    if (isSoftRefreshing.value) return () => {}
    isSoftRefreshing.value = true
    return () => queueMicrotask(() => (isSoftRefreshing.value = false))
  }

  function releaseDisplayed(): void {
    for (const item of imageItems.value) releaseFullImage(item)
    thumbnails.clearThumbnailCache()
    // Items the filter hid keep their thumbnails; they are dropped with the list.
    for (const item of allItems.value) releaseThumbnail(item)
    clearFileMetadataCache()
  }

  function resetExtensionFilters(): void {
    extensionFilters.value = [...availableExtensions.value]
  }

  function failLoad(error: unknown): string {
    const detail = errorText(error)
    lastLoadError.value = detail
    statusMessage.value = t('status.loadFailed', { detail: localizeHostText(detail) })
    return detail
  }

  function indexOfPath(items: readonly ImageItem[], path: string | null | undefined): number {
    if (!path) return -1
    const wanted = normalizePathKey(path)
    return items.findIndex((item) => normalizePathKey(item.path) === wanted)
  }

  async function rebuildVisibleItems(opts: RebuildOptions = {}): Promise<void> {
    const ticket = ++rebuildTicket
    const source = allItems.value
    const filters = new Set(extensionFilters.value.map((ext) => ext.toLowerCase()))
    const passing = filters.size === 0 ? [...source] : source.filter((item) => filters.has(extensionOf(item.path)))
    const sorted = await sortItems(passing)
    if (ticket !== rebuildTicket) return

    const shown = new Set(passing)
    for (const item of source) {
      if (shown.has(item)) continue
      releaseFullImage(item)
      clearFailure(item)
    }

    // The new list and its selection are worked out first and published together.
    let index = 0
    if (sorted.length > 0) {
      const plain = sorted.map((item) => toRaw(item))
      const preferred = indexOfPath(plain, opts.preferredPath)
      const previous = preferred >= 0 ? preferred : indexOfPath(plain, opts.currentPath)
      index = previous >= 0 ? previous : 0
    }
    const lower = setSoftRefreshing()
    images.replaceAll(sorted)
    pathIndex = new Map(sorted.map((item, i) => [item.path, i]))
    currentIndex.value = index
    if (sorted.length === 0) {
      if (!lastLoadError.value) statusMessage.value = t('status.noImages')
    } else {
      statusMessage.value = ''
    }
    lower()
  }

  /** Lists a folder: a full load, or with refresh a soft one that keeps surviving items' state. */
  async function loadFromDirectory(folder: string, preferredPath?: string | null, loadOptions: LoadOptions = {}): Promise<boolean> {
    const refresh = loadOptions.refresh === true
    const shown = refresh ? undefined : loadOptions.shown
    // A full load under way will show the fresh listing; a refresh would only race it.
    if (refresh && fullLoadsRunning > 0) return false
    const ticket = ++loadTicket
    if (!refresh) {
      fullLoadsRunning += 1
      overlaidLoads += shown ? 0 : 1
      isLoading.value = overlaidLoads > 0
    }
    const previousPath = currentItemPath()
    statusMessage.value = ''
    lastLoadError.value = null
    let applied = false
    let failed = false
    try {
      await ensureSettingsLoaded()
      const paths = await listImageFiles(folder, recursive.value)
      if (ticket !== loadTicket) return false
      if (!Array.isArray(paths)) throw new Error('list_image_files answered no list')

      let fresh: ImageItem[]
      if (shown) {
        // The item shown takes its place in the list as it is: no second decode, no second draw.
        fresh = paths.map((path) => (path === shown.path ? shown : (reactive(createImageItem(path)) as ImageItem)))
        if (!fresh.includes(shown)) {
          // Opened under another spelling of the same path.
          const wanted = normalizePathKey(shown.path)
          const at = paths.findIndex((path) => normalizePathKey(path) === wanted)
          if (at >= 0) fresh[at] = shown
        }
      } else if (!refresh) {
        releaseDisplayed()
        fresh = paths.map((path) => reactive(createImageItem(path)) as ImageItem)
      } else {
        const listed = new Set(paths)
        const survivors = new Map<string, ImageItem>()
        for (const item of imageItems.value) {
          if (listed.has(item.path)) {
            survivors.set(item.path, item)
            continue
          }
          releaseFullImage(item)
          thumbnails.removeThumbnailFromCache(item.path)
          deleteFileMetadata(item.path)
        }
        fresh = paths.map((path) => {
          const item = reactive(createImageItem(path)) as ImageItem
          const old = survivors.get(path)
          if (old) carryOverState(old, item)
          return item
        })
      }
      applied = true
      currentDirectory.value = folder
      const lower = refresh ? setSoftRefreshing() : () => {}
      allItems.value = fresh
      resetExtensionFilters()
      lower()
      await rebuildVisibleItems({ preferredPath, currentPath: previousPath })
    } catch (error) {
      if (ticket === loadTicket) {
        failLoad(error)
        failed = true
      }
    } finally {
      if (!refresh) {
        fullLoadsRunning -= 1
        overlaidLoads -= shown ? 0 : 1
        isLoading.value = overlaidLoads > 0
      }
    }
    return applied && !failed
  }

  /**
   * Shows one file alone at once, before its folder is listed; the listing
   * then takes the same item in. Gives the item shown.
   */
  function showFileFirst(path: string): ImageItem {
    ++loadTicket
    ++rebuildTicket
    statusMessage.value = ''
    lastLoadError.value = null
    currentDirectory.value = null
    releaseDisplayed()
    const item = reactive(createImageItem(path)) as ImageItem
    allItems.value = [item]
    resetExtensionFilters()
    const lower = setSoftRefreshing()
    images.replaceAll([item])
    pathIndex = new Map([[item.path, 0]])
    currentIndex.value = 0
    lower()
    return item
  }

  /** Takes away the file shown first, leaving the window empty. */
  function withdrawShown(): void {
    ++loadTicket
    ++rebuildTicket
    releaseDisplayed()
    allItems.value = []
    images.replaceAll([])
    pathIndex = new Map()
    currentIndex.value = 0
  }

  /** Shows one file without its folder (the folder could not be listed). */
  async function openSingleFile(path: string): Promise<boolean> {
    const ticket = ++loadTicket
    fullLoadsRunning += 1
    overlaidLoads += 1
    isLoading.value = true
    statusMessage.value = ''
    lastLoadError.value = null
    let ok = false
    try {
      await ensureSettingsLoaded()
      if (ticket !== loadTicket) return false
      currentDirectory.value = null
      releaseDisplayed()
      allItems.value = [reactive(createImageItem(path)) as ImageItem]
      resetExtensionFilters()
      await rebuildVisibleItems({ preferredPath: path })
      ok = true
    } catch (error) {
      if (ticket === loadTicket) failLoad(error)
    } finally {
      fullLoadsRunning -= 1
      overlaidLoads -= 1
      isLoading.value = overlaidLoads > 0
    }
    return ok
  }

  async function recordRecent(path: string, isDirectory: boolean): Promise<void> {
    try {
      await addRecentItem(path, isDirectory)
    } catch {
      // A recent item that could not be recorded costs nothing here.
    }
  }

  async function pickImageFile(): Promise<string | null> {
    const answer = await openDialog({
      multiple: false,
      directory: false,
      filters: [{ name: 'Images', extensions: [...supportedExtensions] }],
    })
    return firstPath(answer)
  }

  async function pickDirectory(): Promise<string | null> {
    return firstPath(await openDialog({ multiple: false, directory: true }))
  }

  // A path that does not exist (a typo, a file since removed) opens nothing,
  // rather than its parent folder; other failures of the test are left to the listing.
  async function reportMissing(path: string): Promise<boolean> {
    try {
      await pathIsDirectory(path)
      return false
    } catch (error) {
      const text = errorText(error)
      if (!isHostError('not_found', text)) return false
      lastLoadError.value = text
      statusMessage.value = t('status.loadFailed', { detail: localizeHostText(text) })
      return true
    }
  }

  async function openImageFile(path?: string | null): Promise<boolean> {
    const file = path || (await pickImageFile())
    if (!file) return false
    const showable = supportedExtensions.includes(extensionOf(file))
    // A window showing nothing shows the image at once, before the host has
    // said the file is there; a missing one is taken away again.
    const early = showable && imageItems.value.length === 0 ? showFileFirst(file) : null
    const earlyTicket = loadTicket
    if (await reportMissing(file)) {
      if (early && earlyTicket === loadTicket) withdrawShown()
      return false
    }
    if (early && earlyTicket !== loadTicket) return false
    // An image the viewer can show is shown before its folder is listed; a
    // listing that fails then only reports on the status line.
    if (showable) {
      const shown = early ?? showFileFirst(file)
      const ticket = loadTicket
      const parent = await dirnamePath(file)
      if (ticket !== loadTicket) return false
      const listed = await loadFromDirectory(parent, file, { shown })
      const stillShown = imageItems.value.includes(shown)
      if (listed || stillShown) await recordRecent(file, false)
      return listed || stillShown
    }
    const parent = await dirnamePath(file)
    const ok = await loadFromDirectory(parent, file)
    if (!ok && isPermissionError(lastLoadError.value)) {
      const single = await openSingleFile(file)
      if (single) await recordRecent(file, false)
      return single
    }
    if (ok) await recordRecent(file, false)
    return ok
  }

  async function openDirectory(path?: string | null): Promise<boolean> {
    const folder = path || (await pickDirectory())
    if (!folder) return false
    if (await reportMissing(folder)) return false
    const ok = await loadFromDirectory(folder, null)
    if (ok) await recordRecent(folder, true)
    return ok
  }

  function setExtensionFilters(list: string[]): Promise<void> {
    extensionFilters.value = [...list]
    return rebuildVisibleItems({ currentPath: currentItemPath() })
  }

  /** Ticks or unticks one extension, whatever its case. */
  function toggleExtensionFilter(extension: string): Promise<void> {
    return setExtensionFilters(toggledExtensionFilters(extensionFilters.value, extension))
  }

  function setSort(key: SortKey, order: SortOrder): Promise<void> {
    sortKey.value = key
    sortOrder.value = order
    return rebuildVisibleItems({ currentPath: currentItemPath() })
  }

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
    itemByPath,
    openImageFile,
    openDirectory,
    loadFromDirectory,
    pickImageFile,
    pickDirectory,
    setExtensionFilters,
    toggleExtensionFilter,
    setSort,
    loadThumbnail: thumbnails.loadThumbnail,
    setThumbnailVisibleRange: thumbnails.setThumbnailVisibleRange,
  }
}

/** Toggles one extension in the ticked set, keeping insertion order. */
export function toggledExtensionFilters(current: readonly string[], extension: string): string[] {
  const ext = extension.toLowerCase()
  const set = new Set(current.map((e) => e.toLowerCase()))
  if (set.has(ext)) set.delete(ext)
  else set.add(ext)
  return [...set]
}

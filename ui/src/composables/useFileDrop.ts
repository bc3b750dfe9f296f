import type { Ref } from 'vue'
import { pathIsDirectory } from '../bridge/host'
import { appWindow } from '../bridge/shell'

export const dropRepeatWindowMs = 500

export interface FileDropOptions {
  hasImages: () => boolean
  isLoading: Ref<boolean>
  statusMessage: Ref<string>
  openDirectory: (path: string) => Promise<unknown>
  openImageFile: (path: string) => Promise<unknown>
  now?: () => number
}

/** Opens the first path dropped on an empty window. */
export function useFileDrop(options: FileDropOptions) {
  const now = options.now ?? (() => Date.now())
  let lastKey: string | null = null
  let lastAt = 0

  async function handleDrop(paths: string[] | null | undefined): Promise<void> {
    if (!Array.isArray(paths) || paths.length === 0 || options.hasImages()) return
    // A second load would race the one under way for the same window.
    if (options.isLoading.value) return
    const key = paths.join('|')
    const at = now()
    if (key === lastKey && at - lastAt < dropRepeatWindowMs) return
    lastKey = key
    lastAt = at
    const path = paths[0]
    try {
      const isDirectory = await pathIsDirectory(path)
      if (isDirectory) await options.openDirectory(path)
      else await options.openImageFile(path)
    } catch {
      options.statusMessage.value = ''
    }
  }

  function register() {
    return appWindow.onDragDrop((payload) => void handleDrop(payload?.paths))
  }

  return { register, handleDrop }
}

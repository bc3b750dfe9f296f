import type { Ref } from 'vue'
import { currentWindowLabel, listen, type UnlistenFn } from '../bridge'
import { unwatchDirectory, watchDirectory } from '../bridge/host'
import { normalizePathKey } from './folder/paths'

export const refreshDelayMs = 200

export interface DirectoryWatchOptions {
  currentDirectory: Ref<string | null>
  recursiveSubdirectories: Ref<boolean>
  currentImagePath: Ref<string | null | undefined>
  loadFromDirectory: (folder: string, preferredPath?: string | null, options?: { refresh?: boolean }) => Promise<unknown>
}

interface DirectoryChangedPayload {
  path: string
}

function logWatchFailure(command: string, error: unknown): void {
  console.error(`${command} failed:`, error)
}

/** Keeps this window's host watch on the current folder and refreshes softly on changes. */
export function useDirectoryWatch(options: DirectoryWatchOptions) {
  const label = currentWindowLabel()
  let timer: ReturnType<typeof setTimeout> | null = null

  function cancelTimer(): void {
    if (timer !== null) clearTimeout(timer)
    timer = null
  }

  function onDirectoryChanged(payload: DirectoryChangedPayload | null): void {
    const folder = options.currentDirectory.value
    if (!folder || !payload || typeof payload.path !== 'string') return
    if (normalizePathKey(payload.path) !== normalizePathKey(folder)) return
    // A burst of change reports folds into one refresh after the last of them.
    cancelTimer()
    timer = setTimeout(() => {
      timer = null
      const dir = options.currentDirectory.value
      if (!dir) return
      void options.loadFromDirectory(dir, options.currentImagePath.value ?? null, { refresh: true })
    }, refreshDelayMs)
  }

  function register(): Promise<UnlistenFn> {
    return listen<DirectoryChangedPayload>('directory-changed', (event) => onDirectoryChanged(event.payload))
  }

  async function updateWatch(): Promise<void> {
    const folder = options.currentDirectory.value
    try {
      if (!folder) await unwatchDirectory(label)
      else await watchDirectory(label, folder, options.recursiveSubdirectories.value)
    } catch (error) {
      logWatchFailure(folder ? 'watch_directory' : 'unwatch_directory', error)
    }
  }

  function cleanup(): void {
    cancelTimer()
    unwatchDirectory(label).catch((error) => logWatchFailure('unwatch_directory', error))
  }

  return { register, updateWatch, cleanup }
}

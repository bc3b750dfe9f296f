// Placeholder with the watch unit's interface; it watches nothing yet.
import type { Ref } from 'vue'
import type { UnlistenFn } from '../bridge'

export interface DirectoryWatchOptions {
  currentDirectory: Ref<string | null>
  recursiveSubdirectories: Ref<boolean>
  currentImagePath: Ref<string | null | undefined>
  loadFromDirectory: (folder: string, preferredPath?: string | null, options?: { refresh?: boolean }) => Promise<unknown>
}

export function useDirectoryWatch(_options: DirectoryWatchOptions) {
  return {
    register: async (): Promise<UnlistenFn> => () => {},
    updateWatch: async () => {},
    cleanup: () => {},
  }
}

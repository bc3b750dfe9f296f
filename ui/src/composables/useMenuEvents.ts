import { listenWindow, type UnlistenFn } from '../bridge'

export interface MenuEventHandlers {
  openFile: () => unknown
  openDirectory: () => unknown
  openRecentItem: (path: string, isDirectory: boolean) => unknown
  clearRecent: () => unknown
  toggleThumbnails: () => unknown
  search: () => unknown
  openPath: (path: string, isDirectory: boolean) => unknown
}

interface PathPayload {
  path?: unknown
  isDirectory?: unknown
}

function withPath(handler: (path: string, isDirectory: boolean) => unknown) {
  return (event: { payload: PathPayload | null }) => {
    const payload = event.payload
    if (!payload || typeof payload.path !== 'string') return
    void handler(payload.path, payload.isDirectory === true)
  }
}

/** This window's menu events and the path a second launch forwards. */
export function useMenuEvents(handlers: MenuEventHandlers) {
  let unlisteners: UnlistenFn[] = []

  async function register() {
    const subscriptions: Array<[string, (event: { payload: PathPayload | null }) => void]> = [
      ['menu-open-file', () => void handlers.openFile()],
      ['menu-open-directory', () => void handlers.openDirectory()],
      ['menu-open-recent-item', withPath(handlers.openRecentItem)],
      ['menu-clear-recent', () => void handlers.clearRecent()],
      ['menu-toggle-thumbnails', () => void handlers.toggleThumbnails()],
      ['menu-search', () => void handlers.search()],
      ['app-open-path', withPath(handlers.openPath)],
    ]
    for (const [event, handler] of subscriptions) {
      unlisteners.push(await listenWindow<PathPayload | null>(event, handler))
    }
  }

  function unregister() {
    for (const unlisten of unlisteners) unlisten()
    unlisteners = []
  }

  return { register, unregister }
}

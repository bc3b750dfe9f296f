// The page's calls of the shell's own operations: dialogs, opener, OS, path
// and window. Each is a host command in the "plugin:" namespace.
import { invoke } from './index'
import { listenWindow, type UnlistenFn } from './events'

export interface DialogFilter {
  name: string
  extensions: string[]
}

export interface OpenDialogOptions {
  directory?: boolean
  multiple?: boolean
  title?: string
  filters?: DialogFilter[]
}

/** A path, a list of paths (multiple), or null when cancelled. */
export function openDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke('plugin:dialog|open', { options })
}

export function messageDialog(message: string, options: { title?: string; kind?: 'info' | 'warning' | 'error' } = {}): Promise<void> {
  return invoke('plugin:dialog|message', { message, title: options.title ?? null, kind: options.kind ?? 'info' })
}

/** Only mailto:, tel:, http:// and https:// addresses are opened. */
export function openUrl(url: string): Promise<void> {
  return invoke('plugin:opener|open_url', { url })
}

export function revealItemInDir(path: string): Promise<void> {
  return invoke('plugin:opener|reveal_item_in_dir', { path })
}

/** The system locale as a BCP-47 tag (zh-TW), or null when unknown. */
export function osLocale(): Promise<string | null> {
  return invoke('plugin:os|locale')
}

export function normalizePath(path: string): Promise<string> {
  return invoke('plugin:path|normalize', { path })
}

export function dirnamePath(path: string): Promise<string> {
  return invoke('plugin:path|dirname', { path })
}

export interface WindowSize {
  width: number
  height: number
}

export interface DragDropPayload {
  paths: string[]
}

function windowCall<T = void>(op: string, args: Record<string, unknown> = {}): Promise<T> {
  return invoke<T>('plugin:window|' + op, args)
}

export const appWindow = {
  isFullscreen: () => windowCall<boolean>('is_fullscreen'),
  isMaximized: () => windowCall<boolean>('is_maximized'),
  minimize: () => windowCall('minimize'),
  toggleMaximize: () => windowCall('toggle_maximize'),
  close: () => windowCall('close'),
  setFocus: () => windowCall('set_focus'),
  setTitle: (title: string) => windowCall('set_title', { title }),
  /** Starts moving the window with the pointer press that is under way. */
  startDragging: () => windowCall('start_dragging'),
  internalToggleMaximize: () => windowCall('internal_toggle_maximize'),
  /** The window's inner size changed ("window-resized"). */
  onResized: (handler: (size: WindowSize) => void): Promise<UnlistenFn> =>
    listenWindow<WindowSize>('window-resized', (e) => handler(e.payload)),
  /** Files were dropped on the window ("drag-drop"). */
  onDragDrop: (handler: (payload: DragDropPayload) => void): Promise<UnlistenFn> =>
    listenWindow<DragDropPayload>('drag-drop', (e) => handler(e.payload)),
}

// The host's own commands, one function each, with the arguments and answers
// the host's command bodies read and write. Failures reject with the host's
// error text as a plain string.
import { invoke } from './index'

export interface AppMetadata {
  name: string
  version: string
}

export type ThemePreference = 'system' | 'light' | 'dark' | string

/** The settings record, as stored and as announced by "settings-changed". */
export interface AppSettings {
  recursiveSubdirectories: boolean
  theme: ThemePreference
  language: string
  autoplayIntervalMs: number
  wheelZoomStep: number
}

/** A recent-items entry as the host keeps it; timestamp in milliseconds. */
export interface StoredRecentItem {
  path: string
  isDirectory: boolean
  timestamp: number
}

export interface ImageSize {
  width: number
  height: number
}

/** The read_file_metadata answer; every key present, null when absent. */
export interface FileMetadata {
  size: number | null
  modified: number | null
  created: number | null
  colorSpace: string | null
  colorProfile: string | null
  imageWidth: number | null
  imageHeight: number | null
  deviceManufacturer: string | null
  deviceModel: string | null
  lensModel: string | null
  capturedAt: string | null
  focalLength: string | null
  isoSpeed: string | null
  flash: string | null
  aperture: string | null
  meteringMode: string | null
  whiteBalance: string | null
  exposureMode: string | null
  exposureBias: string | null
  exposureTime: string | null
  exposureProgram: string | null
  longitude: string | null
  latitude: string | null
  iptcDescription: string | null
}

export interface ThumbnailCacheStats {
  bytes: number
  count: number
  /** The cache folder. */
  path: string
}

export interface OpenWithApp {
  bundleId: string
  name: string
}

/** What decode_image_bytes is asked for besides the file's own bytes. */
export type DecodeRequest =
  /** A PNG of a file the page's decoder refused. */
  | { convert: true }
  /** A camera RAW file's embedded preview. */
  | { preview: true }
  /** A large JPEG, HEIC or RAW photo reduced to what a box of device pixels shows; other files as without it. */
  | { fitWidth: number; fitHeight: number }

export function quitApp(): Promise<void> {
  return invoke('quit_app')
}

export function appMetadata(): Promise<AppMetadata> {
  return invoke('app_metadata')
}

/** The stored settings; null or partial from a host that has none to give. */
export function getSettings(): Promise<Partial<AppSettings> | null> {
  return invoke('get_settings')
}

export function updateSettings(settings: AppSettings): Promise<void> {
  return invoke('update_settings', { settings })
}

/** Sends "settings-changed" with these settings to every window. */
export function emitSettingsChanged(settings: AppSettings): Promise<void> {
  return invoke('emit_settings_changed', { settings })
}

/** The file as it is on disk. */
export function readFileBytes(path: string): Promise<ArrayBuffer> {
  return invoke('read_file_bytes', { path })
}

/** Rejects with the OS error text when the path cannot be looked up. */
export function pathIsDirectory(path: string): Promise<boolean> {
  return invoke('path_is_directory', { path })
}

/** Watches a folder for this window; changes arrive as "directory-changed". */
export function watchDirectory(label: string, path: string, recursive: boolean): Promise<void> {
  return invoke('watch_directory', { label, path, recursive })
}

export function unwatchDirectory(label: string): Promise<void> {
  return invoke('unwatch_directory', { label })
}

export function getRecentItems(): Promise<StoredRecentItem[]> {
  return invoke('get_recent_items')
}

/** Each change of the list is announced as "recent-items-changed". */
export function addRecentItem(path: string, isDirectory: boolean): Promise<void> {
  return invoke('add_recent_item', { path, isDirectory })
}

export function removeRecentItem(path: string): Promise<void> {
  return invoke('remove_recent_item', { path })
}

export function clearRecentItems(): Promise<void> {
  return invoke('clear_recent_items')
}

export function setMenuLanguage(language: string): Promise<void> {
  return invoke('set_menu_language', { language })
}

/** The image files of a folder, by path. */
export function listImageFiles(directory: string, recursive: boolean): Promise<string[]> {
  return invoke('list_image_files', { directory, recursive })
}

export function getImageSize(path: string): Promise<ImageSize> {
  return invoke('get_image_size', { path })
}

export function readFileMetadata(path: string): Promise<FileMetadata> {
  return invoke('read_file_metadata', { path })
}

/**
 * The bytes the page shows for a file: its own where the page decodes them,
 * else the host's conversion; or what `request` asks for.
 */
export function decodeImageBytes(path: string, request?: DecodeRequest): Promise<ArrayBuffer | null> {
  return invoke('decode_image_bytes', { path, ...request })
}

/** A thumbnail no larger than maxSize pixels, from the host's cache. */
export function decodeThumbnailCached(path: string, maxSize: number): Promise<ArrayBuffer> {
  return invoke('decode_thumbnail_cached', { path, maxSize })
}

export function getThumbnailCacheStats(): Promise<ThumbnailCacheStats> {
  return invoke('get_thumbnail_cache_stats')
}

/** Empties the cache; answers the stats after. */
export function clearThumbnailCache(): Promise<ThumbnailCacheStats> {
  return invoke('clear_thumbnail_cache')
}

/** Opens the cache folder (path from the stats) in the file manager. */
export function revealInThumbnailCache(path: string): Promise<void> {
  return invoke('reveal_in_thumbnail_cache', { path })
}

export function copyFileToClipboard(path: string): Promise<void> {
  return invoke('copy_file_to_clipboard', { path })
}

export function copyPathToClipboard(path: string): Promise<void> {
  return invoke('copy_path_to_clipboard', { path })
}

export function openInDefaultApp(path: string): Promise<void> {
  return invoke('open_in_default_app', { path })
}

export function getAppsForFile(path: string): Promise<OpenWithApp[]> {
  return invoke('get_apps_for_file', { path })
}

export function openWithApp(path: string, bundleId: string): Promise<void> {
  return invoke('open_with_app', { path, bundleId })
}

/** A new main window; openPath is a URI-component encoded path it opens. */
export function openMainWindow(open?: { openPath: string; isDirectory: boolean }): Promise<void> {
  return invoke('open_main_window', { ...open })
}

/** Opens the settings window, or focuses the one open. */
export function openSettingsWindow(): Promise<void> {
  return invoke('open_settings_window')
}

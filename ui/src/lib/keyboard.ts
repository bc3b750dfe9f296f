export function isEditableTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false
  return target.tagName === 'INPUT' || target.tagName === 'TEXTAREA' || target.isContentEditable
}

/** "Mod": Command on macOS, Ctrl elsewhere. */
export function hasMod(event: KeyboardEvent, os: string): boolean {
  return os === 'macos' ? event.metaKey : event.ctrlKey
}

import { onBeforeUnmount, onMounted } from 'vue'
import * as host from '../bridge/host'
import { hasMod, isEditableTarget } from '../lib/keyboard'

export function openSettingsWindow(): Promise<unknown> {
  return host.openSettingsWindow()
}

/** Mod+, opens (or focuses) the settings window. */
export function useSettingsShortcut(os: string) {
  function onKeyDown(event: KeyboardEvent) {
    if (isEditableTarget(event.target) || !hasMod(event, os)) return
    if (event.key !== ',') return
    event.preventDefault()
    void openSettingsWindow()
  }
  onMounted(() => window.addEventListener('keydown', onKeyDown))
  onBeforeUnmount(() => window.removeEventListener('keydown', onKeyDown))
}

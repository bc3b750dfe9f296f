import { onBeforeUnmount, onMounted } from 'vue'
import { hasMod, isEditableTarget } from '../lib/keyboard'

/** Ctrl+O opens a file, Ctrl+Shift+O a folder (not installed on macOS). */
export function useOpenShortcuts(os: string, openFile: () => unknown, openDirectory: () => unknown) {
  function onKeyDown(event: KeyboardEvent) {
    if (isEditableTarget(event.target) || !hasMod(event, os)) return
    if (event.key === 'o' && !event.shiftKey) {
      event.preventDefault()
      void openFile()
    } else if (event.key === 'O' && event.shiftKey) {
      event.preventDefault()
      void openDirectory()
    }
  }
  onMounted(() => window.addEventListener('keydown', onKeyDown))
  onBeforeUnmount(() => window.removeEventListener('keydown', onKeyDown))
}

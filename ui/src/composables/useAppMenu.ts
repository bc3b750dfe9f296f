// The menu bar's items that go to the host: the settings window, quitting,
// the feedback page and the About box.
import * as host from '../bridge/host'
import { messageDialog, openUrl } from '../bridge/shell'
import { feedbackUrl } from '../lib/pageConfig'
import { openSettingsWindow } from './useSettingsShortcut'

export function useAppMenu() {
  /**
   * Shows the About box with the app's name and version; false when they
   * could not be read. The box is not waited for.
   */
  async function showAbout(versionLabel: string): Promise<boolean> {
    let meta: host.AppMetadata
    try {
      meta = await host.appMetadata()
    } catch (e) {
      console.error('Failed to read the application metadata:', e)
      return false
    }
    void messageDialog(`${meta.name}\n${versionLabel}: ${meta.version}`, { title: meta.name })
    return true
  }

  return {
    openSettings: () => void openSettingsWindow(),
    quit: () => void host.quitApp(),
    openFeedback: () => void openUrl(feedbackUrl),
    showAbout,
  }
}

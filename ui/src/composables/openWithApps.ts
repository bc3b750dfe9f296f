// The apps the context menu offers to open the current image with.
import { getAppsForFile, type OpenWithApp } from '../bridge/host'

export type { OpenWithApp }

/** The apps that can open the file; rejects with the host's error text. */
export async function appsForFile(path: string): Promise<OpenWithApp[]> {
  const answer = await getAppsForFile(path)
  return Array.isArray(answer) ? answer : []
}

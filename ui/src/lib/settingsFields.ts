// What the settings page's number fields show and accept.
import { maxWheelZoomStep, minWheelZoomStep } from './settingsLimits'

export const minAutoplaySeconds = 0.1

/** The interval in seconds with one decimal. */
export function intervalFieldText(ms: number): string {
  return (Math.round(ms / 100) / 10).toFixed(1)
}

/** Milliseconds for an accepted interval text; null for one to put back. */
export function parseAutoplaySeconds(text: string): number | null {
  const seconds = Number.parseFloat(text)
  if (!Number.isFinite(seconds) || seconds < minAutoplaySeconds) return null
  return Math.round(seconds * 1000)
}

/** The accepted wheel step, unrounded; null for one to put back. */
export function parseWheelZoomStep(text: string): number | null {
  const step = Number.parseFloat(text)
  if (!Number.isFinite(step) || step < minWheelZoomStep || step > maxWheelZoomStep) return null
  return step
}

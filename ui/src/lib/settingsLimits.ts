// Limits of the values the settings page accepts; a hand-edited settings file
// may hold anything, so the viewer clamps before it uses a value.

export const minWheelZoomStep = 0.01
export const maxWheelZoomStep = 1
export const defaultWheelZoomStep = 0.1

export const minAutoplayIntervalMs = 100
/** setTimeout/setInterval treat larger delays as 0 and would fire at once. */
export const maxAutoplayIntervalMs = 2 ** 31 - 1
export const defaultAutoplayIntervalMs = 2000

function clamp(value: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, value))
}

export function clampWheelZoomStep(value: unknown): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return defaultWheelZoomStep
  return clamp(value, minWheelZoomStep, maxWheelZoomStep)
}

export function clampAutoplayIntervalMs(value: unknown): number {
  if (typeof value !== 'number' || Number.isNaN(value)) return defaultAutoplayIntervalMs
  return clamp(value, minAutoplayIntervalMs, maxAutoplayIntervalMs)
}

// Zoom steps of the toolbar's buttons: finer below 10 %, proportional from
// 200 %. The keyboard and the wheel keep their fixed steps.

const plainStep = 0.1

function percentOf(zoom: number): number {
  return Math.round(zoom * 100)
}

/** The step for a toolbar zoom in, given the item's zoom (null or 0 when never set). */
export function zoomInStep(zoom: number | null | undefined): number {
  if (!zoom) return plainStep
  const p = percentOf(zoom)
  if (p < 10) return 0.01
  if (p >= 200) return zoom * 0.1
  return plainStep
}

/** The step for a toolbar zoom out; note the bounds differ from zoomInStep's. */
export function zoomOutStep(zoom: number | null | undefined): number {
  if (!zoom) return plainStep
  const p = percentOf(zoom)
  if (p <= 10) return 0.01
  if (p > 200) return zoom * 0.1
  return plainStep
}

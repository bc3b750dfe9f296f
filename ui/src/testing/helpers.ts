/** A promise with its settling functions, for answers a test releases when it chooses. */
export function deferred<T>() {
  let resolve!: (v: T) => void
  let reject!: (e: unknown) => void
  const promise = new Promise<T>((res, rej) => {
    resolve = res
    reject = rej
  })
  return { promise, resolve, reject }
}

/** A stage element of the given layout size. */
export function stageElement(width: number, height: number): HTMLDivElement {
  const el = document.createElement('div')
  Object.defineProperty(el, 'clientWidth', { value: width })
  Object.defineProperty(el, 'clientHeight', { value: height })
  return el
}

/** Lets the page's tasks and promise chains run: ten turns of the task queue. */
export async function flushTasks(): Promise<void> {
  for (let i = 0; i < 10; i++) await new Promise((r) => setTimeout(r, 0))
}

export const nextFrame = () => new Promise((r) => requestAnimationFrame(r))

/** A canvas whose 2D context records each drawImage's source and rectangle (four numbers). */
export function recordingCanvas(): {
  canvas: HTMLCanvasElement
  draws: Array<{ bitmap: unknown; rect: number[] }>
  /** How many draws had been made at each clearing of the canvas. */
  clears: number[]
} {
  const draws: Array<{ bitmap: unknown; rect: number[] }> = []
  const clears: number[] = []
  const ctx = new Proxy(
    {},
    {
      get: (_t, name) => {
        if (name === 'drawImage')
          return (b: unknown, ...rect: number[]) => draws.push({ bitmap: b, rect: rect.length === 2 ? [...rect, -1, -1] : rect })
        if (name === 'clearRect') return () => clears.push(draws.length)
        return () => null
      },
      set: () => true,
    },
  )
  const canvas = document.createElement('canvas')
  canvas.getContext = (() => ctx) as never
  return { canvas, draws, clears }
}

/** A primary-button pointer event at (x, y) on an element that takes the capture. */
export function pointerAt(type: string, x: number, y: number): PointerEvent {
  const target = document.createElement('div')
  Object.assign(target, { setPointerCapture: () => {}, releasePointerCapture: () => {}, hasPointerCapture: () => true })
  return {
    type,
    button: 0,
    pointerId: 1,
    clientX: x,
    clientY: y,
    currentTarget: target,
    preventDefault: () => {},
  } as unknown as PointerEvent
}

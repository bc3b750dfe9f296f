// Host-to-page events. A global listener hears an event whatever window it is
// addressed to; a window listener only events for its own window or for all.
import { transport, type HostEvent } from './transport'

export type UnlistenFn = () => void
type Handler<T> = (event: HostEvent<T>) => void

interface Listener {
  event: string
  ownWindowOnly: boolean
  handler: Handler<unknown>
}

const listeners = new Set<Listener>()

/** Hands one event to the matching listeners; the host calls this. */
export function deliverEvent(event: string, target: string, payload: unknown): void {
  const own = transport().label()
  for (const l of [...listeners]) {
    if (l.event !== event) continue
    if (l.ownWindowOnly && target !== '' && target !== own) continue
    try {
      l.handler({ event, target, payload })
    } catch (e) {
      console.error(e)
    }
  }
}

function add<T>(event: string, handler: Handler<T>, ownWindowOnly: boolean): Promise<UnlistenFn> {
  const entry: Listener = { event, ownWindowOnly, handler: handler as Handler<unknown> }
  listeners.add(entry)
  return Promise.resolve(() => {
    listeners.delete(entry)
  })
}

export function listen<T>(event: string, handler: Handler<T>): Promise<UnlistenFn> {
  return add(event, handler, false)
}

export function listenWindow<T>(event: string, handler: Handler<T>): Promise<UnlistenFn> {
  return add(event, handler, true)
}

/** Connects the host's delivery hook; call once at boot. */
export function attachHostEvents(): void {
  const internals = window.__PELURA__
  if (!internals) return
  internals.deliver = (event, target, payloadJson) => {
    let payload: unknown = null
    try {
      payload = JSON.parse(payloadJson)
    } catch {
      payload = null
    }
    deliverEvent(event, target, payload)
  }
}

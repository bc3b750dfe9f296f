// The page's side of the command bridge.
import { transport } from './transport'
import { takeEarly } from './earlyAnswers'

export { listen, listenWindow, attachHostEvents, deliverEvent, type UnlistenFn } from './events'
export { setTransport, type Transport, type HostEvent } from './transport'

/** Calls a host command; rejects with the host's error text as a plain string. */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return (takeEarly(cmd, args) ?? transport().invoke(cmd, args)) as Promise<T>
}

export function currentWindowLabel(): string {
  return transport().label()
}

export function osType(): string {
  return transport().osType()
}

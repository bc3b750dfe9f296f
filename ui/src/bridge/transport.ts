// How the page reaches the host. The default goes through the host's own URI
// scheme; tests install a fake with setTransport.

export interface HostEvent<T = unknown> {
  event: string
  /** Label of the window the event is addressed to; empty when sent to all. */
  target: string
  payload: T
}

export interface Transport {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>
  label(): string
  osType(): string
}

interface HostInternals {
  label: string
  osType: string
  deliver?: (event: string, target: string, payloadJson: string) => void
}

declare global {
  interface Window {
    __PELURA__?: HostInternals
  }
}

const IPC_PREFIX = '/__ipc/'

async function fetchInvoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
  let response: Response
  try {
    response = await fetch(IPC_PREFIX + encodeURIComponent(cmd), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(args ?? {}),
    })
  } catch (e) {
    throw String(e)
  }
  if (!response.ok) throw await response.text()
  const type = response.headers.get('Content-Type') ?? ''
  if (type.startsWith('application/octet-stream')) return response.arrayBuffer()
  const text = await response.text()
  return text === '' ? null : JSON.parse(text)
}

const hostTransport: Transport = {
  invoke: fetchInvoke,
  label: () => window.__PELURA__?.label ?? 'main',
  osType: () => window.__PELURA__?.osType ?? 'linux',
}

let current: Transport = hostTransport

export function setTransport(transport: Transport | null): void {
  current = transport ?? hostTransport
}

export function transport(): Transport {
  return current
}

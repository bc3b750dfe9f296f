// How the page reaches the host. The default goes through the host's own URI
// scheme; tests install a fake with setTransport.
import { markStartup } from './startupTrace'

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
  /** Present when large byte answers can arrive as shared memory: redeems an answer's id. */
  sharedBytes?: (id: string) => Promise<ArrayBuffer>
  /** Set when the host prints its start-up trace; the page adds its own steps. */
  startupTrace?: boolean
}

declare global {
  interface Window {
    __PELURA__?: HostInternals
  }
}

const IPC_PREFIX = '/__ipc/'
/** A byte answer sent beside the response as shared memory; the body is its id. */
const SHARED_TYPE = 'application/x-pelura-shared'

async function fetchInvoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
  markStartup('first command sent')
  const answer = await fetchAnswer(cmd, args)
  if (cmd === 'decode_image_bytes') markStartup('first image bytes in')
  return answer
}

async function fetchAnswer(cmd: string, args: Record<string, unknown>): Promise<unknown> {
  const sharedBytes = window.__PELURA__?.sharedBytes
  const headers: Record<string, string> = { 'Content-Type': 'application/json' }
  if (sharedBytes) headers['X-Pelura-Shared'] = '1'
  let response: Response
  try {
    response = await fetch(IPC_PREFIX + encodeURIComponent(cmd), {
      method: 'POST',
      headers,
      body: JSON.stringify(args ?? {}),
    })
  } catch (e) {
    throw String(e)
  }
  if (!response.ok) throw await response.text()
  const type = response.headers.get('Content-Type') ?? ''
  if (type.startsWith('application/octet-stream')) return response.arrayBuffer()
  if (type.startsWith(SHARED_TYPE) && sharedBytes) return sharedBytes(await response.text())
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

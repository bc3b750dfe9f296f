// A fake host for page tests: answers commands from a table of handlers.
import { setTransport } from './transport'
import { deliverEvent } from './events'

export type FakeHandler = (args: Record<string, unknown>) => unknown | Promise<unknown>

export interface FakeBridge {
  calls: Array<{ cmd: string; args: Record<string, unknown> }>
  on(cmd: string, handler: FakeHandler): void
  emit(event: string, payload: unknown, target?: string): void
  restore(): void
}

export function installFakeBridge(options: { label?: string; osType?: string } = {}): FakeBridge {
  const handlers = new Map<string, FakeHandler>()
  const calls: FakeBridge['calls'] = []
  setTransport({
    async invoke(cmd, args) {
      calls.push({ cmd, args })
      const h = handlers.get(cmd)
      if (!h) throw `Command ${cmd} not found`
      return h(args)
    },
    label: () => options.label ?? 'main',
    osType: () => options.osType ?? 'linux',
  })
  return {
    calls,
    on: (cmd, handler) => void handlers.set(cmd, handler),
    emit: (event, payload, target = '') => deliverEvent(event, target, payload),
    restore: () => setTransport(null),
  }
}

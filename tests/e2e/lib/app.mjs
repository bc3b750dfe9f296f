// Starts the real executable with automation on and a WebDriver session
// attached to it, each launch in fresh data and runtime folders.
import { spawn } from 'node:child_process'
import { mkdtempSync, mkdirSync, chmodSync } from 'node:fs'
import net from 'node:net'
import os from 'node:os'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { Session } from './webdriver.mjs'

const here = path.dirname(fileURLToPath(import.meta.url))
export const repoRoot = path.resolve(here, '../../..')
export const buildDir = process.env.PELURA_BUILD_DIR ?? path.join(repoRoot, 'build')
export const binary = path.join(buildDir, 'pelura')
export const artifactsDir = process.env.PELURA_ARTIFACTS ?? path.join(repoRoot, 'artifacts')

export function tempDir(prefix = 'pelura-e2e-') {
  return mkdtempSync(path.join(os.tmpdir(), prefix))
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer()
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address()
      server.close(() => resolve(port))
    })
    server.on('error', reject)
  })
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

export async function waitFor(check, { timeout = 10000, interval = 100, what = 'condition' } = {}) {
  const deadline = Date.now() + timeout
  let last
  for (;;) {
    try {
      last = await check()
      if (last) return last
    } catch (e) {
      last = e
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}: ${last}`)
    await sleep(interval)
  }
}

function portOpen(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1')
    socket.once('connect', () => {
      socket.destroy()
      resolve(true)
    })
    socket.once('error', () => resolve(false))
  })
}

/**
 * Spawns the executable without WebDriver; resolves with its outcome. It gets
 * a runtime folder of its own unless `env` names one, so it never hands over
 * to some other running instance.
 */
export function runBinary(args = [], { env = {}, timeout = 20000, cwd } = {}) {
  return new Promise((resolve) => {
    const child = spawn(binary, args, {
      cwd,
      env: { ...process.env, XDG_RUNTIME_DIR: privateRuntimeDir(), ...env },
      stdio: ['ignore', 'pipe', 'pipe'],
    })
    let stdout = ''
    let stderr = ''
    child.stdout.on('data', (d) => (stdout += d))
    child.stderr.on('data', (d) => (stderr += d))
    const timer = setTimeout(() => child.kill('SIGKILL'), timeout)
    child.on('exit', (code, signal) => {
      clearTimeout(timer)
      resolve({ code, signal, stdout, stderr })
    })
  })
}

export function privateRuntimeDir() {
  const dir = tempDir('pelura-run-')
  chmodSync(dir, 0o700)
  return dir
}

/**
 * Launches the viewer. Returns { session, child, exited, output(), invoke(), close() }.
 * `dataHome` and `runtimeDir` default to fresh folders; pass them to share state between launches.
 * `wrapper` is a command line the executable is run under.
 */
export async function launch({ args = [], env = {}, dataHome = tempDir('pelura-data-'), runtimeDir = privateRuntimeDir(), cwd, wrapper = [] } = {}) {
  const inspectorPort = await freePort()
  mkdirSync(dataHome, { recursive: true })
  // A wrapper command (setpriv, say) runs the executable as its last argument.
  const [command, ...commandArgs] = [...wrapper, binary, ...args]
  const child = spawn(command, commandArgs, {
    cwd,
    env: {
      ...process.env,
      PELURA_AUTOMATION: '1',
      WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}`,
      XDG_DATA_HOME: dataHome,
      XDG_RUNTIME_DIR: runtimeDir,
      ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  })
  let stdout = ''
  let stderr = ''
  child.stdout.on('data', (d) => (stdout += d))
  child.stderr.on('data', (d) => (stderr += d))
  let closing = false
  const exited = new Promise((resolve) =>
    child.on('exit', (code, signal) => {
      // A viewer that fails while a test still drives it says why on the test's output.
      if (!closing && (signal || code !== 0)) console.error(`the viewer ended early (${signal ?? `exit ${code}`}); its last output:\n${stderr.slice(-4000)}`)
      resolve({ code, signal })
    }),
  )

  await waitFor(() => portOpen(inspectorPort), { timeout: 15000, what: 'the inspector server' })
  const driverPort = await freePort()
  const driver = spawn('WebKitWebDriver', [`--port=${driverPort}`, `--target=127.0.0.1:${inspectorPort}`], {
    stdio: 'ignore',
  })
  const base = `http://127.0.0.1:${driverPort}`
  await waitFor(() => portOpen(driverPort), { timeout: 10000, what: 'WebKitWebDriver' })
  const session = await waitFor(() => Session.create(base), { timeout: 15000, what: 'a WebDriver session' })
  await waitFor(() => session.execute('return document.readyState === "complete"'), { what: 'the page to load' })

  const app = {
    session,
    child,
    exited,
    dataHome,
    runtimeDir,
    output: () => ({ stdout, stderr }),
    /** Calls a host command from the current window's page through the bridge transport. */
    invoke: (cmd, args = {}) =>
      session.run(
        `const r = await fetch('/__ipc/' + encodeURIComponent(args[0]), { method: 'POST', body: JSON.stringify(args[1]) });
         const type = r.headers.get('Content-Type') || '';
         if (!r.ok) throw await r.text();
         if (type.startsWith('application/octet-stream')) return { bytes: Array.from(new Uint8Array(await r.arrayBuffer())) };
         const t = await r.text(); return t === '' ? null : JSON.parse(t);`,
        cmd,
        args,
      ),
    /** Switches the session to the window whose label is `label`. */
    async switchToLabel(label) {
      return waitFor(
        async () => {
          for (const h of await session.handles()) {
            await session.switchTo(h)
            if ((await session.execute('return window.__PELURA__ && window.__PELURA__.label')) === label) return h
          }
          return null
        },
        { what: `window ${label}` },
      )
    },
    async labels() {
      const out = []
      const current = await session.handle().catch(() => null)
      for (const h of await session.handles()) {
        await session.switchTo(h)
        out.push(await session.execute('return window.__PELURA__ && window.__PELURA__.label'))
      }
      if (current) await session.switchTo(current).catch(() => {})
      return out.sort()
    },
    async close() {
      closing = true
      // A session the engine ended under a viewer that goes on running (a page
      // that crashed or hung, not a quit): the viewer's own account.
      const gone = await session.handles().then(() => false, (e) => /invalid session id/.test(String(e)))
      if (gone && (await Promise.race([exited.then(() => false), sleep(1000).then(() => true)])))
        console.error(`the WebDriver session ended under the test; the viewer's last output:\n${stderr.slice(-4000)}`)
      await session.delete()
      driver.kill('SIGTERM')
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM')
      await exited
    },
  }
  return app
}

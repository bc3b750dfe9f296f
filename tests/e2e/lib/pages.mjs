// Helpers over several windows' pages: opening windows, recording the events
// each page is handed, waiting for the page to boot.
import path from 'node:path'
import { sleep, waitFor } from './app.mjs'

export const dataFolder = (dataHome) => path.join(dataHome, 'org.pelura.Pelura')

/** Waits until exactly `count` windows are open; resolves to their sorted labels. */
export function waitForLabels(app, count) {
  return waitFor(
    async () => {
      const labels = await app.labels()
      return labels.length === count && labels
    },
    { what: `${count} windows` },
  )
}

/** Waits until the current window's page has mounted and attached its event hook. */
export function waitForBoot(app) {
  return waitFor(
    () =>
      app.session.execute(
        `return typeof (window.__PELURA__ || {}).deliver === 'function' &&
           !!document.querySelector('[data-testid="main-root"], [data-testid="settings-root"]')`,
      ),
    { what: 'the page to boot' },
  )
}

/**
 * In each window, wraps the page's delivery hook so that every event the host
 * hands it is kept as [event, target, payload text], then passed on.
 */
export async function recordEvents(app, labels) {
  for (const label of labels) {
    await app.switchToLabel(label)
    await waitForBoot(app)
    await app.session.execute(`
      const orig = window.__PELURA__.deliver;
      window.__seen = [];
      window.__PELURA__.deliver = (e, t, p) => { window.__seen.push([e, t, p]); return orig(e, t, p); };`)
  }
}

/** The events recorded so far in `label`'s page, optionally only those named `event`. */
export async function seenIn(app, label, event) {
  await app.switchToLabel(label)
  const seen = await app.session.execute('return window.__seen')
  return event ? seen.filter(([e]) => e === event) : seen
}

/** Waits until `label`'s page has recorded at least `count` events named `event`. */
export function waitForSeen(app, label, event, count = 1, timeout = 10000) {
  return waitFor(
    async () => {
      const seen = await seenIn(app, label, event)
      return seen.length >= count && seen
    },
    { what: `${count} "${event}" in ${label}`, timeout },
  )
}

/** Gives the host time to send what it would wrongly send, then reads what arrived. */
export async function seenAfterQuiet(app, label, event, ms = 1500) {
  await sleep(ms)
  return seenIn(app, label, event)
}

/**
 * A host command's answer as the text the bridge received, from the current
 * window's page; WebDriver does not keep the key order of returned objects.
 */
export async function invokeText(app, cmd, args = {}) {
  const [ok, text] = await app.session.run(
    `const r = await fetch('/__ipc/' + encodeURIComponent(args[0]), { method: 'POST', body: JSON.stringify(args[1]) });
     return [r.ok, await r.text()];`,
    cmd,
    args,
  )
  if (!ok) throw new Error(text)
  return text
}

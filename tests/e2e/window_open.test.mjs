// A new window's first frames and navigations the page doesn't own.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { launch, tempDir, waitFor } from './lib/app.mjs'

const DARK = [0x20, 0x26, 0x2d]
const LIGHT = [0xf5, 0xf7, 0xfa]

function dataHomeWithTheme(theme) {
  const dataHome = tempDir('pelura-data-')
  const folder = path.join(dataHome, 'org.pelura.Pelura')
  mkdirSync(folder, { recursive: true })
  const record = { recursiveSubdirectories: true, theme, language: 'en', autoplayIntervalMs: 2000, wheelZoomStep: 0.1 }
  writeFileSync(path.join(folder, 'settings.json'), JSON.stringify(record))
  return dataHome
}

/**
 * Grabs the first 1200x700 window titled Pelura as soon as it exists, as
 * many times as it can in a row, into `dir` as PPM frames.
 */
function grabFrames(dir, count = 14) {
  const script = `
    for i in $(seq 1 1500); do
      id=$(xwininfo -root -tree 2>/dev/null | awk '/"Pelura": \\(/ && / 1200x700\\+/ {print $1; exit}')
      [ -n "$id" ] && break
      sleep 0.005
    done
    [ -n "$id" ] || exit 1
    for n in $(seq -w 1 ${count}); do
      import -silent -window "$id" -depth 8 "ppm:${dir}/frame-$n.ppm" 2>/dev/null || rm -f "${dir}/frame-$n.ppm"
    done`
  const child = spawn('bash', ['-c', script], { stdio: 'ignore' })
  return new Promise((resolve) => child.on('exit', (code) => resolve(code)))
}

function readPpm(file) {
  const buffer = readFileSync(file)
  const header = buffer.toString('latin1', 0, 64).match(/^P6\s+(\d+)\s+(\d+)\s+(\d+)\s/)
  if (!header) return null
  const [all, width, height] = header
  return { width: Number(width), height: Number(height), data: buffer.subarray(all.length) }
}

const pixel = (frame, x, y) => {
  const i = (y * frame.width + x) * 3
  return [frame.data[i], frame.data[i + 1], frame.data[i + 2]]
}
const near = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 3)

/**
 * Every frame, from the first one grabbed, shows `colour` wherever the last
 * frame (the page as drawn) shows it: no other colour shows on the way.
 */
function assertNoFlash(dir, colour) {
  const frames = readdirSync(dir).filter((f) => f.endsWith('.ppm')).sort().map((f) => readPpm(path.join(dir, f))).filter(Boolean)
  assert.ok(frames.length >= 4, `only ${frames.length} frames grabbed`)
  const last = frames[frames.length - 1]
  const points = []
  for (let gy = 1; gy < 12; gy++)
    for (let gx = 1; gx < 20; gx++) {
      const x = Math.floor((gx * last.width) / 20)
      const y = Math.floor((gy * last.height) / 12)
      if (near(pixel(last, x, y), colour)) points.push([x, y])
    }
  assert.ok(points.length > 100, `the page shows its background at only ${points.length} of 209 points`)
  frames.forEach((frame, n) => {
    const wrong = points.filter(([x, y]) => !near(pixel(frame, x, y), colour))
    assert.equal(wrong.length, 0, `frame ${n + 1} of ${frames.length}: ${wrong.length} points show ` +
      `${wrong.length ? pixel(frame, ...wrong[0]) : ''} instead of ${colour}`)
  })
}

for (const c of [
  { theme: 'light', env: {}, colour: LIGHT, applied: 'light' },
  { theme: 'dark', env: {}, colour: DARK, applied: 'dark' },
  { theme: 'system', env: { GTK_THEME: 'Adwaita' }, colour: LIGHT, applied: 'light' },
  { theme: 'system', env: { GTK_THEME: 'Adwaita:dark' }, colour: DARK, applied: 'dark' },
]) {
  test(`a new window paints the ${c.theme} theme's background from its first frame (${JSON.stringify(c.env)})`, async () => {
    const dir = tempDir('pelura-frames-')
    const grabbed = grabFrames(dir)
    const app = await launch({ dataHome: dataHomeWithTheme(c.theme), env: c.env })
    try {
      assert.equal(await grabbed, 0, 'the window was found and grabbed')
      // The page agrees with what the host painted before it.
      assert.equal(await app.session.execute('return document.documentElement.dataset.theme'), c.applied)
      assertNoFlash(dir, c.colour)
    } finally {
      await app.close()
    }
  })
}

test('a navigation to a path the page does not own leaves the page in place, working', async () => {
  const app = await launch()
  try {
    const s = app.session
    await s.execute('window.__marker = 1')
    for (const target of ['/nope', '/assets/', '/favicon.ico', '/__ipc/get_settings', '/']) {
      await s.execute('location.href = arguments[0]', target)
      await new Promise((r) => setTimeout(r, 300))
      await waitFor(async () => (await s.execute('return document.readyState')) === 'complete', { what: 'the page' })
      assert.equal(await s.execute('return location.pathname'), '/index.html', target)
      assert.equal(await s.execute('return !!document.querySelector("[data-testid=main-root]")'), true, target)
      assert.equal((await app.invoke('app_metadata')).name, 'Pelura', `the bridge works after ${target}`)
    }
    assert.equal(await s.execute('return window.__marker'), 1, 'the page was never reloaded')
    // The settings window keeps its own page too.
    await app.invoke('open_settings_window')
    await app.switchToLabel('settings')
    await waitFor(() => s.execute('return !!document.querySelector("[data-testid=settings-root]")'), { what: 'settings' })
    await s.execute('location.href = arguments[0]', '/index.html.bak')
    await new Promise((r) => setTimeout(r, 300))
    assert.equal(await s.execute('return location.search'), '?settings=1')
    assert.equal(await s.execute('return !!document.querySelector("[data-testid=settings-root]")'), true)
    // The page's own document, with its query, still loads as asked.
    await s.execute('location.href = arguments[0]', '/index.html?openPath=%2Fnowhere&openIsDir=false')
    await waitFor(async () => (await s.execute('return location.search')) === '?openPath=%2Fnowhere&openIsDir=false',
      { what: 'the open-path URL' })
  } finally {
    await app.close()
  }
})

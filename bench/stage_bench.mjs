// Stepping through 24-megapixel JPEGs in the real program, beside the time
// the host machine takes to decode one such file with djpeg, in the same run:
// - the median time of a step to a photo already preloaded, and of a step to
//   one that is not (a jump to the far end of the folder);
// - ten key presses 100 ms apart (real X key events): the time from the last
//   press until the tenth photo after the start is drawn, and where it settled;
// - the longest stall of the page's thread (a 10 ms interval timer) over all
//   of it, also apart from the arrival of image bytes over the host's bridge,
//   whose speed the host's own benchmarks measure;
// - the summed proportional memory (PSS) of the viewer's processes after
//   stepping through 20, 40 and 60 different photos, and 10 s after that.
// Usage: node bench/stage_bench.mjs [SETTLE_MS] [RUNS] [PHOTOS]   (needs an X display; see bench/README.md)
import { execFileSync } from 'node:child_process'
import { existsSync, readFileSync, readdirSync } from 'node:fs'
import os from 'node:os'
import { launch, sleep, tempDir, waitFor } from '../tests/e2e/lib/app.mjs'
import { writePhotos } from '../tests/e2e/lib/photos.mjs'
import { startStallProbe, stopStallProbe } from '../tests/e2e/lib/stall_probe.mjs'

const settleMs = Number(process.argv[2] ?? 5000)
const runs = Number(process.argv[3] ?? 1)
const photoCount = Math.max(24, Number(process.argv[4] ?? 64))
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b)
  return sorted[Math.floor(sorted.length / 2)]
}
const mb = (bytes) => (bytes / 1048576).toFixed(0)

const folder = tempDir('pelura-stage-bench-')
const photos = writePhotos(folder, photoCount)
const nameOf = (i) => `photo-${String(i + 1).padStart(2, '0')}.jpg`

function djpegMs(file) {
  const times = []
  for (let i = 0; i < 3; i++) {
    const t = process.hrtime.bigint()
    execFileSync('djpeg', ['-outfile', '/dev/null', file])
    times.push(Number(process.hrtime.bigint() - t) / 1e6)
  }
  return median(times)
}

/** The process `root` and all its descendants. */
function processTree(root) {
  const children = new Map()
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8')
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1])
      if (!children.has(ppid)) children.set(ppid, [])
      children.get(ppid).push(Number(entry))
    } catch {
      // gone meanwhile
    }
  }
  const tree = []
  const walk = (pid) => {
    tree.push(pid)
    for (const child of children.get(pid) ?? []) walk(child)
  }
  walk(root)
  return tree
}

/** Summed PSS in bytes of the tree below `root`, and each process's share by name. */
function treePss(root) {
  let total = 0
  const parts = []
  for (const pid of processTree(root)) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8')
      const kb = Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0)
      const name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim()
      total += kb * 1024
      if (kb > 20 * 1024) parts.push(`${name} ${mb(kb * 1024)}`)
    } catch {
      // gone meanwhile
    }
  }
  return { total, parts: parts.join(', ') }
}

// In the page: whether the stage's canvas shows `name` (the title changes at
// once; the canvas is cleared until the bitmap is there).
const drawnCheck = `
  const drawn = (name) => {
    const title = document.querySelector('[data-testid=title-bar-title]')?.textContent;
    const canvas = document.querySelector('[data-testid=stage-canvas]');
    if (title !== name || !canvas || !canvas.width) return false;
    return canvas.getContext('2d').getImageData(canvas.width >> 1, canvas.height >> 1, 1, 1).data[3] === 255;
  };`

// A step by `key`, timed until the next animation frame after the canvas shows `name`.
const step = `
  const [name, key] = args;
  ${drawnCheck}
  const t0 = performance.now();
  window.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  await new Promise((r) => requestAnimationFrame(r));
  for (;;) {
    await new Promise((r) => requestAnimationFrame(r));
    if (drawn(name)) return performance.now() - t0;
    if (performance.now() - t0 > 120000) throw new Error('no paint of ' + name);
  }`

// Waits until `name` is drawn; resolves to the wall-clock time (ms since the epoch) it was first seen drawn.
const drawnAt = `
  const [name, timeout] = args;
  ${drawnCheck}
  const start = performance.now();
  for (;;) {
    await new Promise((r) => requestAnimationFrame(r));
    if (drawn(name)) return performance.timeOrigin + performance.now();
    if (performance.now() - start > timeout) return null;
  }`

const currentTitle = `return document.querySelector('[data-testid=title-bar-title]')?.textContent`

/** Ten Right presses 100 ms apart through the X server; the wall-clock time of the last one. */
function tenPresses() {
  execFileSync('xdotool', ['key', '--delay', '100', ...Array(10).fill('Right')])
  return Date.now()
}

// Under WebDriver the viewer keeps GL compositing for the driver's screenshots. Without a GPU a
// user's start composites on the CPU instead; the page is measured that way, as no screenshot is taken.
const gpu = existsSync('/dev/dri') && readdirSync('/dev/dri').some((name) => name.startsWith('renderD'))
const userEngine = gpu ? {} : { WEBKIT_DISABLE_COMPOSITING_MODE: '1', GDK_GL: 'disable' }

const results = []
for (let run = 0; run < runs; run++) {
  const app = await launch({ args: [folder], env: userEngine })
  try {
    await app.session.cmd('POST', '/timeouts', { script: 180000 })
    await waitFor(() => app.session.run(drawnAt, nameOf(0), 1000), { timeout: 120000, what: 'the first photo' })
    await startStallProbe(app.session)
    const r = { steps: [], far: [], pss: [] }
    // Steps to preloaded photos: 1 .. 9.
    for (let i = 1; i < 10; i++) {
      await sleep(settleMs)
      r.steps.push(await app.session.run(step, nameOf(i), 'ArrowRight'))
    }
    // Steps to photos not preloaded: End and Home.
    await sleep(settleMs)
    r.far.push(await app.session.run(step, nameOf(photos.length - 1), 'End'))
    await sleep(settleMs)
    r.far.push(await app.session.run(step, nameOf(0), 'Home'))
    await sleep(settleMs)
    // Ten quick presses from the first photo.
    const lastPress = tenPresses()
    const settled = await app.session.run(drawnAt, nameOf(10), 60000)
    r.quick = settled === null ? null : Math.max(0, settled - lastPress)
    r.quickTitle = await app.session.execute(currentTitle)
    await sleep(settleMs)
    const { stall, own } = await stopStallProbe(app.session)
    Object.assign(r, { stall, own })
    // Memory: step through photos not yet shown until 60 different ones were shown.
    await app.session.run(step, nameOf(0), 'Home')
    for (let i = 1; i < 60; i++) {
      await app.session.run(step, nameOf(i), 'ArrowRight')
      await sleep(300)
      if (i === 19 || i === 39 || i === 59) r.pss.push(treePss(app.child.pid))
    }
    await sleep(10000)
    r.pss.push(treePss(app.child.pid))
    results.push(r)
  } finally {
    await app.close()
  }
}

const decode = djpegMs(photos[0])
const load = os.loadavg().map((l) => l.toFixed(1)).join(' ')
const fmt = (values) => values.map((s) => s.toFixed(0)).join(' ')
console.log(`${photos.length} 6000 x 4000 JPEGs, ${settleMs} ms between steps, ${runs} run(s); load average ${load} on ${os.cpus().length} cores`)
for (const [i, r] of results.entries()) {
  console.log(`run ${i + 1}: largest page stall ${r.stall.toFixed(0)} ms (${r.own.toFixed(0)} ms apart from receiving image bytes); ` +
    `preloaded steps ${fmt(r.steps)} ms; far steps ${fmt(r.far)} ms; ten presses settled ${r.quick === null ? 'never' : r.quick.toFixed(0) + ' ms'} after the last on ${r.quickTitle}`)
  console.log(`  PSS after 20 / 40 / 60 photos / 10 s later: ${r.pss.map((p) => mb(p.total)).join(' / ')} MB (${r.pss[2].parts})`)
}
const worst = (key) => Math.max(...results.map((r) => r[key]))
console.log(`largest page stall (worst run)      ${worst('stall').toFixed(0)} ms   (goal: 50 ms)`)
console.log(`  apart from receiving bytes        ${worst('own').toFixed(0)} ms`)
console.log(`median step to a preloaded photo    ${median(results.flatMap((r) => r.steps)).toFixed(0)} ms`)
console.log(`median step to a photo not loaded   ${median(results.flatMap((r) => r.far)).toFixed(0)} ms`)
const quick = results.map((r) => r.quick).filter((q) => q !== null)
console.log(`ten presses 100 ms apart, settled   ${quick.length ? median(quick).toFixed(0) + ' ms after the last' : 'never'}` +
  `, on ${results.map((r) => r.quickTitle).join(' ')} (wanted ${nameOf(10)})`)
console.log(`PSS after 60 photos (worst run)     ${mb(Math.max(...results.map((r) => r.pss[2].total)))} MB, 10 s later ${mb(Math.max(...results.map((r) => r.pss[3].total)))} MB   (goal: 1024 MB, not growing)`)
console.log(`reference: djpeg of one photo       ${decode.toFixed(0)} ms; one decoded photo holds ${mb(6000 * 4000 * 4)} MB`)

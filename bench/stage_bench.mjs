// Stepping through ten 24-megapixel JPEGs in the real program: the longest
// stall of the page's thread (a 10 ms interval timer) and the median time of
// a step to an image already preloaded, beside the time the host machine
// takes to decode one such file with djpeg, in the same run.
// The stall is also given apart from the arrival of image bytes over the
// host's bridge, whose speed the host's own benchmarks measure.
// Usage: node bench/stage_bench.mjs [SETTLE_MS] [RUNS]   (needs an X display; see bench/README.md)
import { execFileSync } from 'node:child_process'
import os from 'node:os'
import { launch, sleep, tempDir, waitFor } from '../tests/e2e/lib/app.mjs'
import { writePhotos } from '../tests/e2e/lib/photos.mjs'
import { startStallProbe, stopStallProbe } from '../tests/e2e/lib/stall_probe.mjs'

const settleMs = Number(process.argv[2] ?? 5000)
const runs = Number(process.argv[3] ?? 1)
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b)
  return sorted[Math.floor(sorted.length / 2)]
}

const folder = tempDir('pelura-stage-bench-')
const photos = writePhotos(folder, 10)

function djpegMs(file) {
  const times = []
  for (let i = 0; i < 3; i++) {
    const t = process.hrtime.bigint()
    execFileSync('djpeg', ['-outfile', '/dev/null', file])
    times.push(Number(process.hrtime.bigint() - t) / 1e6)
  }
  return median(times)
}

// In the page: a step by the arrow key, timed until the next animation frame
// after the stage's canvas shows the new image (the title changes at once;
// the canvas is cleared until the bitmap is there).
const step = `
  const [name] = args;
  const drawn = () => {
    const title = document.querySelector('[data-testid=title-bar-title]')?.textContent;
    const canvas = document.querySelector('[data-testid=stage-canvas]');
    if (title !== name || !canvas || !canvas.width) return false;
    return canvas.getContext('2d').getImageData(canvas.width >> 1, canvas.height >> 1, 1, 1).data[3] === 255;
  };
  const t0 = performance.now();
  window.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true, cancelable: true }));
  await new Promise((r) => requestAnimationFrame(r));
  for (;;) {
    await new Promise((r) => requestAnimationFrame(r));
    if (drawn()) return performance.now() - t0;
    if (performance.now() - t0 > 120000) throw new Error('no paint of ' + name);
  }`

const results = []
for (let run = 0; run < runs; run++) {
  const app = await launch({ args: [folder] })
  try {
    await app.session.cmd('POST', '/timeouts', { script: 180000 })
    await waitFor(() => app.session.execute(`const c = document.querySelector('[data-testid=stage-canvas]');
      return !!c && c.width > 0 && c.getContext('2d').getImageData(c.width >> 1, c.height >> 1, 1, 1).data[3] === 255`), { timeout: 120000, what: 'the first photo' })
    await startStallProbe(app.session)
    const steps = []
    for (let i = 1; i < photos.length; i++) {
      await sleep(settleMs)
      steps.push(await app.session.run(step, `photo-${String(i + 1).padStart(2, '0')}.jpg`))
    }
    await sleep(settleMs)
    const { stall, own } = await stopStallProbe(app.session)
    results.push({ stall, own, steps })
  } finally {
    await app.close()
  }
}

const decode = djpegMs(photos[0])
const load = os.loadavg().map((l) => l.toFixed(1)).join(' ')
console.log(`ten 6000 x 4000 JPEGs, ${settleMs} ms between steps, ${runs} run(s); load average ${load} on ${os.cpus().length} cores`)
for (const [i, r] of results.entries()) {
  console.log(`run ${i + 1}: largest page stall ${r.stall.toFixed(0)} ms (${r.own.toFixed(0)} ms apart from receiving image bytes); steps ${r.steps.map((s) => s.toFixed(0)).join(' ')} ms`)
}
console.log(`largest page stall (worst run)   ${Math.max(...results.map((r) => r.stall)).toFixed(0)} ms   (goal: 50 ms)`)
console.log(`  apart from receiving bytes     ${Math.max(...results.map((r) => r.own)).toFixed(0)} ms`)
console.log(`median step to a preloaded photo ${median(results.flatMap((r) => r.steps)).toFixed(0)} ms   (goal: 100 ms)`)
console.log(`reference: djpeg of one photo    ${decode.toFixed(0)} ms`)

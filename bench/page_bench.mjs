// Opening a folder of small JPEGs in the real program: time until the first
// image is painted and time of a step to the next image, beside the host's
// own listing and decoding of the same files in the same run.
// Usage: node bench/page_bench.mjs [COUNT] [RUNS]   (needs an X display; see bench/README.md)
import { copyFileSync, rmSync } from 'node:fs'
import path from 'node:path'
import { launch, tempDir } from '../tests/e2e/lib/app.mjs'
import { convert } from '../tests/e2e/lib/fixtures.mjs'

const count = Number(process.argv[2] ?? 5000)
const runs = Number(process.argv[3] ?? 3)

const folder = tempDir('pelura-page-bench-')
const scratch = tempDir('pelura-page-bench-src-')
// Neighbours alternate red and blue, so a step shows as a change of colour.
const sources = ['red', 'blue'].map((colour) => {
  const file = path.join(scratch, `${colour}.jpg`)
  convert('-size', '160x120', `xc:${colour}`, '-quality', '90', file)
  return file
})
const names = Array.from({ length: count }, (_, i) => `img${String(i).padStart(5, '0')}.jpg`)
names.forEach((name, i) => copyFileSync(sources[i % 2], path.join(folder, name)))

// In the page: the host's own listing and decoding, called as the page calls them.
const hostTimes = `
  const [folder, first, second] = args;
  const call = async (cmd, body) => {
    const t = performance.now();
    const r = await fetch('/__ipc/' + cmd, { method: 'POST', body: JSON.stringify(body) });
    if (!r.ok) throw new Error(cmd + ': ' + await r.text());
    await r.arrayBuffer();
    return performance.now() - t;
  };
  const list = await call('list_image_files', { directory: folder, recursive: true });
  const decodeFirst = await call('decode_image_bytes', { path: first });
  const decodeNext = await call('decode_image_bytes', { path: second });
  return { list, decodeFirst, decodeNext };`

// Polls every animation frame until the stage's canvas shows `colour` at its
// centre; the app's own drawing runs earlier in the same frame.
const paintWatcher = `
  const painted = (colour) => new Promise((resolve, reject) => {
    const deadline = performance.now() + 120000;
    const tick = () => {
      const canvas = document.querySelector('[data-testid=stage-canvas]');
      if (canvas && canvas.width > 0) {
        const d = canvas.getContext('2d').getImageData(canvas.width >> 1, canvas.height >> 1, 1, 1).data;
        const hit = d[3] === 255 && (colour === 'red' ? d[0] > 200 && d[2] < 60 : d[2] > 200 && d[0] < 60);
        if (hit) return resolve(performance.now());
      }
      if (performance.now() > deadline) return reject(new Error('no paint of ' + colour));
      requestAnimationFrame(tick);
    };
    tick();
  });
  // The paths of the decode requests the page makes, in the order they start.
  if (!window.__decoded) {
    window.__decoded = [];
    const plain = window.fetch;
    window.fetch = (url, init) => {
      if (String(url).includes('decode_image_bytes')) window.__decoded.push(JSON.parse(init.body).path);
      return plain(url, init);
    };
  }
  const decodes = () => window.__decoded.length;
  // How many decodes were asked for before the one of path since request d (0: first; -1: none needed).
  const queuedBefore = (d, path) => window.__decoded.slice(d).indexOf(path);
  const key = (k) => window.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }));
  const settle = (ms) => new Promise((r) => setTimeout(r, ms));`

const pageTimes = `${paintWatcher}
  const [folder, names] = args;
  const file = (i) => folder + '/' + names[i];
  const t0 = performance.now();
  await fetch('/__ipc/' + encodeURIComponent('plugin:automation|emit'), { method: 'POST',
    body: JSON.stringify({ target: 'main', event: 'app-open-path', payload: { path: folder, isDirectory: true } }) });
  const first = await painted('red') - t0;
  // A step at once, while the neighbours may still be loading.
  let d = decodes(), t = performance.now();
  key('ArrowRight');
  const stepEarly = await painted('blue') - t;
  const stepEarlyQueue = queuedBefore(d, file(1));
  await settle(1500);
  d = decodes(); t = performance.now();
  key('ArrowRight');
  const stepWarm = await painted('red') - t;
  const stepWarmQueue = queuedBefore(d, file(2));
  await settle(1500);
  // A jump far from anything preloaded costs exactly one decode.
  d = decodes(); t = performance.now();
  key('End');
  const jump = await painted(${count % 2 === 0 ? "'blue'" : "'red'"}) - t;
  const jumpQueue = queuedBefore(d, file(names.length - 1));
  return { first, stepEarly, stepEarlyQueue, stepWarm, stepWarmQueue, jump, jumpQueue };`

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]
const results = []
try {
  for (let run = 0; run < runs; run++) {
    const app = await launch()
    try {
      const s = app.session
      await s.run(hostTimes, folder, path.join(folder, names[0]), path.join(folder, names[1])) // warm the file cache
      const host = await s.run(hostTimes, folder, path.join(folder, names[0]), path.join(folder, names[1]))
      const page = await s.run(pageTimes, folder, names)
      results.push({ host, page })
      console.error(`run ${run + 1}: ${JSON.stringify({ host, page })}`)
    } finally {
      await app.close()
    }
  }
} finally {
  rmSync(folder, { recursive: true, force: true })
  rmSync(scratch, { recursive: true, force: true })
}

const m = (f) => median(results.map(f))
const hostFirst = m((r) => r.host.list + r.host.decodeFirst)
const hostStep = m((r) => r.host.decodeNext)
const row = (label, ours, host) =>
  console.log(`${label.padEnd(34)} ${ours.toFixed(1).padStart(10)} ${host.toFixed(1).padStart(10)} ${(ours / host).toFixed(2).padStart(7)}`)
console.log(`\n${count} JPEGs, median of ${runs} runs`)
console.log(`${''.padEnd(34)} ${'page (ms)'.padStart(10)} ${'host (ms)'.padStart(10)} ${'ratio'.padStart(7)}`)
row('first image painted (list+decode)', m((r) => r.page.first), hostFirst)
row('step at once (one decode)', m((r) => r.page.stepEarly), hostStep)
row('step after preloading', m((r) => r.page.stepWarm), hostStep)
row('jump to the last (one decode)', m((r) => r.page.jump), hostStep)
// -1: the image was decoded before the step; 0: its decode was the first asked for; n: n others went first.
const queue = (f) => results.map((r) => r.page[f]).join(', ')
console.log(`decodes asked for ahead of the shown image: step at once ${queue('stepEarlyQueue')}; ` +
  `after preloading ${queue('stepWarmQueue')}; jump ${queue('jumpQueue')} (-1 = already decoded)`)

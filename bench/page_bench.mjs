// Opening a folder of small JPEGs in the real program: time until the first
// image is painted and time of a step to the next image, beside the host's
// own listing and decoding of the same files in the same run; the same with
// the loading overlay hidden, the overlay's cost while it shows, and the web
// process's memory.
// Usage: node bench/page_bench.mjs [COUNTS] [RUNS]   (COUNTS like 5000,20000; needs an X display; see bench/README.md)
import { copyFileSync, readdirSync, readFileSync, rmSync } from 'node:fs'
import path from 'node:path'
import { launch, tempDir } from '../tests/e2e/lib/app.mjs'
import { convert } from '../tests/e2e/lib/fixtures.mjs'

const counts = String(process.argv[2] ?? '5000,20000').split(',').map(Number)
const runs = Number(process.argv[3] ?? 3)

const scratch = tempDir('pelura-page-bench-src-')
// Neighbours alternate red and blue, so a step shows as a change of colour.
const sources = ['red', 'blue'].map((colour) => {
  const file = path.join(scratch, `${colour}.jpg`)
  convert('-size', '160x120', `xc:${colour}`, '-quality', '90', file)
  return file
})

// The web process started by the program: resident and proportional set sizes in MiB.
function webProcessMemory(parentPid) {
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8')
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ')
      if (Number(fields[1]) !== parentPid || !stat.includes('(WebKitWebProces')) continue
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8')
      const kb = (key) => Number(rollup.match(new RegExp(`^${key}:\\s+(\\d+)`, 'm'))?.[1] ?? NaN)
      return { rss: kb('Rss') / 1024, pss: kb('Pss') / 1024 }
    } catch {
      // The process went away or is not ours to read.
    }
  }
  return { rss: NaN, pss: NaN }
}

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
      const answer = plain(url, init);
      if (String(url).includes('read_file_metadata')) answer.finally(() => (window.__metadataAnswers = (window.__metadataAnswers || 0) + 1));
      return answer;
    };
  }
  const decodes = () => window.__decoded.length;
  // How many decodes were asked for before the one of path since request d (0: first; -1: none needed).
  const queuedBefore = (d, path) => window.__decoded.slice(d).indexOf(path);
  const key = (k) => window.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }));
  const settle = (ms) => new Promise((r) => setTimeout(r, ms));`

// Keeps a copy of the loading overlay as it first appears, so its cost can be
// measured while the page works; hides the real one when asked.
const overlaySetup = `
  const [hide] = args;
  if (hide) {
    const style = document.createElement('style');
    style.textContent = '.base-loading.is-overlay { display: none !important; }';
    document.head.appendChild(style);
  }
  window.__overlay = null;
  const watch = new MutationObserver(() => {
    const found = document.querySelector('.base-loading.is-overlay');
    if (found && !window.__overlay) { window.__overlay = { node: found.cloneNode(true), parent: found.parentElement }; watch.disconnect(); }
  });
  watch.observe(document.body, { childList: true, subtree: true });`

// With the overlay's copy shown and without, once the page's own metadata
// reads are over: 400 metadata reads 8 at a time, and a step to the next
// image, alternating twice. The copy is kept as the overlay first appeared;
// a CSS animation of its ring runs on its own, a ring turned by style from a
// timer is turned here the same way.
const overlayCost = `${paintWatcher}
  const [folder, names] = args;
  const o = window.__overlay;
  if (!o) return null;
  const reads = async () => {
    const t = performance.now();
    let next = 0;
    const worker = async () => { while (next < 400) { const i = next++;
      await fetch('/__ipc/read_file_metadata', { method: 'POST', body: JSON.stringify({ path: folder + '/' + names[i] }) }).then((r) => r.text()); } };
    await Promise.all(Array.from({ length: 8 }, worker));
    return performance.now() - t;
  };
  let at = 0;
  const step = async () => { await settle(500); at = at === 0 ? 1 : 0; const t = performance.now(); key(at ? 'ArrowRight' : 'ArrowLeft');
    return await painted(at ? 'blue' : 'red') - t; };
  const ring = o.node.querySelector('.base-loading__spinner');
  let angle = 0;
  const show = () => {
    o.node.style.display = 'flex';
    o.parent.appendChild(o.node);
    const turner = ring && ring.style.transform ? setInterval(() => { angle = (angle + 45) % 360; ring.style.transform = 'rotate(' + angle + 'deg)'; }, 112.5) : 0;
    return () => { clearInterval(turner); o.node.remove(); };
  };
  window.__overlayProbe = { reads, step, show, painted, key };
  return true;`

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
  const jump = await painted(names.length % 2 === 0 ? 'blue' : 'red') - t;
  const jumpQueue = queuedBefore(d, file(names.length - 1));
  return { first, stepEarly, stepEarlyQueue, stepWarm, stepWarmQueue, jump, jumpQueue };`

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]

async function measure(folder, names, hideOverlay) {
  const app = await launch()
  try {
    const s = app.session
    const first = path.join(folder, names[0])
    const second = path.join(folder, names[1])
    await s.run(hostTimes, folder, first, second) // warm the file cache
    const host = await s.run(hostTimes, folder, first, second)
    await s.run(overlaySetup, hideOverlay)
    const page = await s.run(pageTimes, folder, names)
    await new Promise((r) => setTimeout(r, 2000))
    const memory = webProcessMemory(app.child.pid)
    let overlay = null
    if (!hideOverlay) {
      // The page's own metadata reads end first, so they don't weigh on one side only.
      const quietBy = Date.now() + 180000
      while ((await s.execute('return window.__metadataAnswers || 0')) < names.length && Date.now() < quietBy) {
        await new Promise((r) => setTimeout(r, 500))
      }
      // Each part is a script of its own, within the driver's script time limit.
      if (await s.run(overlayCost, folder, names)) {
        await s.run("window.__overlayProbe.key('Home'); await window.__overlayProbe.painted('red');")
        const bare = []
        const shown = []
        const part = async () => ({
          reads: await s.run('return await window.__overlayProbe.reads()'),
          step: await s.run('return await window.__overlayProbe.step()'),
        })
        for (let round = 0; round < 2; round++) {
          bare.push(await part())
          await s.run('window.__overlayHide = window.__overlayProbe.show(); await new Promise((r) => setTimeout(r, 300));')
          shown.push(await part())
          await s.run('window.__overlayHide();')
        }
        const best = (list, k) => Math.min(...list.map((x) => x[k]))
        overlay = {
          bare: { reads: best(bare, 'reads'), step: best(bare, 'step') },
          shown: { reads: best(shown, 'reads'), step: best(shown, 'step') },
          quiet: (await s.execute('return window.__metadataAnswers || 0')) >= names.length,
        }
      }
    }
    return { host, page, memory, overlay }
  } finally {
    await app.close()
  }
}

const row = (label, ours, host, unit = 'ms') =>
  console.log(`${label.padEnd(40)} ${ours.toFixed(1).padStart(10)} ${host.toFixed(1).padStart(10)} ${(ours / host).toFixed(2).padStart(7)}${unit === 'ms' ? '' : '  ' + unit}`)

try {
  for (const count of counts) {
    const folder = tempDir('pelura-page-bench-')
    const names = Array.from({ length: count }, (_, i) => `img${String(i).padStart(5, '0')}.jpg`)
    names.forEach((name, i) => copyFileSync(sources[i % 2], path.join(folder, name)))
    const shown = []
    const hidden = []
    try {
      for (let run = 0; run < runs; run++) {
        shown.push(await measure(folder, names, false))
        hidden.push(await measure(folder, names, true))
        console.error(`${count} run ${run + 1}: ${JSON.stringify({ shown: shown.at(-1), hidden: hidden.at(-1) })}`)
      }
    } finally {
      rmSync(folder, { recursive: true, force: true })
    }
    const m = (list, f) => median(list.map(f))
    const hostFirst = m(shown, (r) => r.host.list + r.host.decodeFirst)
    const hostStep = m(shown, (r) => r.host.decodeNext)
    const firstPaint = m(shown, (r) => r.page.first)
    console.log(`\n${count} JPEGs sorted by name, median of ${runs} runs (load average ${readFileSync('/proc/loadavg', 'utf8').split(' ')[0]})`)
    console.log(`${''.padEnd(40)} ${'page (ms)'.padStart(10)} ${'host (ms)'.padStart(10)} ${'ratio'.padStart(7)}`)
    row('first image painted (list+decode)', firstPaint, hostFirst)
    row('first image, overlay hidden', m(hidden, (r) => r.page.first), hostFirst)
    row('step at once (one decode)', m(shown, (r) => r.page.stepEarly), hostStep)
    row('step after preloading', m(shown, (r) => r.page.stepWarm), hostStep)
    row('jump to the last (one decode)', m(shown, (r) => r.page.jump), hostStep)
    const goal = 2 * hostFirst + 300
    console.log(`goal: first image within 2 x host + 300 ms = ${goal.toFixed(1)} ms: ${firstPaint <= goal ? 'met' : 'not met'}`)
    const costs = shown.map((r) => r.overlay).filter(Boolean)
    if (costs.length > 0) {
      console.log(`${'overlay shown vs hidden, best of 2'.padEnd(40)} ${'shown'.padStart(10)} ${'hidden'.padStart(10)} ${'ratio'.padStart(7)}`)
      row('  400 metadata reads, 8 at a time', median(costs.map((c) => c.shown.reads)), median(costs.map((c) => c.bare.reads)))
      row('  a step to the next image', median(costs.map((c) => c.shown.step)), median(costs.map((c) => c.bare.step)))
      if (costs.some((c) => !c.quiet)) console.log("  (the page's own metadata reads had not all ended)")
    }
    console.log(`web process memory after the jump: RSS ${m(shown, (r) => r.memory.rss).toFixed(0)} MiB, PSS ${m(shown, (r) => r.memory.pss).toFixed(0)} MiB`)
    // -1: the image was decoded before the step; 0: its decode was the first asked for; n: n others went first.
    const queue = (f) => shown.map((r) => r.page[f]).join(', ')
    console.log(`decodes asked for ahead of the shown image: step at once ${queue('stepEarlyQueue')}; ` +
      `after preloading ${queue('stepWarmQueue')}; jump ${queue('jumpQueue')} (-1 = already decoded)`)
  }
} finally {
  rmSync(scratch, { recursive: true, force: true })
}

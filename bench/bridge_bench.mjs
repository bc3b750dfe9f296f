// Bytes crossing the bridge: 1, 16 and 64 MB answers of the real program's
// page transport, beside reading the same number of bytes from a file.
// Usage: node bench/bridge_bench.mjs [RUNS]   (needs an X display; see bench/README.md)
import { readFileSync, rmSync, writeFileSync } from 'node:fs'
import { loadavg } from 'node:os'
import path from 'node:path'
import { launch, tempDir } from '../tests/e2e/lib/app.mjs'

const runs = Number(process.argv[2] ?? 5)
const sizes = [1, 16, 64].map((mb) => mb << 20)
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]

// In the page: the time to the response's headers and to the whole
// ArrayBuffer, as the page's transport asks (shared memory when offered) or
// as a plain scheme answer read 8 KiB at a time by the web view.
const pageTimes = `
  const [size, shared] = args;
  const call = async () => {
    const t0 = performance.now();
    const headers = shared ? { 'X-Pelura-Shared': '1' } : {};
    const r = await fetch('/__ipc/' + encodeURIComponent('plugin:automation|bytes'), {
      method: 'POST', headers, body: JSON.stringify({ size }) });
    const t1 = performance.now();
    const type = r.headers.get('Content-Type') || '';
    if (shared && !type.startsWith('application/x-pelura-shared')) throw new Error('no shared answer: ' + type);
    const buffer = shared ? await window.__PELURA__.sharedBytes(await r.text()) : await r.arrayBuffer();
    const t2 = performance.now();
    const view = new Uint8Array(buffer);
    if (view[size - 1] !== ((size - 1) * 7) % 256) throw new Error('wrong bytes');
    if (buffer.byteLength !== size) throw new Error('got ' + buffer.byteLength + ' bytes');
    return { headers: t1 - t0, total: t2 - t0 };
  };
  return await call();`

const work = tempDir('pelura-bridge-bench-')
const fileTimes = (size) => {
  const file = path.join(work, `bytes-${size}`)
  writeFileSync(file, Buffer.alloc(size, 7))
  readFileSync(file) // into the page cache
  const out = []
  for (let i = 0; i < runs; i++) {
    const t = performance.now()
    readFileSync(file)
    out.push(performance.now() - t)
  }
  return median(out)
}

const app = await launch()
const rows = []
try {
  for (const size of sizes) {
    await app.session.run(pageTimes, size, true) // the host makes the buffer once; later answers reuse it
    const timed = async (shared) => {
      const out = []
      for (let i = 0; i < runs; i++) out.push(await app.session.run(pageTimes, size, shared))
      return { headers: median(out.map((p) => p.headers)), total: median(out.map((p) => p.total)) }
    }
    const shared = await timed(true)
    const stream = size <= 16 << 20 ? await timed(false) : null // 64 MB read 8 KiB at a time takes many seconds
    rows.push({ size, shared, stream, read: fileTimes(size) })
  }
} finally {
  await app.close()
  rmSync(work, { recursive: true, force: true })
}

console.log(`\nbridge answers, median of ${runs}; load average ${loadavg().map((l) => l.toFixed(1)).join(' ')}`)
console.log(`${'size'.padEnd(8)} ${'page (ms)'.padStart(10)} ${'MB/s'.padStart(7)} ${'file read (ms)'.padStart(15)} ${'ratio'.padStart(6)} ${'plain scheme (ms)'.padStart(18)}`)
for (const r of rows) {
  const mb = r.size / (1 << 20)
  console.log(`${(mb + ' MB').padEnd(8)} ${r.shared.total.toFixed(1).padStart(10)} ${(mb / (r.shared.total / 1000)).toFixed(0).padStart(7)} ` +
    `${r.read.toFixed(1).padStart(15)} ${(r.shared.total / r.read).toFixed(1).padStart(6)} ${(r.stream ? r.stream.total.toFixed(1) : '-').padStart(18)}`)
}

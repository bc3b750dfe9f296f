// The real viewer idling: CPU with a recursive watch of 10,000 and of 50,000
// files beside the same viewer without a watch, and the delay from a file's
// creation to "directory-changed" in the page, all in one run.
// Usage: node bench/watch_bench.mjs [SECONDS] [DELAY_RUNS]   (needs an X display; see bench/README.md)
import { execFileSync } from 'node:child_process'
import { mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import { launch, sleep, tempDir, waitFor } from '../tests/e2e/lib/app.mjs'
import { waitForBoot } from '../tests/e2e/lib/pages.mjs'

const seconds = Number(process.argv[2] ?? 60)
const delayRuns = Number(process.argv[3] ?? 20)
const ticks = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim())

// 100 files per folder, 20 folders per group.
function makeTree(files) {
  const root = tempDir(`pelura-watch-bench-${files}-`)
  for (let d = 0; d < files / 100; d++) {
    const folder = path.join(root, `group${Math.floor(d / 20)}`, `folder${d}`)
    mkdirSync(folder, { recursive: true })
    for (let f = 0; f < 100; f++) writeFileSync(path.join(folder, `img${f}.jpg`), '')
  }
  return root
}

// Clock ticks of user and system time of a process, or null once it is gone.
function cpuTicks(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8')
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ')
    return { ppid: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) }
  } catch {
    return null
  }
}

// The viewer's own process and, separately, it with every process below it (the web view's).
function viewerTicks(pid) {
  const byParent = new Map()
  const own = new Map()
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue
    const t = cpuTicks(entry)
    if (!t) continue
    own.set(Number(entry), t.ticks)
    if (!byParent.has(t.ppid)) byParent.set(t.ppid, [])
    byParent.get(t.ppid).push(Number(entry))
  }
  let total = 0
  const stack = [pid]
  while (stack.length) {
    const p = stack.pop()
    total += own.get(p) ?? 0
    stack.push(...(byParent.get(p) ?? []))
  }
  return { host: own.get(pid) ?? 0, total }
}

async function idleShare(pid) {
  const before = viewerTicks(pid)
  const start = Date.now()
  await sleep(seconds * 1000)
  const after = viewerTicks(pid)
  const wallS = (Date.now() - start) / 1000
  const share = (t) => (100 * t) / ticks / wallS
  return { host: share(after.host - before.host), total: share(after.total - before.total) }
}

const watchLine = (app, folder) => app.output().stderr.includes(`Directory watch for ${folder}: inotify (`)

const trees = { 10000: makeTree(10000), 50000: makeTree(50000) }
const app = await launch()
const rows = []
try {
  await waitForBoot(app)
  // The page records when each "directory-changed" reaches it.
  await app.session.execute(`
    const orig = window.__PELURA__.deliver;
    window.__changedAt = [];
    window.__PELURA__.deliver = (e, t, p) => { if (e === 'directory-changed') window.__changedAt.push(Date.now()); return orig(e, t, p); };`)
  await sleep(3000)
  rows.push(['no watch (baseline)', await idleShare(app.child.pid)])
  for (const files of [10000, 50000]) {
    const folder = trees[files]
    await app.invoke('watch_directory', { label: 'main', path: folder, recursive: true })
    await waitFor(() => watchLine(app, folder), { what: 'the watch to be set up', timeout: 60000 })
    await sleep(2000)
    rows.push([`recursive watch, ${files} files`, await idleShare(app.child.pid)])
  }

  // Delay: a new file two folders down the 50,000-file tree.
  const delays = []
  for (let i = 0; i < delayRuns; i++) {
    const before = await app.session.execute('return window.__changedAt.length')
    const made = Date.now()
    writeFileSync(path.join(trees[50000], 'group3', 'folder70', `new${i}.jpg`), '')
    const arrivedAt = await waitFor(
      async () => {
        const at = await app.session.execute('return window.__changedAt')
        return at.length > before && at[before]
      },
      { what: 'directory-changed', interval: 20 },
    )
    delays.push(arrivedAt - made)
    await sleep(300)
    await app.session.execute('window.__changedAt.length = 0')
  }
  delays.sort((a, b) => a - b)

  const [load1] = os.loadavg()
  console.log(`viewer idle for ${seconds} s each, ${os.cpus().length} cores, load average ${load1.toFixed(2)}`)
  console.log(`  ${'case'.padEnd(32)} ${'host % core'.padStart(12)} ${'with web view'.padStart(14)}`)
  for (const [name, share] of rows)
    console.log(`  ${name.padEnd(32)} ${share.host.toFixed(3).padStart(12)} ${share.total.toFixed(3).padStart(14)}`)
  const extra = (i) => rows[i][1].host - rows[0][1].host
  console.log(`  watch cost over the baseline: 10,000 files ${extra(1).toFixed(3)} %, 50,000 files ${extra(2).toFixed(3)} % (goal < 0.5 %)`)
  const median = delays[delays.length >> 1]
  console.log(`file created -> "directory-changed" in the page: median ${median} ms, worst ${delays.at(-1)} ms of ${delayRuns} (goal < 300 ms)`)
} finally {
  await app.close()
  for (const root of Object.values(trees)) rmSync(root, { recursive: true, force: true })
}

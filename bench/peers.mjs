// Pelura beside eog and qimgv, each on an Xvfb of its own with openbox, all
// timed by one poller of their screens (build/bench/peers_bench watch):
// start to a photo painted, stepping, and the memory of the process tree.
// Run through bench/peers, which checks the tools and builds the poller.
import { execFile, spawn } from 'node:child_process'
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, openSync, readFileSync, readdirSync, rmSync, writeFileSync, closeSync } from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import readline from 'node:readline'
import { fileURLToPath } from 'node:url'
import { promisify } from 'node:util'
import { distinctCopy } from '../tests/e2e/lib/photos.mjs'

const run = promisify(execFile)
const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..')

const usage = `usage: bench/peers [options]
  --rounds N        rounds, each running every case for every viewer in turn (default 3)
  --cases LIST      of jpeg,png,dng,heic,steps (default all)
  --viewers LIST    of pelura,eog,qimgv (default all)
  --build DIR       where pelura and bench/peers_bench are (default build)
  --fixtures DIR    make the input files there and keep them for later runs
  --timeout S       give up on a start after S seconds (default 90)
  --quiet MS        the screen has settled after MS without a change (default 2000)
  --frames          print each start's screen changes, and those after the ten presses: time, changed box, centre colour`

function parseOptions(argv) {
  const o = { rounds: 3, cases: ['jpeg', 'png', 'dng', 'heic', 'steps'], viewers: ['pelura', 'eog', 'qimgv'],
    build: path.join(repoRoot, 'build'), fixtures: null, timeout: 90, quiet: 2000, frames: false }
  for (let i = 0; i < argv.length; i++) {
    const [name, value] = [argv[i], argv[i + 1]]
    const list = () => value.split(',').map((s) => s.trim()).filter(Boolean)
    if (name === '--frames') {
      o.frames = true
      continue
    }
    if (name === '--rounds') o.rounds = Math.max(1, Number(value))
    else if (name === '--cases') o.cases = list()
    else if (name === '--viewers') o.viewers = list()
    else if (name === '--build') o.build = path.resolve(value)
    else if (name === '--fixtures') o.fixtures = path.resolve(value)
    else if (name === '--timeout') o.timeout = Number(value)
    else if (name === '--quiet') o.quiet = Number(value)
    else {
      console.error(usage)
      process.exit(name === '--help' || name === '-h' ? 0 : 2)
    }
    i++
    if (value === undefined || Number.isNaN(o.rounds) || Number.isNaN(o.timeout) || Number.isNaN(o.quiet)) {
      console.error(usage)
      process.exit(2)
    }
  }
  const unknown = [...o.cases.filter((c) => !CASES.includes(c)), ...o.viewers.filter((v) => !['pelura', 'eog', 'qimgv'].includes(v))]
  if (unknown.length) {
    console.error(`unknown: ${unknown.join(', ')}\n${usage}`)
    process.exit(2)
  }
  return o
}

const CASES = ['jpeg', 'png', 'dng', 'heic', 'steps']
const options = parseOptions(process.argv.slice(2))
const helper = path.join(options.build, 'bench', 'peers_bench')
const VIEWERS = { pelura: path.join(options.build, 'pelura'), eog: 'eog', qimgv: 'qimgv' }
const LABELS = { pelura: 'Pelura', eog: 'eog', qimgv: 'qimgv' }
const WIDTH = 1920
const HEIGHT = 1200
const STEP_MS = 1500
const STEPS = 20
const PHOTOS = 60  // the steps case's folder; the first 30 differ in colour, the rest are copies

// ---- time, on the poller's clock (monotonic) ----
const epoch = process.hrtime.bigint()
const now = () => Number(process.hrtime.bigint() - epoch) / 1e6
const sleep = (ms) => new Promise((r) => setTimeout(r, Math.max(0, ms)))
const sleepUntil = (t) => sleep(t - now())
const load = () => Number(readFileSync('/proc/loadavg', 'utf8').split(' ')[0])

// ---- colours the photos are told apart by ----
// Each photo is one colour under fine texture, so the mean of a patch at the
// centre of the screen says which photo a viewer shows, whatever its scale.
const LEVELS = [55, 105, 155, 205]
const PALETTE = (() => {
  const all = []
  // None near a grey: viewers' backgrounds and spinners are grey.
  const fromGrey = (c) => Math.hypot(...c.map((v) => v - (c[0] + c[1] + c[2]) / 3))
  for (const r of LEVELS) for (const g of LEVELS) for (const b of LEVELS) if (fromGrey([r, g, b]) >= 60) all.push([r, g, b])
  // Neighbours in the list far apart: a fixed stride through it.
  return all.map((_, i) => all[(i * 23) % all.length])
})()
const distance = (a, b) => Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2])
const luma = (c) => 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]
const stepColour = (index) => PALETTE[index % 30]

/** True when the frame (a poller line) shows the expected picture. */
function shows(frame, expect) {
  if (!frame) return false
  if (expect.halves) return luma(frame.right) - luma(frame.left) > 50
  const d = distance(frame.centre, expect.colour)
  return d <= 40 && PALETTE.every((p) => p === expect.colour || distance(frame.centre, p) >= d)
}
function shownIndex(frame) {
  let best = -1
  for (let i = 0; i < 30; i++) if (shows(frame, { colour: stepColour(i) })) best = i
  return best
}

// ---- processes ----
const started = new Set()
function track(child) {
  started.add(child)
  child.on('exit', () => started.delete(child))
  return child
}

function processTable() {
  const table = []
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8')
      table.push({ pid: Number(name), ppid: Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) })
    } catch {}
  }
  return table
}
/** The process and its descendants. */
function tree(pid) {
  const table = processTable()
  const out = [pid]
  for (let i = 0; i < out.length; i++) for (const p of table) if (p.ppid === out[i]) out.push(p.pid)
  return out
}
/** Summed proportional set size of the process tree, in MB. */
function treePss(pid) {
  let kb = 0
  const pids = tree(pid)
  for (const p of pids) {
    try {
      kb += Number(/^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${p}/smaps_rollup`, 'utf8'))?.[1] ?? 0)
    } catch {}
  }
  return { mb: kb / 1024, processes: pids.length }
}
function signalTree(pids, signal) {
  for (const p of pids) {
    try {
      process.kill(p, signal)
    } catch {}
  }
}
async function stopTree(child) {
  const pids = tree(child.pid)
  signalTree(pids, 'SIGTERM')
  const exited = new Promise((r) => (child.exitCode !== null || child.signalCode !== null ? r() : child.once('exit', r)))
  await Promise.race([exited, sleep(3000)])
  signalTree(pids.filter((p) => existsSync(`/proc/${p}`)), 'SIGKILL')
  await exited
}

// ---- the screens: Xvfb, openbox, a D-Bus session and the poller ----
const work = mkdtempSync(path.join(os.tmpdir(), 'pelura-peers-'))
const openboxRc = path.join(work, 'openbox-rc.xml')
writeFileSync(openboxRc, `<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew></focus>
  <applications><application class="*" type="normal"><maximized>yes</maximized></application></applications>
</openbox_config>
`)

function cleanEnv(extra) {
  const env = {}
  for (const [k, v] of Object.entries(process.env))
    if (!/^(DISPLAY|WAYLAND_DISPLAY|DBUS_SESSION_BUS_ADDRESS|XDG_.*|PELURA_.*|HOME)$/.test(k)) env[k] = v
  return { ...env, ...extra }
}

function firstLine(stream) {
  return new Promise((resolve, reject) => {
    let text = ''
    stream.on('data', (d) => {
      text += d
      if (text.includes('\n')) resolve(text.split('\n')[0].trim())
    })
    stream.on('end', () => reject(new Error('closed before a line')))
  })
}

async function openDesk(name) {
  const dir = mkdtempSync(path.join(work, `desk-${name}-`))
  const xvfb = track(spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${WIDTH}x${HEIGHT}x24`, '-fbdir', dir,
    '-nolisten', 'tcp', '-nocursor'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] }))
  const display = `:${await firstLine(xvfb.stdio[3])}`
  const home = path.join(dir, 'home')
  mkdirSync(home)
  let env = cleanEnv({ DISPLAY: display, HOME: home, GDK_BACKEND: 'x11', QT_QPA_PLATFORM: 'xcb',
    MESA_SHADER_CACHE_DIR: path.join(work, 'mesa-cache') })
  const dbus = track(spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { env, stdio: ['ignore', 'pipe', 'ignore'] }))
  env = { ...env, DBUS_SESSION_BUS_ADDRESS: await firstLine(dbus.stdout) }
  const wm = track(spawn('openbox', ['--config-file', openboxRc], { env, stdio: 'ignore' }))
  for (let i = 0; ; i++) {
    const { stdout } = await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env }).catch(() => ({ stdout: '' }))
    if (/window id #/.test(stdout)) break
    if (i > 200) throw new Error(`openbox did not start on ${display}`)
    await sleep(50)
  }
  const poller = track(spawn(helper, ['watch', path.join(dir, 'Xvfb_screen0'), '5'], { stdio: ['pipe', 'pipe', 'inherit'] }))
  const desk = { name, display, env, events: [], poller, screen: path.join(dir, 'Xvfb_screen0'), processes: [xvfb, dbus, wm, poller] }
  readline.createInterface({ input: poller.stdout }).on('line', (line) => {
    const v = line.split(' ').map(Number)
    desk.events.push({ t: Number(BigInt(line.split(' ')[0]) - epoch) / 1e6, box: v.slice(1, 5),
      centre: v.slice(5, 8), left: v.slice(8, 11), right: v.slice(11, 14) })
  })
  poller.on('exit', (code) => (desk.pollerExit = code ?? -1))
  await waitQuiet(desk, 300, 10000)
  return desk
}

async function closeDesk(desk) {
  desk.poller.stdin.end()
  for (const child of desk.processes.reverse()) {
    try {
      child.kill('SIGTERM')
    } catch {}
  }
}

const lastFrame = (desk, before = Infinity) => {
  for (let i = desk.events.length - 1; i >= 0; i--) if (desk.events[i].t < before) return desk.events[i]
  return null
}

async function waitQuiet(desk, quiet, timeout) {
  const deadline = now() + timeout
  while (now() < deadline) {
    const last = lastFrame(desk)
    if (!last || now() - last.t >= quiet) return true
    await sleep(50)
  }
  return false
}

/**
 * Waits until the screen shows `expect` and has not changed for `quiet` ms
 * since a change after `since`; resolves with that change's time after
 * `since`, or null (with the frame then shown) after `timeout` ms, or after
 * `giveUp` ms of stillness on some other picture.
 */
async function waitSettled(desk, since, expect, { quiet = options.quiet, timeout, giveUp = Infinity }) {
  for (;;) {
    if (desk.pollerExit !== undefined) throw new Error(`the poller of ${desk.display} stopped`)
    const last = lastFrame(desk)
    const t = now()
    const changed = last && last.t >= since
    if (changed && shows(last, expect) && t - last.t >= quiet) return { ms: last.t - since, frame: last }
    if (t - since > timeout || (t - (changed ? last.t : since) > giveUp)) return { ms: null, frame: last }
    await sleep(25)
  }
}

/** Starts a viewer on `file` with fresh home, configuration, cache, data and runtime folders. */
function launch(desk, viewer, file) {
  const home = mkdtempSync(path.join(work, `home-${viewer}-`))
  const dirs = { HOME: home, XDG_CONFIG_HOME: `${home}/.config`, XDG_CACHE_HOME: `${home}/.cache`,
    XDG_DATA_HOME: `${home}/.local/share`, XDG_RUNTIME_DIR: `${home}/run` }
  for (const d of Object.values(dirs)) mkdirSync(d, { recursive: true, mode: 0o700 })
  const log = openSync(path.join(work, `${viewer}.log`), 'a')
  const t0 = now()
  const child = track(spawn(VIEWERS[viewer], [file], { env: { ...desk.env, ...dirs }, stdio: ['ignore', log, log] }))
  closeSync(log)
  return { child, t0, home }
}

async function finish(desk, launched) {
  await stopTree(launched.child)
  rmSync(launched.home, { recursive: true, force: true })
  await waitQuiet(desk, 300, 5000)
}

async function press(desk) {
  const t = now()
  await run('xdotool', ['key', 'Right'], { env: desk.env })
  return t
}

// ---- the cases ----
/** Keeps the screen of a case that failed, for a look with `display xwd:FILE`. */
function keepScreen(desk, what) {
  const dir = path.join(os.tmpdir(), 'pelura-peers-screens')
  mkdirSync(dir, { recursive: true })
  const file = path.join(dir, `${what}-${Date.now()}.xwd`)
  copyFileSync(desk.screen, file)
  console.log(`  ${what}: not settled on the photo; its screen is in ${file}`)
}

function printFrames(desk, since, what, from = 'exec') {
  console.log(`  ${what}: screen changes (ms from ${from}, changed box x,y,w,h, centre rgb)`)
  for (const e of desk.events.filter((f) => f.t >= since)) {
    console.log(`    ${Math.round(e.t - since)} ${e.box.join(',')} ${e.centre.join(',')}`)
  }
}

async function startCase(desk, viewer, fixture, name) {
  const launched = launch(desk, viewer, fixture.file)
  const r = await waitSettled(desk, launched.t0, fixture.expect, { timeout: options.timeout * 1000 })
  if (r.ms === null) keepScreen(desk, `${viewer}-${name}`)
  if (options.frames) printFrames(desk, launched.t0, `${viewer} ${name}`)
  // The first frame with the photo: a RAW's preview, before its development replaces it.
  const shown = r.ms === null ? undefined : desk.events.find((e) => e.t >= launched.t0 && shows(e, fixture.expect))
  await finish(desk, launched)
  return r.ms === null ? null : { settled: r.ms / 1000, shown: (shown.t - launched.t0) / 1000 }
}

async function stepsCase(desk, viewer, photos) {
  const launched = launch(desk, viewer, photos[0])
  const result = { steps: [], painted: [], burst: null, burstShows: null, mem20: null, mem60: null }
  try {
    const first = await waitSettled(desk, launched.t0, { colour: stepColour(0) }, { timeout: options.timeout * 1000 })
    if (first.ms === null) {
      keepScreen(desk, `${viewer}-steps`)
      return { ...result, failed: 'never showed the first photo' }
    }
    await sleep(STEP_MS)
    // Twenty steps, STEP_MS apart: from each press until the last change
    // before the next, if by then the screen shows the new photo.
    let next = now()
    for (let i = 1; i <= STEPS; i++) {
      await sleepUntil(next)
      const t = await press(desk)
      await sleepUntil(t + STEP_MS)
      const end = now()
      const last = lastFrame(desk, end)
      result.steps.push(last && last.t >= t && shows(last, { colour: stepColour(i) }) ? last.t - t : null)
      // The photo alone: the first frame whose centre shows it, whatever else
      // (a list scrolling to the new row, say) changes after.
      const painted = desk.events.find((e) => e.t >= t && e.t < end && shows(e, { colour: stepColour(i) }))
      result.painted.push(painted ? painted.t - t : null)
      next = now()
      if (i === 19) result.mem20 = treePss(launched.child.pid)  // the 20th photo is shown
    }
    // Ten presses 100 ms apart, then until the last of them settles. One
    // xdotool sends them all, so how long each process takes to start
    // does not move the presses closer together than the 100 ms.
    const base = now()
    await run('xdotool', ['key', '--delay', '100', ...Array(10).fill('Right')], { env: desk.env })
    const lastPress = base + 900
    const burst = await waitSettled(desk, lastPress, { colour: stepColour(STEPS + 10) }, { timeout: 30000, giveUp: 5000 })
    result.burst = burst.ms === null ? null : burst.ms / 1000
    result.burstShows = shownIndex(burst.frame)
    if (burst.ms === null) keepScreen(desk, `${viewer}-presses`)
    if (options.frames) printFrames(desk, lastPress, `${viewer} presses`, 'the last press')
    // On to the 60th photo, STEP_MS apart, wherever the presses left it.
    let lastStep = now()
    for (let i = STEPS + 11; i < PHOTOS; i++) {
      lastStep = await press(desk)
      await sleepUntil(lastStep + STEP_MS)
    }
    await waitSettled(desk, lastStep, { colour: stepColour(PHOTOS - 1) }, { timeout: 30000 })
    result.mem60 = treePss(launched.child.pid)
    return result
  } finally {
    await finish(desk, launched)
  }
}

// ---- the inputs ----
async function makeFixtures(dir) {
  const done = path.join(dir, '.complete')
  const photoDir = path.join(dir, 'photos')
  const files = {
    photos: Array.from({ length: PHOTOS }, (_, i) => path.join(photoDir, `photo-${String(i + 1).padStart(2, '0')}.jpg`)),
    jpeg: path.join(dir, 'jpeg', 'photo.jpg'),
    png: path.join(dir, 'png', 'photo.png'),
    heic: path.join(dir, 'heic', 'photo.heic'),
    dng: path.join(dir, 'dng', 'photo.dng'),
  }
  const version = JSON.stringify({ PALETTE, PHOTOS })
  if (existsSync(done) && readFileSync(done, 'utf8') === version) return files
  for (const d of ['photos', 'jpeg', 'png', 'heic', 'dng', 'scratch']) mkdirSync(path.join(dir, d), { recursive: true })
  const scratch = path.join(dir, 'scratch')
  const ppm = async (name, w, h, colour, seed, right) => {
    const file = path.join(scratch, `${name}.ppm`)
    await run(helper, ['photo', file, w, h, ...colour, ...(right ?? []), seed].map(String))
    return file
  }
  const jpeg = async (from, to) => {
    await run('cjpeg', ['-quality', '90', '-outfile', to, from])
    rmSync(from)
  }
  const jobs = [
    ...Array.from({ length: 30 }, (_, i) => async () => jpeg(await ppm(`p${i}`, 6000, 4000, stepColour(i), i + 1), files.photos[i])),
    async () => jpeg(await ppm('jpeg', 6000, 4000, PALETTE[30], 101), files.jpeg),
    async () => {
      const from = await ppm('png', 1000, 750, PALETTE[31], 102)
      await run('convert', [from, files.png])
      rmSync(from)
    },
    async () => {
      const big = path.join(scratch, 'heic.jpg')
      await jpeg(await ppm('heic', 6000, 4000, PALETTE[32], 103), big)
      await run('heif-enc', ['-q', '80', '-o', files.heic, big], { maxBuffer: 1 << 24 })
    },
    async () => {
      const preview = path.join(scratch, 'preview.jpg')
      await jpeg(await ppm('preview', 1620, 1080, [60, 60, 60], 104, [200, 200, 200]), preview)
      await run(helper, ['dng', files.dng, '6000', '4000', preview, '1620', '1080'])
    },
  ]
  const queue = [...jobs]
  await Promise.all(Array.from({ length: 3 }, async () => {
    while (queue.length) await queue.shift()()
  }))
  for (let i = 30; i < PHOTOS; i++) distinctCopy(files.photos[i % 30], files.photos[i], `copy ${i + 1}`)
  rmSync(scratch, { recursive: true })
  writeFileSync(done, version)
  return files
}

// ---- the report ----
const FIGURES = [
  ['jpeg', 'start to a 24 MP JPEG painted (s)'],
  ['png', 'start to a 1000 x 750 PNG painted (s)'],
  ['dng', 'start to a DNG painted (s)'],
  ['dng:shown', '  of it, the photo first shown (s)'],
  ['heic', 'start to a 24 MP HEIC painted (s)'],
  ['step', `next photo, ${STEP_MS / 1000} s apart: median (worst) ms`],
  ['painted', `  of it, the photo painted: median (worst) ms`],
  ['burst', 'ten presses 100 ms apart, last to settled (s)'],
  ['mem20', 'memory after 20 photos, PSS (MB)'],
  ['mem60', 'memory after 60 photos, PSS (MB)'],
]

function stepFigure(r, key = 'steps') {
  if (!r) return '-'
  if (r.failed) return 'failed'
  const times = r[key].map((t) => (t === null ? Infinity : t)).sort((a, b) => a - b)
  if (!times.length) return '-'
  const median = times[Math.floor(times.length / 2)]
  const missed = times.filter((t) => t === Infinity).length
  const ms = (t) => (t === Infinity ? `>${STEP_MS}` : String(Math.round(t)))
  return `${ms(median)} (${ms(times.at(-1))})${missed ? ` ${missed} late` : ''}`
}

function figure(key, results) {
  const seconds = (s) => (s === null || s === undefined ? '-' : s.toFixed(2))
  const mb = (m) => (m ? String(Math.round(m.mb)) : '-')
  const [start, part = 'settled'] = key.split(':')
  if (['jpeg', 'png', 'dng', 'heic'].includes(start)) return results[start] === undefined ? null : seconds(results[start]?.[part])
  const s = results.steps
  if (s === undefined) return null
  if (key === 'step') return stepFigure(s)
  if (key === 'painted') return stepFigure(s, 'painted')
  if (key === 'burst') {
    if (s.burst !== null && s.burst !== undefined) return seconds(s.burst)
    // Photos 31-60 look like 1-30; the presses end between 21 and 31.
    return s.burstShows >= 0 ? `stopped on ${s.burstShows < 20 ? s.burstShows + 31 : s.burstShows + 1}` : '-'
  }
  return mb(s[key])
}

function printTable(title, rows, viewers) {
  const width = 48
  const col = 18
  console.log(`\n${title}`)
  console.log(''.padEnd(width) + viewers.map((v) => LABELS[v].padStart(col)).join(''))
  for (const [label, cells] of rows) console.log(label.padEnd(width) + cells.map((c) => c.padStart(col)).join(''))
}

function roundRows(results, viewers) {
  const rows = []
  for (const [key, label] of FIGURES) {
    const cells = viewers.map((v) => figure(key, results[v]))
    if (cells.every((c) => c === null)) continue
    rows.push([label, cells.map((c) => c ?? '-')])
  }
  return rows
}

// ---- main ----
async function main() {
  const viewers = options.viewers
  console.log(`peers: ${viewers.map((v) => LABELS[v]).join(', ')}; cases ${options.cases.join(', ')}; ${options.rounds} round(s)`)
  console.log(`load before making the inputs: ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`)
  const fixtureDir = options.fixtures ?? path.join(work, 'fixtures')
  mkdirSync(fixtureDir, { recursive: true })
  const t = now()
  const files = await makeFixtures(fixtureDir)
  console.log(`inputs ready in ${((now() - t) / 1000).toFixed(0)} s (${fixtureDir})`)
  const desks = {}
  for (const v of viewers) desks[v] = await openDesk(v)
  const fixtures = {
    jpeg: { file: files.jpeg, expect: { colour: PALETTE[30] } },
    png: { file: files.png, expect: { colour: PALETTE[31] } },
    heic: { file: files.heic, expect: { colour: PALETTE[32] } },
    dng: { file: files.dng, expect: { halves: true } },
  }
  const rounds = []
  for (let round = 1; round <= options.rounds; round++) {
    const results = Object.fromEntries(viewers.map((v) => [v, {}]))
    const loads = [load()]
    const began = now()
    for (const c of options.cases) {
      for (const v of viewers) {
        loads.push(load())
        if (c === 'steps') results[v].steps = await stepsCase(desks[v], v, files.photos)
        else results[v][c] = await startCase(desks[v], v, fixtures[c], c)
      }
    }
    loads.push(load())
    const r = { results, loads, seconds: (now() - began) / 1000 }
    rounds.push(r)
    printTable(`round ${round} of ${options.rounds}: ${r.seconds.toFixed(0)} s, load (1 min) ${Math.min(...loads).toFixed(1)}-${Math.max(...loads).toFixed(1)}`,
      roundRows(results, viewers), viewers)
  }
  if (rounds.length > 1) {
    const rows = []
    for (const [key, label] of FIGURES) {
      const cells = viewers.map((v) => rounds.map((r) => figure(key, r.results[v])))
      if (cells.every((c) => c.every((x) => x === null))) continue
      rows.push([label, cells.map((c) => c.map((x) => x ?? '-').join(' / '))])
    }
    const all = rounds.flatMap((r) => r.loads)
    const width = Math.max(18, ...rows.flatMap(([, cells]) => cells.map((c) => c.length + 2)))
    console.log(`\nall rounds (round 1 / 2 / ...), load (1 min) ${Math.min(...all).toFixed(1)}-${Math.max(...all).toFixed(1)}`)
    console.log(''.padEnd(48) + viewers.map((v) => LABELS[v].padStart(width)).join(''))
    for (const [label, cells] of rows) console.log(label.padEnd(48) + cells.map((c) => c.padStart(width)).join(''))
  }
  for (const d of Object.values(desks)) await closeDesk(d)
}

async function cleanup() {
  for (const child of [...started]) {
    try {
      signalTree(tree(child.pid), 'SIGKILL')
    } catch {}
  }
  rmSync(work, { recursive: true, force: true })
}

for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, async () => {
  await cleanup()
  process.exit(130)
})

main().then(
  async () => {
    await cleanup()
  },
  async (error) => {
    console.error(error)
    await cleanup()
    process.exit(1)
  },
)

// The executable, its windows, its embedded page and the command bridge.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { createHash } from 'node:crypto'
import { mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { buildDir, launch, runBinary, tempDir, waitFor } from './lib/app.mjs'
import { dataFolder } from './lib/pages.mjs'
import { isUndecorated, netWmName, windowsTitled } from './lib/x11.mjs'

const openQuery = `const q = new URLSearchParams(location.search); return [q.get('openPath'), q.get('openIsDir')]`

test('the first window is "main", 1200x700, undecorated, titled Pelura, and gets the folder path exactly', async () => {
  const root = tempDir()
  const folder = path.join(root, 'pics & #+% é日本 x')
  mkdirSync(folder)
  const app = await launch({ args: [folder] })
  try {
    const s = app.session
    assert.equal(await s.execute('return window.__PELURA__.label'), 'main')
    assert.deepEqual(await s.execute('return [innerWidth, innerHeight]'), [1200, 700])
    assert.deepEqual(await s.execute(openQuery), [folder, 'true'])
    const [win] = await waitFor(() => windowsTitled('Pelura').length === 1 && windowsTitled('Pelura'), { what: 'the X window' })
    assert.equal(netWmName(win.id), 'Pelura')
    assert.ok(isUndecorated(win.id), 'the window has no system frame')
  } finally {
    await app.close()
  }
})

test('a file, a missing path and no path open with openIsDir false or no query', async () => {
  const root = tempDir()
  const file = path.join(root, 'a+b.png')
  writeFileSync(file, 'x')
  for (const [args, expected] of [
    [[file], [file, 'false']],
    [[path.join(root, 'missing dir')], [path.join(root, 'missing dir'), 'false']],
    [[], [null, null]],
    [[file, 'ignored'], [file, 'false']],
  ]) {
    const app = await launch({ args })
    try {
      assert.deepEqual(await app.session.execute(openQuery), expected)
      if (args.length === 0) assert.equal(await app.session.execute('return location.href'), 'pelura://localhost/index.html')
    } finally {
      await app.close()
    }
  }
})

test('settings opens once at 520x470 titled 设置 in Chinese; every new viewer window gets its own main-<ms> label', async () => {
  // The settings window is titled in the stored language.
  const dataHome = tempDir('pelura-data-')
  mkdirSync(dataFolder(dataHome), { recursive: true })
  writeFileSync(
    path.join(dataFolder(dataHome), 'settings.json'),
    JSON.stringify({ recursiveSubdirectories: true, theme: 'system', language: 'zh-CN', autoplayIntervalMs: 2000, wheelZoomStep: 0.1 }, null, 2),
  )
  const app = await launch({ dataHome })
  try {
    assert.equal(await app.invoke('open_settings_window'), null)
    assert.equal(await app.invoke('open_settings_window'), null)
    assert.equal(await app.invoke('open_main_window', { openPath: null }), null)
    assert.equal(await app.invoke('open_main_window', {}), null)
    const labels = await waitFor(async () => {
      const l = await app.labels()
      return l.length === 4 && l
    }, { what: 'four windows' })
    const viewers = labels.filter((l) => l.startsWith('main-'))
    assert.equal(viewers.length, 2)
    assert.notEqual(viewers[0], viewers[1])
    for (const l of viewers) assert.match(l, /^main-\d+$/)
    assert.ok(labels.includes('settings') && labels.includes('main'))

    const [settings] = await waitFor(() => windowsTitled('设置').length === 1 && windowsTitled('设置'), { what: 'the settings window' })
    assert.ok(isUndecorated(settings.id))
    await app.switchToLabel('settings')
    assert.deepEqual(await app.session.execute('return [innerWidth, innerHeight, location.search]'), [520, 470, '?settings=1'])
  } finally {
    await app.close()
  }
})

test('the bridge answers JSON, raw bytes byte for byte, and plain error texts', async () => {
  const app = await launch()
  try {
    assert.deepEqual(await app.invoke('app_metadata'), { name: 'Pelura', version: '1.3.12' })
    const keys = await app.session.run(`
      const r = await fetch('/__ipc/app_metadata', { method: 'POST', body: '{}' });
      return Object.keys(JSON.parse(await r.text()));`)
    assert.deepEqual(keys, ['name', 'version'])

    const check = await app.session.run(`
      const r = await fetch('/__ipc/plugin%3Aautomation%7Cbytes', { method: 'POST', body: JSON.stringify({ size: 1048576 }) });
      const bytes = new Uint8Array(await r.arrayBuffer());
      let wrong = 0;
      for (let i = 0; i < bytes.length; i++) if (bytes[i] !== ((i * 7) & 255)) wrong++;
      return [r.headers.get('Content-Type'), bytes.length, wrong];`)
    assert.deepEqual(check, ['application/octet-stream', 1048576, 0])

    await assert.rejects(app.invoke('no_such_command'), /^Error: Command no_such_command not found$|Command no_such_command not found/)
    const texts = await app.session.run(`
      const call = async (cmd, args) => { const r = await fetch('/__ipc/' + cmd, { method: 'POST', body: JSON.stringify(args) }); return [r.status, await r.text()]; };
      return [await call('Quit_App', {}), await call('path_is_directory', { path: 5 })];`)
    assert.deepEqual(texts, [
      [500, 'Command Quit_App not found'],
      [500, 'invalid args `path` for command `path_is_directory`: invalid type: integer `5`, expected a string'],
    ])
  } finally {
    await app.close()
  }
})

test('an event for one window reaches every page with its target; an event for all has none', async () => {
  const app = await launch()
  try {
    await app.invoke('open_main_window', {})
    const labels = await waitFor(async () => {
      const l = await app.labels()
      return l.length === 2 && l
    }, { what: 'two windows' })
    const other = labels.find((l) => l !== 'main')
    const record = `const orig = window.__PELURA__.deliver;
      window.__seen = [];
      window.__PELURA__.deliver = (e, t, p) => { window.__seen.push([e, t, JSON.parse(p)]); if (orig) orig(e, t, p); };`
    for (const l of labels) {
      await app.switchToLabel(l)
      await app.session.execute(record)
    }
    await app.switchToLabel('main')
    await app.invoke('plugin:automation|emit', { target: other, event: 'directory-changed', payload: { path: '/x' } })
    await app.invoke('plugin:automation|emit', { target: '', event: 'settings-changed', payload: { theme: 'dark' } })
    for (const l of labels) {
      await app.switchToLabel(l)
      const seen = await waitFor(async () => {
        const s = await app.session.execute('return window.__seen')
        return s.length === 2 && s
      }, { what: `events in ${l}` })
      assert.deepEqual(seen, [
        ['directory-changed', other, { path: '/x' }],
        ['settings-changed', '', { theme: 'dark' }],
      ])
    }
  } finally {
    await app.close()
  }
})

test('every served file is the build output byte for byte; unknown keys and remote pages are refused', async () => {
  const pageDir = path.join(buildDir, 'page')
  const files = []
  const walk = (dir) => {
    for (const name of readdirSync(dir)) {
      const full = path.join(dir, name)
      if (statSync(full).isDirectory()) walk(full)
      else files.push('/' + path.relative(pageDir, full).split(path.sep).join('/'))
    }
  }
  walk(pageDir)
  assert.ok(files.includes('/index.html'))
  const app = await launch()
  try {
    const digests = await app.session.run(
      `const out = {};
       for (const key of args[0]) {
         const r = await fetch(key);
         const d = await crypto.subtle.digest('SHA-256', await r.arrayBuffer());
         out[key] = Array.from(new Uint8Array(d)).map((b) => b.toString(16).padStart(2, '0')).join('');
       }
       return out;`,
      files,
    )
    for (const key of files) {
      const expected = createHash('sha256').update(readFileSync(path.join(pageDir, key))).digest('hex')
      assert.equal(digests[key], expected, key)
    }
    const unknown = await app.session.run(`
      const tries = ['/nope.js', '/assets/', '/INDEX.HTML', '/index.html/'];
      const out = [];
      for (const k of tries) { try { const r = await fetch(k); out.push(r.status); } catch { out.push('refused'); } }
      return out;`)
    assert.deepEqual(unknown, ['refused', 'refused', 'refused', 'refused'])

    await app.session.execute(`location.href = 'http://127.0.0.1:9/'`)
    await new Promise((r) => setTimeout(r, 1000))
    assert.match(await app.session.execute('return location.href'), /^pelura:\/\/localhost\/index\.html/)
  } finally {
    await app.close()
  }
})

test('local storage survives a restart', async () => {
  const dataHome = tempDir('pelura-data-')
  let app = await launch({ dataHome })
  try {
    await app.session.execute(`localStorage.setItem('e2e-check', 'kept')`)
  } finally {
    await app.close()
  }
  app = await launch({ dataHome })
  try {
    assert.equal(await app.session.execute(`return localStorage.getItem('e2e-check')`), 'kept')
  } finally {
    await app.close()
  }
})

test('exit status 0 after quit_app and after the last window closes', async () => {
  let app = await launch()
  // The answer reaches the page before the exit; WebDriver's copy of it
  // travels back through the exiting process and may be cut off.
  const answer = await app.invoke('quit_app').then((v) => ({ value: v }), (e) => ({ error: String(e) }))
  if (!('error' in answer && /WebDriver|unknown error|fetch failed|ECONNRESET|socket/i.test(answer.error)))
    assert.deepEqual(answer, { value: null })
  assert.deepEqual(await app.exited, { code: 0, signal: null })
  await app.close()

  app = await launch()
  await app.session.closeWindow().catch(() => {})
  assert.deepEqual(await app.exited, { code: 0, signal: null })
  await app.close()
})

test('with no display the program exits 101 after one line on standard error', async () => {
  const env = { DISPLAY: '', WAYLAND_DISPLAY: '' }
  const result = await runBinary(['/tmp'], { env })
  assert.equal(result.code, 101)
  assert.equal(result.stderr, 'failed to build the application: cannot open display\n')
})

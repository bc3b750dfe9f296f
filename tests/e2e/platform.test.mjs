// Second launch, clipboard, opener, dialogs, file drops and the window's own
// edges: the desktop services behind the page.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync, spawn } from 'node:child_process'
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import net from 'node:net'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { launch, runBinary, sleep, tempDir, waitFor } from './lib/app.mjs'
import { windowsTitled } from './lib/x11.mjs'

const helpers = path.join(path.dirname(fileURLToPath(import.meta.url)), 'helpers')
const xdotool = (...args) => execFileSync('xdotool', args.map(String), { encoding: 'utf8' }).trim()
const clipboard = (type) =>
  execFileSync('xclip', ['-o', '-selection', 'clipboard', '-t', type], { encoding: 'utf8', timeout: 5000 })

const recordEvents = `const orig = window.__PELURA__.deliver;
  window.__seen = [];
  window.__PELURA__.deliver = (e, t, p) => { window.__seen.push([e, t, JSON.parse(p)]); if (orig) orig(e, t, p); };`
const seen = (app, name) => app.session.execute(`return window.__seen.filter((e) => e[0] === arguments[0])`, name)

/** Starts a helper script and waits for its "ready" line. */
function startHelper(script, args = [], env = {}) {
  const child = spawn('/usr/bin/python3', [path.join(helpers, script), ...args], {
    env: { ...process.env, ...env },
    stdio: ['ignore', 'pipe', 'inherit'],
  })
  return new Promise((resolve, reject) => {
    let out = ''
    child.stdout.on('data', (d) => {
      out += d
      if (out.includes('ready')) resolve(child)
    })
    child.on('exit', (code) => reject(new Error(`${script} exited with ${code}`)))
  })
}

/** The viewer's X window: {id, x, y, width, height}. */
function viewerWindow() {
  const ids = xdotool('search', '--name', '^Pelura$').split('\n').filter(Boolean)
  const wins = ids.map((id) => {
    const g = Object.fromEntries(
      xdotool('getwindowgeometry', '--shell', id).split('\n').map((l) => l.split('=')),
    )
    return { id, x: Number(g.X), y: Number(g.Y), width: Number(g.WIDTH), height: Number(g.HEIGHT) }
  })
  return wins.sort((a, b) => b.width * b.height - a.width * a.height)[0]
}

/** Presses the left button at `from`, moves to `to` in steps, releases. */
async function dragPointer(from, to, steps = 12) {
  xdotool('mousemove', from[0], from[1])
  await sleep(200)
  xdotool('mousedown', 1)
  await sleep(300)
  for (let i = 1; i <= steps; i++) {
    xdotool('mousemove', Math.round(from[0] + ((to[0] - from[0]) * i) / steps), Math.round(from[1] + ((to[1] - from[1]) * i) / steps))
    await sleep(40)
  }
  await sleep(300)
  xdotool('mouseup', 1)
  await sleep(500)
}

test('a second launch hands a relative folder to the open viewer as an absolute path and exits 0', async () => {
  const root = tempDir()
  mkdirSync(path.join(root, 'sub dir'))
  const app = await launch()
  try {
    await app.session.execute(recordEvents)
    // No display: the hand-over happens before any window is needed.
    const noDisplay = { XDG_RUNTIME_DIR: app.runtimeDir, DISPLAY: '', WAYLAND_DISPLAY: '' }
    const second = await runBinary(['sub dir', '/ignored'], { env: noDisplay, cwd: root })
    assert.equal(second.code, 0, second.stderr)
    const events = await waitFor(async () => {
      const e = await seen(app, 'app-open-path')
      return e.length > 0 && e
    }, { what: 'app-open-path' })
    assert.deepEqual(events, [['app-open-path', 'main', { path: path.join(root, 'sub dir'), isDirectory: true }]])

    // Without a path nothing happens at all.
    assert.equal((await runBinary([], { env: noDisplay })).code, 0)
    await sleep(500)
    assert.equal((await seen(app, 'app-open-path')).length, 1)
    assert.deepEqual(await app.labels(), ['main'])
  } finally {
    await app.close()
  }
})

test('a second launch gets through however many idle connections hold the socket', async () => {
  const app = await launch()
  const idle = []
  try {
    await app.session.execute(recordEvents)
    const socket = path.join(app.runtimeDir, 'org.pelura.Pelura.sock')
    for (let i = 0; i < 300; i++) {
      const peer = net.createConnection({ path: socket })
      peer.on('error', () => {})
      idle.push(peer)
    }
    await waitFor(() => idle.every((peer) => !peer.connecting), { what: 'the idle connections' })
    const folder = tempDir()
    const second = await runBinary([folder], { env: { XDG_RUNTIME_DIR: app.runtimeDir, DISPLAY: '', WAYLAND_DISPLAY: '' } })
    assert.equal(second.code, 0, second.stderr)
    const events = await waitFor(async () => {
      const e = await seen(app, 'app-open-path')
      return e.length > 0 && e
    }, { what: 'app-open-path' })
    assert.deepEqual(events, [['app-open-path', 'main', { path: folder, isDirectory: true }]])
  } finally {
    for (const peer of idle) peer.destroy()
    await app.close()
  }
})

test('a second launch with only the settings window open opens a viewer on exactly that path', async () => {
  const file = path.join(tempDir(), 'a&b #c+d%e.jpg')
  writeFileSync(file, 'x')
  const app = await launch()
  try {
    await app.invoke('open_settings_window')
    // Closed after the script has returned, so WebDriver isn't left waiting on a window that is gone.
    await app.session.execute(`setTimeout(() => fetch('/__ipc/' + encodeURIComponent('plugin:window|close'), { method: 'POST', body: '{}' }), 100); return null`)
    await waitFor(async () => (await app.labels()).join() === 'settings', { what: 'only the settings window' })

    const second = await runBinary([file], { env: { XDG_RUNTIME_DIR: app.runtimeDir } })
    assert.equal(second.code, 0, second.stderr)
    const labels = await waitFor(async () => {
      const l = await app.labels()
      return l.length === 2 && l
    }, { what: 'a new viewer window' })
    const viewer = labels.find((l) => l.startsWith('main-'))
    assert.ok(viewer, labels.join())
    await app.switchToLabel(viewer)
    const query = await app.session.execute(`const q = new URLSearchParams(location.search); return [q.get('openPath'), q.get('openIsDir')]`)
    assert.deepEqual(query, [file, 'false'])
  } finally {
    await app.close()
  }
})

test('copies put the path as text and the file as a URI list that file managers paste', async () => {
  const app = await launch()
  try {
    const file = '/tmp/pics dir/照片 it\u2019s.jpg'
    assert.equal(await app.invoke('copy_path_to_clipboard', { path: file }), null)
    assert.equal(clipboard('UTF8_STRING'), file)
    assert.equal(await app.invoke('copy_file_to_clipboard', { path: file }), null)
    const uri = 'file:///tmp/pics%20dir/%E7%85%A7%E7%89%87%20it%E2%80%99s.jpg'
    assert.equal(clipboard('text/uri-list').trim(), uri)
    assert.equal(clipboard('x-special/gnome-copied-files'), `copy\n${uri}`)
    assert.equal(clipboard('UTF8_STRING'), file)
  } finally {
    await app.close()
  }
})

test('open_in_default_app and reveal reach the default application and the file manager', async () => {
  const root = tempDir()
  const dataHome = tempDir('pelura-data-')
  const configHome = tempDir('pelura-config-')
  const opened = path.join(root, 'opened.txt')
  const shown = path.join(root, 'shown.txt')
  const recorder = path.join(root, 'recorder.sh')
  writeFileSync(recorder, `#!/bin/sh\nprintf '%s\\n' "$@" >> '${opened}'\n`)
  chmodSync(recorder, 0o755)
  mkdirSync(path.join(dataHome, 'applications'), { recursive: true })
  writeFileSync(
    path.join(dataHome, 'applications', 'pelura-test-viewer.desktop'),
    `[Desktop Entry]\nType=Application\nName=Test Viewer\nExec=${recorder} %f\nMimeType=image/jpeg;inode/directory;\n`,
  )
  writeFileSync(
    path.join(configHome, 'mimeapps.list'),
    '[Default Applications]\nimage/jpeg=pelura-test-viewer.desktop\ninode/directory=pelura-test-viewer.desktop\n',
  )
  const photo = path.join(root, 'photo one.jpg')
  writeFileSync(photo, 'x')

  const app = await launch({ dataHome, env: { XDG_CONFIG_HOME: configHome } })
  let fileManager
  try {
    assert.equal(await app.invoke('open_in_default_app', { path: photo }), null)
    await waitFor(() => existsSync(opened) && readFileSync(opened, 'utf8') === `${photo}\n`, { what: 'the default application' })
    await assert.rejects(app.invoke('open_in_default_app', { path: path.join(root, 'missing.jpg') }), (e) => {
      assert.match(String(e.message ?? e), /^操作失败: .*No such file or directory/)
      return true
    })

    // No file manager on the bus: the folder opens in its default application.
    assert.equal(await app.invoke('plugin:opener|reveal_item_in_dir', { path: photo }), null)
    await waitFor(() => readFileSync(opened, 'utf8').endsWith(`${root}\n`), { what: 'the parent folder' })

    fileManager = await startHelper('file_manager.py', [shown])
    assert.equal(await app.invoke('plugin:opener|reveal_item_in_dir', { path: photo }), null)
    await waitFor(() => existsSync(shown) && readFileSync(shown, 'utf8') === `file://${root.split('/').map(encodeURIComponent).join('/')}/photo%20one.jpg\n`, { what: 'ShowItems' })
  } finally {
    fileManager?.kill()
    await app.close()
  }
})

test('open_url opens only web, mail and phone addresses; path, OS and unsupported commands answer', async () => {
  const app = await launch({ env: { LANGUAGE: 'zh_TW', LC_ALL: '', LC_MESSAGES: '', LANG: 'zh_TW.UTF-8' } })
  try {
    for (const url of ['file:///etc/passwd', 'javascript:alert(1)', 'ftp://example.com/a', 'FILE:///x']) {
      await assert.rejects(app.invoke('plugin:opener|open_url', { url }), (e) => {
        assert.equal(String(e.message ?? e), `Not allowed to open url ${url}`)
        return true
      })
    }
    assert.equal(await app.invoke('plugin:os|locale'), 'zh-TW')
    assert.equal(await app.invoke('plugin:path|normalize', { path: '/a//b/./c/../d.jpg' }), '/a/b/d.jpg')
    assert.equal(await app.invoke('plugin:path|dirname', { path: '/a/b/d.jpg' }), '/a/b')
    await assert.rejects(app.invoke('get_apps_for_file', { path: '/a.jpg' }), /当前系统不支持该功能/)
    await assert.rejects(app.invoke('open_with_app', { path: '/a.jpg', bundleId: 'x' }), /当前系统不支持该功能/)
  } finally {
    await app.close()
  }
})

test('files dropped from another program reach the page as drag-drop with their paths', async () => {
  const root = tempDir()
  const files = [path.join(root, 'a b.jpg'), path.join(root, '照片.png')]
  for (const f of files) writeFileSync(f, 'x')
  const uris = files.map((f) => 'file://' + f.split('/').map(encodeURIComponent).join('/'))
  const app = await launch()
  let source
  try {
    await app.session.execute(recordEvents)
    source = await startHelper('drag_source.py', uris)
    await sleep(500)
    const win = viewerWindow()
    await dragPointer([40, 40], [win.x + 500, win.y + 300])
    const drops = await waitFor(async () => {
      const e = await seen(app, 'drag-drop')
      return e.length > 0 && e
    }, { what: 'drag-drop' })
    assert.deepEqual(drops, [['drag-drop', 'main', { paths: files }]])
  } finally {
    source?.kill()
    await app.close()
  }
})

test('the window moves from a page press, resizes from its edge and reports its new size', async () => {
  const app = await launch()
  try {
    await app.session.execute(recordEvents)
    assert.equal(await app.invoke('plugin:window|set_title', { title: 'Renamed viewer' }), null)
    await waitFor(() => windowsTitled('Renamed viewer').length === 1, { what: 'the new title' })
    assert.equal(await app.invoke('plugin:window|set_title', { title: 'Pelura' }), null)
    await waitFor(() => windowsTitled('Pelura').length === 1, { what: 'the title back' })
    assert.equal(await app.invoke('plugin:window|is_fullscreen'), false)
    assert.equal(await app.invoke('plugin:window|is_maximized'), false)

    // The page asks for the move on its own press, as the title bar does.
    await app.session.execute(`document.addEventListener('mousedown', () =>
      fetch('/__ipc/' + encodeURIComponent('plugin:window|start_dragging'), { method: 'POST', body: '{}' }), true)`)
    const before = viewerWindow()
    await dragPointer([before.x + 600, before.y + 400], [before.x + 680, before.y + 460])
    const moved = viewerWindow()
    assert.ok(moved.x > before.x + 40 && moved.y > before.y + 30, JSON.stringify({ before, moved }))
    assert.equal(moved.width, before.width)

    await app.session.execute('location.reload()')
    await waitFor(() => app.session.execute('return document.readyState === "complete"'), { what: 'reload' })
    await app.session.execute(recordEvents)
    const corner = [moved.x + moved.width - 2, moved.y + moved.height - 2]
    await dragPointer(corner, [corner[0] + 60, corner[1] + 40])
    const grown = viewerWindow()
    assert.ok(grown.width > moved.width + 30 && grown.height > moved.height + 20, JSON.stringify({ moved, grown }))
    const sizes = await waitFor(async () => {
      const e = await seen(app, 'window-resized')
      return e.length > 0 && e
    }, { what: 'window-resized' })
    const inner = await app.session.execute('return [innerWidth, innerHeight]')
    assert.deepEqual(sizes.at(-1), ['window-resized', 'main', { width: inner[0], height: inner[1] }])
  } finally {
    await app.close()
  }
})

test('native dialogs answer a path list, null when cancelled, and never hold up other commands', async () => {
  const root = tempDir()
  const file = path.join(root, 'SHOT.JPG')
  writeFileSync(file, 'x')
  const app = await launch()
  const start = (cmd, args) =>
    app.session.run(
      `window.__answer = 'pending';
       fetch('/__ipc/' + encodeURIComponent(args[0]), { method: 'POST', body: JSON.stringify(args[1]) })
         .then((r) => r.text()).then((t) => (window.__answer = t));
       const r = await fetch('/__ipc/app_metadata', { method: 'POST', body: '{}' });
       return [await r.text(), window.__answer];`,
      cmd,
      args,
    )
  const answer = (timeout = 10000) => waitFor(async () => {
    const a = await app.session.execute('return window.__answer')
    return a !== 'pending' && a
  }, { what: 'the dialog answer', timeout })
  // Keys sent before the dialog has the focus are lost; they are sent again
  // while no answer has come.
  const answerAfter = async (keys) => {
    for (let attempt = 1; ; attempt++) {
      keys()
      try {
        return await answer(4000)
      } catch (e) {
        if (attempt === 3) throw e
      }
    }
  }
  try {
    const open = { options: { multiple: true, filters: [{ name: 'Images', extensions: ['jpg', 'png'] }] } }
    assert.deepEqual(await start('plugin:dialog|open', open), ['{"name":"Pelura","version":"1.3.12"}', 'pending'])
    await sleep(1500)
    const typePath = () => {
      xdotool('key', 'ctrl+l')
      execFileSync('sleep', ['0.3'])
      xdotool('key', 'ctrl+a')
      xdotool('type', file)
      execFileSync('sleep', ['0.3'])
      xdotool('key', 'Return')
    }
    assert.equal(await answerAfter(typePath), JSON.stringify([file]))

    await start('plugin:dialog|open', { options: { directory: true } })
    await sleep(1500)
    assert.equal(await answerAfter(() => xdotool('key', 'Escape')), 'null')

    await start('plugin:dialog|message', { message: 'Pelura\nVersion: 1.3.12', title: 'Pelura', kind: 'info' })
    await sleep(1000)
    assert.equal(await answerAfter(() => xdotool('key', 'Return')), 'null')
  } finally {
    await app.close()
  }
})

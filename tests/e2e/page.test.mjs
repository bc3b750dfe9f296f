// The page on the real program: boot languages, themes, the title bar, the
// menus, the window buttons and the settings root.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync, spawn } from 'node:child_process'
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { artifactsDir, launch, sleep, tempDir, waitFor } from './lib/app.mjs'
import { hasWindowManager } from './lib/x11.mjs'
import { decodePng, pixelAt } from './lib/png.mjs'

const xdotool = (...args) => execFileSync('xdotool', args.map(String), { encoding: 'utf8' }).trim()

/** X windows named exactly `name`, found through any window-manager frames. */
function windowsNamed(name) {
  try {
    return xdotool('search', '--onlyvisible', '--name', `^${name}$`).split('\n').filter(Boolean)
  } catch {
    return []
  }
}

const netWmState = (id) => execFileSync('xprop', ['-id', id, '_NET_WM_STATE'], { encoding: 'utf8' })

// Maximising, minimising and full screen need a window manager; the test
// display has none of its own. Ours toggles full screen on F11.
const openboxConfig = `<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <keyboard><keybind key="F11"><action name="ToggleFullscreen"/></keybind></keyboard>
</openbox_config>
`
let windowManager = null
before(async () => {
  if (hasWindowManager()) return
  const config = path.join(tempDir('pelura-wm-'), 'rc.xml')
  writeFileSync(config, openboxConfig)
  windowManager = spawn('openbox', ['--sm-disable', '--config-file', config], { stdio: 'ignore' })
  await waitFor(hasWindowManager, { what: 'the window manager' })
})
after(() => windowManager?.kill('SIGTERM'))

const ESCAPE = '\uE00C'
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf'
const byId = (id) => `[data-testid="${id}"]`

const settingsPath = (dataHome) => path.join(dataHome, 'org.pelura.Pelura', 'settings.json')
const defaults = { recursiveSubdirectories: true, theme: 'system', language: '', autoplayIntervalMs: 2000, wheelZoomStep: 0.1 }

/**
 * A data folder whose settings.json holds `fields` over the defaults, written
 * compact and keys reversed: any save by the program rewrites it indented.
 */
function dataHomeWith(fields) {
  const dataHome = tempDir('pelura-data-')
  if (fields) {
    mkdirSync(path.dirname(settingsPath(dataHome)), { recursive: true })
    const record = { ...defaults, ...fields }
    writeFileSync(settingsPath(dataHome), JSON.stringify(Object.fromEntries(Object.entries(record).reverse())))
  }
  return dataHome
}

const settingsText = (dataHome) => (existsSync(settingsPath(dataHome)) ? readFileSync(settingsPath(dataHome), 'utf8') : null)

/** The system language as the program's environment gives it; LANGUAGE would win over both. */
const localeEnv = (lang, lcAll = '') => ({ LANGUAGE: '', LC_ALL: lcAll, LC_MESSAGES: '', LANG: lang })

async function mounted(app, root = 'main-root') {
  await waitFor(() => app.session.execute(`return !!document.querySelector(arguments[0])`, byId(root)), { what: root })
}

const textOf = (app, css) => app.session.execute(`return document.querySelector(arguments[0])?.textContent.trim() ?? null`, css)
const exists = (app, css) => app.session.execute(`return !!document.querySelector(arguments[0])`, css)

/**
 * Moves the pointer onto the element's centre and clicks it there, as a user
 * would. A click that closes the window may lose its answer with the window.
 */
async function clickAt(app, css, { closesWindow = false, hidesWindow = false } = {}) {
  const element = await app.session.find(css)
  const done = app.session.actions([
    {
      type: 'pointer',
      id: 'mouse',
      parameters: { pointerType: 'mouse' },
      actions: [
        { type: 'pointerMove', origin: { [ELEMENT]: element }, x: 0, y: 0 },
        { type: 'pointerDown', button: 0 },
        { type: 'pointerUp', button: 0 },
      ],
    },
  ])
  // A hidden window's page answers the click only once it is shown again.
  if (hidesWindow) return { answered: done.catch(() => {}) }
  await (closesWindow ? done.catch(() => {}) : done)
}

/** Keeps every host request the page makes from now on in window.__requests. */
/** Keeps every host request the page makes from now on, with its answer once there, in window.__requests. */
const recordRequests = `window.__requests = [];
  const orig = window.fetch;
  window.fetch = (input, init) => {
    const url = String(input);
    if (!url.startsWith('/__ipc/')) return orig(input, init);
    const entry = { cmd: decodeURIComponent(url.slice(7)), args: JSON.parse(init && init.body || '{}'), answer: 'pending' };
    window.__requests.push(entry);
    return orig(input, init).then((r) => { r.clone().text().then((t) => (entry.answer = [r.status, t])); return r; });
  };`
const requests = (app, cmd) => app.session.execute(`return window.__requests.filter((r) => r.cmd === arguments[0])`, cmd)

const recordEvents = `const orig = window.__PELURA__.deliver;
  window.__seen = [];
  window.__PELURA__.deliver = (e, t, p) => { window.__seen.push([e, JSON.parse(p)]); if (orig) orig(e, t, p); };`

test('the page boots in the stored language, else the system one, and stores the language it resolved', async () => {
  const cases = [
    // stored language (undefined: no settings file), environment, File menu label, language stored afterwards
    { stored: 'fr', env: localeEnv('de_DE.UTF-8'), label: 'Fichier', after: 'fr' },
    { stored: 'zh-TW', env: localeEnv('C'), label: '檔案', after: 'zh-TW' },
    { stored: 'xx', env: localeEnv('ja_JP.UTF-8'), label: 'File', after: 'xx' },
    { stored: '', env: localeEnv('ko_KR.UTF-8'), label: '파일', after: 'ko' },
    { stored: '', env: localeEnv('en_US.UTF-8', 'ja_JP.UTF-8'), label: 'ファイル', after: 'ja' },
    { stored: '', env: localeEnv('zh_HK.UTF-8'), label: 'File', after: 'en' },
    { stored: undefined, env: localeEnv('C'), label: 'File', after: 'en' },
  ]
  for (const c of cases) {
    const what = JSON.stringify(c)
    const dataHome = dataHomeWith(c.stored === undefined ? undefined : { language: c.stored })
    const before = settingsText(dataHome)
    const app = await launch({ dataHome, env: c.env })
    try {
      await mounted(app)
      assert.equal(await textOf(app, byId('menu-file')), c.label, what)
      assert.equal(await textOf(app, byId('title-bar-title')), 'Pelura', what)
      assert.equal(await app.session.execute('return document.documentElement.lang'), '', what)
      if (c.stored) {
        // A stored language is used as it is, and nothing is saved.
        await sleep(300)
        assert.equal(settingsText(dataHome), before, what)
      } else {
        const saved = await waitFor(() => {
          const text = settingsText(dataHome)
          return text && JSON.parse(text).language === c.after && text
        }, { what: `language ${c.after} in settings.json (${what})` })
        assert.equal(saved, JSON.stringify({ ...defaults, language: c.after }, null, 2))
      }
    } finally {
      await app.close()
    }
  }
})

test('the title bar shows Pelura; menus open and close with the mouse and with Escape', async () => {
  const app = await launch({ dataHome: dataHomeWith({ language: 'en' }) })
  try {
    await mounted(app)
    assert.equal(await textOf(app, byId('title-bar-title')), 'Pelura')
    const open = () =>
      app.session.execute(`return ['file', 'edit', 'view', 'help'].filter((m) => document.querySelector('[data-testid="menu-' + m + '-dropdown"]'))`)

    await clickAt(app, byId('menu-file'))
    assert.deepEqual(await open(), ['file'])
    assert.deepEqual(
      await app.session.execute(`return Array.from(document.querySelectorAll('[data-testid="menu-file-dropdown"] .menu-item-label'), (e) => e.textContent)`),
      ['Open File', 'Open Folder', 'Settings', 'Quit'],
    )
    await clickAt(app, byId('menu-file'))
    assert.deepEqual(await open(), [], 'a second click on the open label closes it')

    await clickAt(app, byId('menu-file'))
    await clickAt(app, byId('menu-edit'))
    assert.deepEqual(await open(), ['edit'], 'another label moves to its menu')
    await clickAt(app, byId('empty-state'))
    assert.deepEqual(await open(), [], 'a click outside the menu bar closes it')

    await clickAt(app, byId('menu-view'))
    assert.deepEqual(await open(), ['view'])
    await app.session.pressKey(ESCAPE)
    assert.deepEqual(await open(), [], 'Escape closes it')
    await clickAt(app, byId('menu-help'))
    assert.deepEqual(await open(), ['help'], 'the menus still open after Escape')
  } finally {
    await app.close()
  }
})

test('File > Settings and Ctrl+, open the settings window; File > Quit ends the program with 0', async () => {
  const app = await launch({ dataHome: dataHomeWith({ language: 'en' }) })
  try {
    await mounted(app)
    await clickAt(app, byId('menu-file'))
    await clickAt(app, byId('menu-settings'))
    await waitFor(async () => (await app.labels()).join() === 'main,settings', { what: 'the settings window' })
    await app.switchToLabel('main')
    assert.equal(await exists(app, byId('menu-file-dropdown')), false)
    await app.switchToLabel('settings')
    await app.session.closeWindow().catch(() => {})
    await waitFor(async () => (await app.session.handles()).length === 1, { what: 'the settings window to close' })
    await app.switchToLabel('main')
    await app.session.actions([
      {
        type: 'key',
        id: 'keyboard',
        actions: [
          { type: 'keyDown', value: '\uE009' },
          { type: 'keyDown', value: ',' },
          { type: 'keyUp', value: ',' },
          { type: 'keyUp', value: '\uE009' },
        ],
      },
    ])
    await waitFor(async () => (await app.labels()).join() === 'main,settings', { what: 'the settings window from Ctrl+,' })
    await app.switchToLabel('main')
    await clickAt(app, byId('menu-file'))
    await clickAt(app, byId('menu-quit'), { closesWindow: true })
    assert.deepEqual(await app.exited, { code: 0, signal: null })
  } finally {
    await app.close()
  }
})

test('the Open Recent submenu opens on hover and lists the recent items by name', async () => {
  const root = tempDir()
  const folder = path.join(root, 'holiday pics')
  mkdirSync(folder)
  const app = await launch({ dataHome: dataHomeWith({ language: 'en' }) })
  try {
    await mounted(app)
    await app.invoke('add_recent_item', { path: folder, isDirectory: true })
    await clickAt(app, byId('menu-file'))
    await waitFor(() => exists(app, byId('menu-open-recent')), { what: 'the Open Recent entry after recent-items-changed' })
    assert.equal(await exists(app, byId('menu-recent-submenu')), false)
    await clickAt(app, byId('menu-open-recent'))
    await waitFor(() => exists(app, byId('menu-recent-submenu')), { what: 'the submenu on hover' })
    assert.deepEqual(
      await app.session.execute(
        `return Array.from(document.querySelectorAll('[data-testid="menu-recent-submenu"] .menu-item'), (e) => [e.textContent.trim(), e.title])`,
      ),
      [['holiday pics', folder], ['Clear', '']],
    )
    assert.deepEqual(await app.session.execute(`return !!document.querySelector('[data-testid="menu-file-dropdown"]')`), true, 'clicking the entry keeps the menu')
  } finally {
    await app.close()
  }
})

test('About asks for a message box with the name and the translated version, and closes the menu', async () => {
  const app = await launch({ dataHome: dataHomeWith({ language: 'ja' }) })
  try {
    await mounted(app)
    const viewer = await waitFor(() => windowsNamed('Pelura').length === 1 && windowsNamed('Pelura'), { what: 'the viewer window' })
    await app.session.execute(recordRequests)
    await clickAt(app, byId('menu-help'))
    await clickAt(app, byId('menu-about'))
    const boxes = await waitFor(async () => {
      const r = await requests(app, 'plugin:dialog|message')
      return r.length > 0 && r
    }, { what: 'the message box request' })
    assert.deepEqual(boxes.map((r) => r.args), [{ message: 'Pelura\nバージョン: 1.3.12', title: 'Pelura', kind: 'info' }])
    // The menu closes while the box is still up.
    await waitFor(async () => !(await exists(app, byId('menu-help-dropdown'))), { what: 'the menu to close' })
    const [box] = await waitFor(() => {
      const ids = windowsNamed('Pelura')
      return ids.length === 2 && ids.filter((id) => !viewer.includes(id))
    }, { what: 'the message box window' })
    assert.equal((await requests(app, 'plugin:dialog|message'))[0].answer, 'pending')
    xdotool('windowactivate', '--sync', box)
    xdotool('key', 'Return')
    await waitFor(async () => (await requests(app, 'plugin:dialog|message'))[0].answer !== 'pending', { what: 'the box to close' })
    assert.deepEqual((await requests(app, 'plugin:dialog|message'))[0].answer, [200, 'null'])
    assert.deepEqual(windowsNamed('Pelura'), viewer)
  } finally {
    await app.close()
  }
})

test('index.html?settings=1 mounts the settings root with a close button only, and saves nothing', async () => {
  const dataHome = dataHomeWith({ language: 'fr' })
  const stored = settingsText(dataHome)
  const app = await launch({ dataHome })
  try {
    await mounted(app)
    await app.session.execute(recordEvents)
    await app.invoke('open_settings_window')
    await app.switchToLabel('settings')
    await mounted(app, 'settings-root')
    assert.equal(await app.session.execute('return location.search'), '?settings=1')
    assert.equal(await exists(app, byId('main-root')), false)
    assert.equal(await textOf(app, byId('title-bar-title')), 'Paramètres')
    assert.deepEqual(
      await app.session.execute(`return Array.from(document.querySelectorAll('.window-controls [data-testid]'), (e) => e.dataset.testid)`),
      ['window-close'],
    )
    await sleep(300)
    await app.switchToLabel('main')
    assert.deepEqual(await app.session.execute('return window.__seen.filter((e) => e[0] === "settings-changed")'), [])
    assert.equal(settingsText(dataHome), stored)
  } finally {
    await app.close()
  }
})

test('an announced settings record retunes every open window without saving', async () => {
  const dataHome = dataHomeWith({ language: 'en', theme: 'light' })
  const stored = settingsText(dataHome)
  const app = await launch({ dataHome })
  try {
    await mounted(app)
    await app.invoke('open_settings_window')
    await app.switchToLabel('settings')
    await mounted(app, 'settings-root')
    await app.invoke('emit_settings_changed', { settings: { ...defaults, theme: 'dark', language: 'de' } })
    for (const [label, css, text] of [
      ['settings', byId('title-bar-title'), 'Einstellungen'],
      ['main', byId('menu-file'), 'Datei'],
    ]) {
      await app.switchToLabel(label)
      await waitFor(async () => (await textOf(app, css)) === text, { what: `${text} in ${label}` })
      assert.deepEqual(
        await app.session.execute('return [document.documentElement.dataset.theme, getComputedStyle(document.body).backgroundColor]'),
        ['dark', 'rgb(32, 38, 45)'],
        label,
      )
    }
    await sleep(300)
    assert.equal(settingsText(dataHome), stored)
  } finally {
    await app.close()
  }
})

const rgb = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16))

test('screenshots of the empty window show the theme background and real glyphs', async () => {
  mkdirSync(artifactsDir, { recursive: true })
  const cases = [
    { name: 'empty-dark-en', theme: 'dark', language: 'en', applied: 'dark', title: 'Drop files here' },
    { name: 'empty-light-en', theme: 'light', language: 'en', applied: 'light', title: 'Drop files here' },
    { name: 'empty-system-zh-CN', theme: 'system', language: 'zh-CN', applied: 'light', title: '将文件拖放到这里' },
    { name: 'empty-system-dark-ja', theme: 'system', language: 'ja', env: { GTK_THEME: 'Adwaita:dark' }, applied: 'dark', title: 'ここにファイルをドロップ' },
  ]
  const background = { dark: '#20262d', light: '#f5f7fa' }
  for (const c of cases) {
    const app = await launch({ dataHome: dataHomeWith({ theme: c.theme, language: c.language }), env: c.env ?? {} })
    try {
      await mounted(app)
      assert.equal(await textOf(app, '.empty-state-title'), c.title, c.name)
      // Text and fonts in place, then two frames so that they have been painted.
      await app.session.run('await document.fonts.ready; await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))')
      const page = await app.session.execute(`
        const title = document.querySelector('.empty-state-title');
        const text = title.firstChild;
        const boxes = [];
        for (let i = 0; i < text.length; i++) {
          const range = document.createRange();
          range.setStart(text, i);
          range.setEnd(text, i + 1);
          const r = range.getBoundingClientRect();
          boxes.push([text.data[i], Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)]);
        }
        return {
          theme: document.documentElement.dataset.theme,
          background: getComputedStyle(document.body).backgroundColor,
          ink: getComputedStyle(title).color,
          boxes,
        };`)
      assert.equal(page.theme, c.applied, c.name)
      const [r, g, b] = rgb(background[c.applied])
      assert.equal(page.background, `rgb(${r}, ${g}, ${b})`, c.name)

      const png = await app.session.screenshot()
      writeFileSync(path.join(artifactsDir, `${c.name}.png`), png)
      const image = decodePng(png)
      assert.deepEqual([image.width, image.height], [1200, 700])
      // Below the empty state and beside the title bar only the page background shows.
      for (const [x, y] of [[4, 690], [1195, 690], [600, 660], [700, 16]]) {
        assert.deepEqual(pixelAt(image, x, y), [r, g, b], `${c.name} at ${x},${y}`)
      }
      // Every character of the title leaves ink, and different characters differ.
      const ink = page.ink.match(/\d+/g).slice(0, 3).map(Number)
      const contrast = Math.abs(ink[0] - r) + Math.abs(ink[1] - g) + Math.abs(ink[2] - b)
      const shapes = new Map()
      for (const [ch, left, top, width, height] of page.boxes) {
        if (ch === ' ') continue
        let inked = 0
        let shape = ''
        for (let y = top; y < top + height; y++) {
          for (let x = left; x < left + width; x++) {
            const p = pixelAt(image, x, y)
            const inkish = Math.abs(p[0] - r) + Math.abs(p[1] - g) + Math.abs(p[2] - b) > contrast / 2
            if (inkish) inked++
            shape += inkish ? '1' : '0'
          }
        }
        assert.ok(inked > 10, `${c.name}: no ink for ${ch}`)
        shapes.set(ch, shape)
      }
      assert.equal(new Set(shapes.values()).size, shapes.size, `${c.name}: characters drawn alike`)
    } finally {
      await app.close()
    }
  }
})

test('the window buttons maximise and restore, minimise, and close the window', async () => {
  const app = await launch({ dataHome: dataHomeWith({ language: 'en' }) })
  try {
    await mounted(app)
    const [id] = await waitFor(() => windowsNamed('Pelura').length === 1 && windowsNamed('Pelura'), { what: 'the viewer window' })
    const maximized = (state) => /_NET_WM_STATE_MAXIMIZED_VERT/.test(state) && /_NET_WM_STATE_MAXIMIZED_HORZ/.test(state)
    const icon = () => app.session.execute(`return document.querySelector('[data-testid="window-maximize"]').dataset.maximized`)

    await clickAt(app, byId('window-maximize'))
    await waitFor(() => maximized(netWmState(id)), { what: 'maximised' })
    await waitFor(async () => (await app.session.execute('return innerWidth')) > 1200, { what: 'the page to grow' })
    assert.equal(await icon(), 'true')
    await clickAt(app, byId('window-maximize'))
    await waitFor(() => !maximized(netWmState(id)), { what: 'restored' })
    await waitFor(async () => (await app.session.execute('return [innerWidth, innerHeight]')).join() === '1200,700', { what: 'the old size' })
    assert.equal(await icon(), 'false')

    // Maximising some other way leaves the button's icon as it was.
    await app.invoke('plugin:window|toggle_maximize')
    await waitFor(() => maximized(netWmState(id)), { what: 'maximised by the shell' })
    assert.equal(await icon(), 'false')
    await app.invoke('plugin:window|toggle_maximize')
    await waitFor(() => !maximized(netWmState(id)), { what: 'restored by the shell' })

    const minimising = await clickAt(app, byId('window-minimize'), { hidesWindow: true })
    await waitFor(() => /_NET_WM_STATE_HIDDEN/.test(netWmState(id)), { what: 'minimised' })
    xdotool('windowactivate', '--sync', id)
    await waitFor(() => !/_NET_WM_STATE_HIDDEN/.test(netWmState(id)), { what: 'shown again' })
    await minimising.answered

    await app.invoke('open_settings_window')
    await app.switchToLabel('settings')
    await mounted(app, 'settings-root')
    await clickAt(app, byId('window-close'), { closesWindow: true })
    await waitFor(async () => (await app.session.handles()).length === 1, { what: 'the settings window to close' })
    await app.switchToLabel('main')
    assert.equal(app.child.exitCode, null, 'the viewer stays open')

    await clickAt(app, byId('window-close'), { closesWindow: true })
    assert.deepEqual(await app.exited, { code: 0, signal: null })
  } finally {
    await app.close()
  }
})

test('the title bar is gone in full screen and back after it', async (t) => {
  if (!windowManager) return t.skip('full screen is toggled through our own window manager')
  const app = await launch({ dataHome: dataHomeWith({ language: 'en' }) })
  try {
    await mounted(app)
    const [id] = await waitFor(() => windowsNamed('Pelura').length === 1 && windowsNamed('Pelura'), { what: 'the viewer window' })
    xdotool('windowactivate', '--sync', id)
    xdotool('key', 'F11')
    await waitFor(() => /_NET_WM_STATE_FULLSCREEN/.test(netWmState(id)), { what: 'full screen' })
    await waitFor(async () => !(await exists(app, byId('title-bar'))), { what: 'the title bar to go' })
    assert.equal(await exists(app, byId('empty-state')), true)
    xdotool('key', 'F11')
    await waitFor(async () => exists(app, byId('title-bar')), { what: 'the title bar to come back' })
    assert.equal(await textOf(app, byId('title-bar-title')), 'Pelura')
  } finally {
    await app.close()
  }
})

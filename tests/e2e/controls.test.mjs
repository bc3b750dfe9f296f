// The viewer's controls on the real program: the toolbar, search, slideshow,
// the context menu, and the recent items of an empty window.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { artifactsDir, launch, sleep, tempDir, waitFor } from './lib/app.mjs'
import { convert, writeHalves } from './lib/fixtures.mjs'
import { dataFolder, waitForBoot, waitForLabels } from './lib/pages.mjs'

const CTRL = '\uE009'
const ENTER = '\uE007'
const ESCAPE = '\uE00C'

async function screenshot(app, name) {
  // The captured frame trails the page by a moment.
  await sleep(500)
  mkdirSync(artifactsDir, { recursive: true })
  const file = path.join(artifactsDir, `controls-${name}.png`)
  writeFileSync(file, await app.session.screenshot())
  return file
}

/** A folder of four images whose sizes run against their names, and settings with a 0.2 s slideshow. */
function prepare() {
  const folder = tempDir('pelura-controls-')
  convert('-size', '300x300', 'xc:gray', '+noise', 'Random', path.join(folder, 'alpha.png'))
  convert('-size', '120x120', 'xc:gray', '+noise', 'Random', path.join(folder, 'beta.png'))
  writeHalves(path.join(folder, 'gamma.png'), { left: 'red', right: 'blue' })
  writeHalves(path.join(folder, 'delta_IMG.png'), { width: 16, height: 8, left: 'lime', right: 'lime' })
  const dataHome = tempDir('pelura-data-')
  mkdirSync(dataFolder(dataHome), { recursive: true })
  writeFileSync(
    path.join(dataFolder(dataHome), 'settings.json'),
    JSON.stringify({ recursiveSubdirectories: false, theme: 'dark', language: 'en', autoplayIntervalMs: 200, wheelZoomStep: 0.1 }, null, 2),
  )
  return { folder, dataHome }
}

const state = (app) =>
  app.session.execute(`return {
    title: document.querySelector('[data-testid=title-bar-title]')?.textContent ?? '',
    page: document.querySelector('[data-testid=toolbar-page]')?.textContent ?? '',
    play: document.querySelector('[data-testid=toolbar-play] button')?.getAttribute('aria-label') ?? '',
    opacity: getComputedStyle(document.querySelector('[data-testid=toolbar]')).opacity,
    counter: document.querySelector('[data-testid=search-counter]')?.textContent ?? null,
    focused: document.activeElement?.dataset?.testid ?? null,
  }`)

async function waitState(app, expected, what, timeout = 10000) {
  let last
  try {
    return await waitFor(async () => {
      last = await state(app)
      return Object.entries(expected).every(([k, v]) => last[k] === v) && last
    }, { what, timeout })
  } catch (e) {
    throw new Error(`${e.message}; last seen ${JSON.stringify(last)}`)
  }
}

const pointer = (actions) => ({ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions })
const moveTo = (x, y) => ({ type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport', duration: 0 })

async function ctrlKey(app, key) {
  await app.session.actions([{ type: 'key', id: 'keyboard', actions: [
    { type: 'keyDown', value: CTRL }, { type: 'keyDown', value: key }, { type: 'keyUp', value: key }, { type: 'keyUp', value: CTRL },
  ] }])
}

async function type(app, text) {
  await app.session.actions([{ type: 'key', id: 'keyboard', actions: [...text].flatMap((c) => [{ type: 'keyDown', value: c }, { type: 'keyUp', value: c }]) }])
}

test('the toolbar shows near the bottom and steps; Ctrl+F finds a file; a 0.2 s slideshow stops on the last image', async () => {
  const { folder, dataHome } = prepare()
  const app = await launch({ args: [folder], dataHome })
  try {
    await waitForBoot(app)
    await waitState(app, { title: 'alpha.png', page: '1/4' }, 'the first image')
    const [width, height] = await app.session.execute('return [innerWidth, innerHeight]')

    await app.session.actions([pointer([moveTo(width / 2, height / 2)])])
    await sleep(400)
    assert.equal((await state(app)).opacity, '0')
    await app.session.actions([pointer([moveTo(width / 2, height - 30)])])
    await waitState(app, { opacity: '1' }, 'the toolbar to fade in')
    await app.session.click(await app.session.find('[data-testid=toolbar-next] button'))
    await waitState(app, { title: 'beta.png', page: '2/4' }, 'the next image')
    await screenshot(app, 'toolbar')

    // Leaving the band takes the focus away and hides the toolbar.
    await app.session.actions([pointer([moveTo(width / 2, height / 2)])])
    await waitState(app, { opacity: '0' }, 'the toolbar to fade out')

    await ctrlKey(app, 'f')
    await waitState(app, { focused: 'search-input' }, 'the search box to take the focus')
    await type(app, 'img')
    await app.session.pressKey(ENTER)
    await waitState(app, { title: 'delta_IMG.png', page: '3/4', counter: '1/1' }, 'the match selected')
    await screenshot(app, 'search')
    await app.session.pressKey(ESCAPE)
    await waitState(app, { counter: null }, 'the search box to close')

    await app.session.pressKey('\uE011') // Home
    await waitState(app, { page: '1/4' }, 'the first image again')
    await app.session.actions([pointer([moveTo(width / 2, height - 30)])])
    await waitState(app, { opacity: '1' }, 'the toolbar')
    // Every label the play button takes, recorded in the page: the 0.2 s show can
    // start and end between two polls.
    await app.session.execute(`const button = document.querySelector('[data-testid=toolbar-play] button')
      window.playLabels = [button.getAttribute('aria-label')]
      new MutationObserver(() => window.playLabels.push(button.getAttribute('aria-label')))
        .observe(button, { attributes: true, attributeFilter: ['aria-label'] })`)
    const started = Date.now()
    await app.session.click(await app.session.find('[data-testid=toolbar-play] button'))
    const seen = new Set()
    await waitFor(async () => {
      const s = await state(app)
      seen.add(s.page)
      return s.page === '4/4' && s.play === 'Play' && s
    }, { what: 'the slideshow to reach the last image and stop', timeout: 10000 })
    assert.ok(Date.now() - started >= 600, 'three ticks of 200 ms')
    assert.ok(seen.has('2/4') || seen.has('3/4'), `passed through the middle: ${[...seen]}`)
    assert.deepEqual(await app.session.execute('return window.playLabels'), ['Play', 'Pause', 'Play'])
    await sleep(500)
    assert.equal((await state(app)).page, '4/4')
  } finally {
    await app.close()
  }
})

const menuState = (app) =>
  app.session.execute(`const menu = document.querySelector('.context-menu');
    return {
      menu: menu ? [menu.getBoundingClientRect().left, menu.getBoundingClientRect().top] : null,
      rows: menu ? Array.from(menu.querySelectorAll('.menu-row')).map((r) => r.textContent.trim()) : [],
      sort: document.querySelector('.sort-menu') ? Array.from(document.querySelectorAll('.sort-menu .menu-row')).map((r) => r.textContent.trim()) : null,
      title: document.querySelector('[data-testid=title-bar-title]')?.textContent ?? '',
      page: document.querySelector('[data-testid=toolbar-page]')?.textContent ?? '',
    }`)

async function rightClick(app, x, y) {
  await app.session.actions([pointer([moveTo(x, y), { type: 'pointerDown', button: 2 }, { type: 'pointerUp', button: 2 }])])
}

test('the context menu opens clamped, copies the path, sorts by size staying open, and closes on Escape', async () => {
  const { folder, dataHome } = prepare()
  const app = await launch({ args: [folder], dataHome })
  try {
    await waitForBoot(app)
    await waitState(app, { title: 'alpha.png', page: '1/4' }, 'the first image')
    const [width, height] = await app.session.execute('return [innerWidth, innerHeight]')
    assert.deepEqual([width, height], [1200, 700])

    // Near the lower right corner, above the toolbar band and left of the next button.
    await rightClick(app, width - 60, height - 100)
    const opened = await waitFor(async () => {
      const s = await menuState(app)
      return s.menu && s
    }, { what: 'the context menu' })
    assert.deepEqual(opened.menu, [972, 392])
    assert.deepEqual(opened.rows, ['Copy Original File', 'Copy as Path', 'Sort', 'Filter', 'Show in Folder', 'Open in Default App'])
    await screenshot(app, 'context-menu')

    await app.session.click(await app.session.find('[data-testid=menu-copy-path]'))
    await waitFor(async () => !(await menuState(app)).menu, { what: 'the menu to close' })
    const copied = await waitFor(() => {
      try {
        return execFileSync('xclip', ['-o', '-selection', 'clipboard'], { encoding: 'utf8', timeout: 5000 })
      } catch {
        return null
      }
    }, { what: 'the clipboard' })
    assert.equal(copied, path.join(folder, 'alpha.png'))

    await rightClick(app, 400, 200)
    await waitFor(async () => (await menuState(app)).menu, { what: 'the context menu again' })
    const sortRow = await app.session.execute(`const b = document.querySelector('[data-testid=menu-sort]').getBoundingClientRect(); return [b.x + b.width / 2, b.y + b.height / 2]`)
    await app.session.actions([pointer([moveTo(sortRow[0], sortRow[1])])])
    await waitFor(async () => (await menuState(app)).sort, { what: 'the sort submenu' })
    await app.session.click(await app.session.find('[data-testid=sort-size]'))
    const sorted = await waitFor(async () => {
      const s = await menuState(app)
      return s.page === '4/4' && s
    }, { what: 'the list sorted by size' })
    assert.equal(sorted.title, 'alpha.png')
    assert.ok(sorted.menu, 'the menu stays open')
    assert.deepEqual(sorted.sort, ['Name', 'Modified Time', 'Created Time', 'Captured Time', '✓File Size', '✓Ascending', 'Descending'])
    await screenshot(app, 'sort-menu')

    await app.session.pressKey(ESCAPE)
    const closed = await waitFor(async () => {
      const s = await menuState(app)
      return !s.menu && s
    }, { what: 'the menu to close' })
    assert.equal(closed.sort, null)
  } finally {
    await app.close()
  }
})

const recentState = (app) =>
  app.session.run(`
    const entries = Array.from(document.querySelectorAll('[data-testid=recent-entry]'));
    return entries.map((e) => {
      const img = e.querySelector('img');
      if (!img) return [e.dataset.path, null];
      if (!img.complete || !img.naturalWidth) return [e.dataset.path, 'loading'];
      const c = document.createElement('canvas');
      c.width = img.naturalWidth; c.height = img.naturalHeight;
      const ctx = c.getContext('2d');
      ctx.drawImage(img, 0, 0);
      return [e.dataset.path, Array.from(ctx.getImageData(Math.floor(c.width / 2), Math.floor(c.height / 2), 1, 1).data.slice(0, 3))];
    });`)

const near = (rgb, want) => Array.isArray(rgb) && rgb.every((v, i) => Math.abs(v - want[i]) <= 40)

test('an empty window shows thumbnails of its recent files; a removal in one window reaches the other', async () => {
  const files = tempDir('pelura-recent-')
  const red = path.join(files, 'red.png')
  const blue = path.join(files, 'blue.jpg')
  const sub = path.join(files, 'album')
  mkdirSync(sub)
  writeHalves(red, { width: 60, height: 40, left: 'red', right: 'red' })
  writeHalves(blue, { width: 60, height: 40, left: 'blue', right: 'blue' })
  const app = await launch()
  try {
    await waitForBoot(app)
    await app.invoke('add_recent_item', { path: sub, isDirectory: true })
    await app.invoke('add_recent_item', { path: red, isDirectory: false })
    await app.invoke('add_recent_item', { path: blue, isDirectory: false })
    let shown
    await waitFor(async () => {
      shown = await recentState(app)
      return shown.length === 3 && near(shown[0][1], [0, 0, 255]) && near(shown[1][1], [255, 0, 0]) && shown[2][1] === null
    }, { what: 'two thumbnails and a folder' }).catch(() => assert.fail(`shown ${JSON.stringify(shown)}`))
    assert.deepEqual(shown.map(([p]) => p), [blue, red, sub])
    await screenshot(app, 'recent-items')

    await app.invoke('open_main_window', {})
    const labels = await waitForLabels(app, 2)
    const other = labels.find((l) => l !== 'main')
    await app.switchToLabel(other)
    await waitForBoot(app)
    await waitFor(async () => (await recentState(app)).length === 3, { what: 'the list in the other window' })
    await app.session.click(await app.session.find(`[data-testid=recent-entry][data-path=${JSON.stringify(red)}] [data-testid=recent-remove]`))
    await waitFor(async () => (await recentState(app)).length === 2, { what: 'the removal here' })
    assert.equal(await app.session.execute('return document.querySelectorAll("[data-testid=main-root] [data-testid=stage-canvas]").length'), 0, 'nothing opened')
    await app.switchToLabel('main')
    await waitFor(async () => {
      const s = await recentState(app)
      return JSON.stringify(s.map(([p]) => p)) === JSON.stringify([blue, sub])
    }, { what: 'the removal in the first window' })
  } finally {
    await app.close()
  }
})

// The settings window and the information panel on the real program.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { artifactsDir, launch, sleep, tempDir, waitFor } from './lib/app.mjs'
import { dataFolder } from './lib/pages.mjs'

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf'
const CTRL = '\uE009'
const TAB = '\uE004'
const byId = (id) => `[data-testid="${id}"]`
const settingsPath = (dataHome) => path.join(dataFolder(dataHome), 'settings.json')
const defaults = { recursiveSubdirectories: true, theme: 'dark', language: 'en', autoplayIntervalMs: 2000, wheelZoomStep: 0.1 }

function dataHomeWith(fields = {}) {
  const dataHome = tempDir('pelura-data-')
  mkdirSync(dataFolder(dataHome), { recursive: true })
  writeFileSync(settingsPath(dataHome), JSON.stringify({ ...defaults, ...fields }))
  return dataHome
}

const storedSettings = (dataHome) => JSON.parse(readFileSync(settingsPath(dataHome), 'utf8'))
const textOf = (app, css) => app.session.execute(`return document.querySelector(arguments[0])?.textContent.trim() ?? null`, css)
const themeOf = (app) => app.session.execute('return document.documentElement.dataset.theme ?? null')

async function mounted(app, root) {
  await waitFor(() => app.session.execute(`return !!document.querySelector(arguments[0])`, byId(root)), { what: root })
}

async function clickAt(app, css) {
  const element = await app.session.find(css)
  await app.session.actions([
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
}

async function typeKeys(app, keys) {
  const actions = []
  for (const key of keys) actions.push({ type: 'keyDown', value: key }, { type: 'keyUp', value: key })
  await app.session.actions([{ type: 'key', id: 'keyboard', actions }])
}

async function ctrlKey(app, key) {
  await app.session.actions([
    { type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: CTRL }, { type: 'keyDown', value: key },
      { type: 'keyUp', value: key }, { type: 'keyUp', value: CTRL }] },
  ])
}

async function screenshot(app, name) {
  mkdirSync(artifactsDir, { recursive: true })
  // Two frames, so that the last change is drawn.
  await app.session.run('await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))')
  writeFileSync(path.join(artifactsDir, `${name}.png`), await app.session.screenshot())
}

test('the settings window retunes an open viewer at once, stores the interval and clears the cache', async () => {
  const dataHome = dataHomeWith()
  const thumbnails = path.join(dataFolder(dataHome), 'thumbnails')
  mkdirSync(thumbnails, { recursive: true })
  for (const name of ['1.jpg', '2.jpg', '3.svg']) writeFileSync(path.join(thumbnails, name), Buffer.alloc(512, 7))
  const app = await launch({ dataHome })
  try {
    await mounted(app, 'main-root')
    await app.invoke('open_settings_window')
    await app.switchToLabel('settings')
    await mounted(app, 'settings-root')
    await waitFor(async () => (await textOf(app, byId('cache-line'))) === '1.50 KB·3 items', { what: 'the cache line' })
    assert.equal(await themeOf(app), 'dark')
    assert.equal(await app.session.execute(`return document.querySelector('[data-testid="language-select"] select').value`), 'en')
    await screenshot(app, 'settings-dark')

    await clickAt(app, '[data-value="light"]')
    await waitFor(async () => (await themeOf(app)) === 'light', { what: 'the settings window in light' })
    await app.switchToLabel('main')
    await waitFor(async () => (await themeOf(app)) === 'light', { what: 'the viewer in light' })
    assert.equal(await textOf(app, byId('menu-file')), 'File')

    await app.switchToLabel('settings')
    await app.session.execute(`const s = document.querySelector('[data-testid="language-select"] select');
      s.value = 'de'; s.dispatchEvent(new Event('change'));`)
    await waitFor(async () => (await textOf(app, byId('title-bar-title'))) === 'Einstellungen', { what: 'the settings window in German' })
    await app.switchToLabel('main')
    await waitFor(async () => (await textOf(app, byId('menu-file'))) === 'Datei', { what: 'the viewer in German' })

    await app.switchToLabel('settings')
    await clickAt(app, byId('interval-input'))
    await app.session.execute(`document.querySelector('[data-testid="interval-input"]').select()`)
    await typeKeys(app, ['2', '.', '5', TAB])
    await waitFor(() => storedSettings(dataHome).autoplayIntervalMs === 2500, { what: '2500 in settings.json' })
    const stored = storedSettings(dataHome)
    assert.deepEqual(stored, { ...defaults, theme: 'light', language: 'de', autoplayIntervalMs: 2500 })
    assert.equal(await app.session.execute(`return document.querySelector('[data-testid="interval-input"]').value`), '2.5')
    await screenshot(app, 'settings-light')

    await clickAt(app, byId('cache-clear'))
    await waitFor(async () => (await textOf(app, byId('cache-line'))) === '0 B·0 Elemente', { what: 'the emptied cache line' })
    assert.deepEqual(readdirSync(thumbnails), [])
  } finally {
    await app.close()
  }
})

/** A photo as a camera writes it, its tags set by exiftool. */
function cameraPhoto(file, color, tags) {
  execFileSync('convert', ['-size', '96x64', `xc:${color}`, file])
  execFileSync('exiftool', ['-q', '-overwrite_original', ...tags, file])
}

test('Ctrl+I shows the camera data of a photo, without a skeleton for a fast answer', async () => {
  const folder = tempDir('pelura-camera-')
  cameraPhoto(path.join(folder, 'a-photo.jpg'), 'red', [
    '-Make=Canon', '-Model=Canon EOS 5D Mark IV', '-FNumber=2.8', '-ExposureTime=1/250', '-ISO=400',
    '-DateTimeOriginal=2023:07:14 18:05:09', '-GPSLatitude=54 59.38', '-GPSLatitudeRef=N',
    '-GPSLongitude=1 30.5', '-GPSLongitudeRef=W', '-IPTC:Caption-Abstract=Harbour at dawn',
  ])
  cameraPhoto(path.join(folder, 'b-photo.jpg'), 'blue', ['-Make=NIKON CORPORATION', '-Model=NIKON D850', '-ISO=64'])
  const dataHome = dataHomeWith()
  const app = await launch({ args: [path.join(folder, 'a-photo.jpg')], dataHome })
  try {
    await mounted(app, 'image-stage')
    // Any skeleton bar, however briefly shown, is noted.
    await app.session.execute(`window.__skeletonSeen = false;
      new MutationObserver(() => { if (document.querySelector('.meta-skeleton')) window.__skeletonSeen = true; })
        .observe(document.body, { subtree: true, childList: true, attributes: true });`)
    assert.equal(await app.session.execute(`return !!document.querySelector('[data-testid="meta-panel"]')`), false)
    await ctrlKey(app, 'i')
    await mounted(app, 'meta-panel')
    const row = (key) => textOf(app, `[data-testid="meta-panel"] [data-key="${key}"] dd`)
    await waitFor(async () => (await row('meta.deviceManufacturer')) === 'Canon', { what: 'the maker in the panel' })
    const expected = {
      'meta.fileName': 'a-photo.jpg',
      'meta.type': 'JPG',
      'meta.dimension': '96 x 64',
      'meta.deviceModel': 'Canon EOS 5D Mark IV',
      'meta.aperture': 'f/2.8',
      'meta.exposureTime': '1/250',
      'meta.isoSpeed': '400',
      'meta.latitude': '54° 59\' 22.80" N',
      'meta.longitude': '1° 30\' 30.00" W',
      'meta.iptcDescription': 'Harbour at dawn',
    }
    for (const [key, value] of Object.entries(expected)) assert.equal(await row(key), value, key)
    assert.match(await row('meta.capturedAt'), /2023/)
    assert.equal(await row('meta.lensModel'), null)
    await screenshot(app, 'meta-panel-dark')

    // The next photo's answer comes fast: its values replace the others with no bars between.
    await typeKeys(app, ['\uE014'])
    await waitFor(async () => (await row('meta.deviceModel')) === 'NIKON D850', { what: 'the next photo in the panel' })
    assert.equal(await row('meta.aperture'), null)
    // Arrow presses closer together than the navigation throttle are dropped.
    await sleep(150)
    await typeKeys(app, ['\uE012'])
    await waitFor(async () => (await row('meta.deviceModel')) === 'Canon EOS 5D Mark IV', { what: 'the first photo again' })
    await sleep(300)
    assert.equal(await app.session.execute('return window.__skeletonSeen'), false)

    await app.invoke('emit_settings_changed', { settings: { ...defaults, theme: 'light' } })
    await waitFor(async () => (await themeOf(app)) === 'light', { what: 'the light theme' })
    await screenshot(app, 'meta-panel-light')

    await ctrlKey(app, 'i')
    await waitFor(async () => !(await app.session.execute(`return !!document.querySelector('[data-testid="meta-panel"]')`)),
      { what: 'the panel to close' })
  } finally {
    await app.close()
  }
})

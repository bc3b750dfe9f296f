// Files the engine alone draws wrong or not at all, and one language on the
// screen: the host's fixed texts in the window's language.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { artifactsDir, launch, sleep, tempDir, waitFor } from './lib/app.mjs'
import { dataFolder } from './lib/pages.mjs'
import { convert, writeHalves, writeOrientedWebp } from './lib/fixtures.mjs'

const han = /\p{Script=Han}/u
const defaults = { recursiveSubdirectories: true, theme: 'dark', language: 'en', autoplayIntervalMs: 2000, wheelZoomStep: 0.1 }

function dataHomeWith(fields = {}) {
  const dataHome = tempDir('pelura-data-')
  mkdirSync(dataFolder(dataHome), { recursive: true })
  writeFileSync(path.join(dataFolder(dataHome), 'settings.json'), JSON.stringify({ ...defaults, ...fields }))
  return dataHome
}

async function screenshot(app, name) {
  mkdirSync(artifactsDir, { recursive: true })
  await app.session.run('await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))')
  const file = path.join(artifactsDir, `${name}.png`)
  writeFileSync(file, await app.session.screenshot())
  return file
}

const near = (actual, [r, g, b], tolerance = 48) =>
  Math.abs(actual[0] - r) <= tolerance && Math.abs(actual[1] - g) <= tolerance && Math.abs(actual[2] - b) <= tolerance
const RED = [255, 0, 0]
const BLUE = [0, 0, 255]

// The title, the kind of element shown, and canvas colours at CSS offsets from its centre.
const sampleCanvas = `
  const offsets = args[0];
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const title = document.querySelector('[data-testid=title-bar-title]')?.textContent ?? '';
  const spinner = !!document.querySelector('[data-testid=stage-loading]');
  const canvas = document.querySelector('[data-testid=stage-canvas]');
  const failure = document.querySelector('[data-testid=stage-error]')?.textContent ?? '';
  if (!canvas) return { title, spinner, failure, kind: document.querySelector('[data-testid=stage-image]') ? 'img' : 'none' };
  const r = devicePixelRatio || 1;
  const ctx = canvas.getContext('2d');
  const at = ([x, y]) => Array.from(ctx.getImageData(Math.round(canvas.width / 2 + x * r), Math.round(canvas.height / 2 + y * r), 1, 1).data);
  return { title, spinner, failure, kind: 'canvas', colours: offsets.map(at) };`

async function drawn(app, name, offsets) {
  let last
  try {
    return await waitFor(
      async () => {
        last = await app.session.run(sampleCanvas, offsets)
        return last.title === name && last.kind === 'canvas' && !last.spinner && last.colours[0][3] === 255 && last
      },
      { timeout: 20000, what: `${name} drawn` },
    )
  } catch (e) {
    throw new Error(`${e.message}; last seen ${JSON.stringify(last)}`)
  }
}

// Moves closer together than the navigation throttle (80 ms) are dropped, and
// a loaded machine may hand the page the first click late.
async function next(app) {
  await sleep(150)
  await app.session.click(await app.session.find('[data-testid=stage-next] button'))
}

test('a phone WebP with an EXIF orientation is drawn turned, at the size the host reports', async () => {
  const folder = tempDir('pelura-webp-')
  // Stored 64 x 32, red left and blue right.
  writeOrientedWebp(path.join(folder, '1-rot90.webp'), { orientation: 6 })
  writeOrientedWebp(path.join(folder, '2-rot180.webp'), { orientation: 3 })
  writeOrientedWebp(path.join(folder, '3-rot270.webp'), { orientation: 8 })
  const app = await launch({ args: [folder], dataHome: dataHomeWith() })
  try {
    // Turned a quarter clockwise: 32 wide and 64 high, red on top, blue below.
    const cw = await drawn(app, '1-rot90.webp', [[0, -24], [0, 24], [24, 0], [-24, 0]])
    assert.ok(near(cw.colours[0], RED) && near(cw.colours[1], BLUE), `top and bottom: ${JSON.stringify(cw.colours)}`)
    // 24 px out from the centre sideways lies beside a 32-pixel-wide image, not on it.
    for (const side of cw.colours.slice(2)) assert.ok(!near(side, RED, 80) && !near(side, BLUE, 80), `beside: ${side}`)
    assert.deepEqual(await app.invoke('get_image_size', { path: path.join(folder, '1-rot90.webp') }), { width: 32, height: 64 })
    await screenshot(app, 'webp-orientation-6')

    await next(app)
    const half = await drawn(app, '2-rot180.webp', [[-16, 0], [16, 0]])
    assert.ok(near(half.colours[0], BLUE) && near(half.colours[1], RED), `upside down: ${JSON.stringify(half.colours)}`)

    await next(app)
    const ccw = await drawn(app, '3-rot270.webp', [[0, -24], [0, 24]])
    assert.ok(near(ccw.colours[0], BLUE) && near(ccw.colours[1], RED), `a quarter back: ${JSON.stringify(ccw.colours)}`)
  } finally {
    await app.close()
  }
})

test('a phone JPEG with an EXIF orientation is drawn turned, from a reduced copy and from its own bytes', async () => {
  const folder = tempDir('pelura-phone-')
  // Stored landscape, red left and blue right, tagged a quarter turn clockwise.
  writeHalves(path.join(folder, '1-large.jpg'), { width: 4000, height: 3000 })
  writeHalves(path.join(folder, '2-small.jpg'), { width: 640, height: 480 })
  execFileSync('exiftool', ['-q', '-overwrite_original', '-Orientation#=6', folder])
  const app = await launch({ args: [path.join(folder, '1-large.jpg')], dataHome: dataHomeWith() })
  try {
    for (const name of ['1-large.jpg', '2-small.jpg']) {
      if (name !== '1-large.jpg') await next(app)
      // Upright and fitted to the stage's height: red above the centre, blue below, nothing far beside it.
      const seen = await drawn(app, name, [[0, -150], [0, 150], [-400, 0], [400, 0]])
      assert.ok(near(seen.colours[0], RED) && near(seen.colours[1], BLUE), `${name} top and bottom: ${JSON.stringify(seen.colours)}`)
      for (const side of seen.colours.slice(2)) assert.ok(!near(side, RED, 80) && !near(side, BLUE, 80), `${name} beside: ${side}`)
    }
    assert.deepEqual(await app.invoke('get_image_size', { path: path.join(folder, '1-large.jpg') }), { width: 3000, height: 4000 })
  } finally {
    await app.close()
  }
})

/** A 32-bit BMP with the 56-byte info header (bit fields with an alpha mask), as some editors write it. */
function writeBmp56(file, { width = 64, height = 32 } = {}) {
  const pixels = Buffer.alloc(width * height * 4)
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const at = (y * width + x) * 4
      // B, G, R, A in memory for the masks below.
      if (x < width / 2) pixels.set([0, 0, 255, 255], at)
      else pixels.set([255, 0, 0, 255], at)
    }
  }
  const info = Buffer.alloc(56)
  info.writeUInt32LE(56, 0)
  info.writeInt32LE(width, 4)
  info.writeInt32LE(height, 8)
  info.writeUInt16LE(1, 12)
  info.writeUInt16LE(32, 14)
  info.writeUInt32LE(3, 16) // BI_BITFIELDS
  info.writeUInt32LE(pixels.length, 20)
  info.writeInt32LE(2835, 24)
  info.writeInt32LE(2835, 28)
  info.writeUInt32LE(0x00ff0000, 40)
  info.writeUInt32LE(0x0000ff00, 44)
  info.writeUInt32LE(0x000000ff, 48)
  info.writeUInt32LE(0xff000000, 52)
  const head = Buffer.alloc(14)
  head.write('BM', 0, 'latin1')
  head.writeUInt32LE(14 + 56 + pixels.length, 2)
  head.writeUInt32LE(14 + 56, 10)
  writeFileSync(file, Buffer.concat([head, info, pixels]))
}

test('a truncated JPEG and a BMP with a 56-byte header are drawn through the host', async () => {
  const folder = tempDir('pelura-damaged-')
  // Red above blue, cut off a little past the middle: the rows that arrived show.
  const whole = path.join(tempDir('pelura-whole-'), 'whole.jpg')
  // Noise below the red band, so that most of the file's bytes are there.
  convert('-size', '256x64', 'xc:red', '(', '-size', '256x192', 'xc:gray', '+noise', 'Random', ')', '-append', '-quality', '95', whole)
  const bytes = readFileSync(whole)
  writeFileSync(path.join(folder, '1-cut.jpg'), bytes.subarray(0, Math.floor(bytes.length * 0.6)))
  writeBmp56(path.join(folder, '2-fields.bmp'))
  const app = await launch({ args: [folder], dataHome: dataHomeWith() })
  try {
    const cut = await drawn(app, '1-cut.jpg', [[0, -100]])
    assert.ok(near(cut.colours[0], RED), `the top rows: ${cut.colours[0]}`)
    assert.equal(cut.failure, '')
    await next(app)
    const bmp = await drawn(app, '2-fields.bmp', [[-16, 0], [16, 0]])
    assert.ok(near(bmp.colours[0], RED) && near(bmp.colours[1], BLUE), `halves: ${JSON.stringify(bmp.colours)}`)
  } finally {
    await app.close()
  }
})

// A PSD that ImageMagick can't read: the stage says why, and the strip's
// thumbnail failure says so in the alert.
function brokenFolder() {
  const folder = tempDir('pelura-broken-')
  writeFileSync(path.join(folder, '1-broken.psd'), Buffer.concat([Buffer.from('8BPS'), Buffer.alloc(60, 0xee)]))
  writeHalves(path.join(folder, '2-fine.png'))
  return folder
}

const screenTexts = `
  return {
    // Not "error": WebDriver would read that key as its own failure.
    failure: document.querySelector('[data-testid=stage-error]')?.textContent ?? '',
    status: document.querySelector('[data-testid=stage-status]')?.textContent.trim() ?? '',
    body: document.body.innerText,
  }`

test('a host error shows in the window language: English without Chinese, and in German and Japanese', async () => {
  const folder = brokenFolder()
  const expected = {
    en: /^Could not read the PSD file: /,
    de: /^PSD-Datei konnte nicht gelesen werden: /,
    ja: /^PSD の読み込みに失敗しました: /,
  }
  for (const [language, prefix] of Object.entries(expected)) {
    const app = await launch({ args: [folder], dataHome: dataHomeWith({ language }) })
    try {
      const texts = await waitFor(
        async () => {
          const t = await app.session.execute(screenTexts)
          return t.failure && t.status && t
        },
        { timeout: 20000, what: `the errors on the stage and in the alert in ${language}` },
      )
      assert.match(texts.failure, prefix)
      if (language === 'en') {
        assert.doesNotMatch(texts.body, han, texts.body)
        assert.match(texts.status, /^Failed to load thumbnails: /)
      }
      await screenshot(app, `host-error-${language}`)
    } finally {
      await app.close()
    }
  }
})

// Texts that must stay on one line and whole: labels, buttons, menu rows,
// hints. Each offender is named with its text, its size and why.
const cutTexts = `
  const selectors = arguments[0];
  const out = [];
  for (const el of document.querySelectorAll(selectors)) {
    const box = el.getBoundingClientRect();
    if (box.width === 0 || !el.textContent.trim()) continue;
    const style = getComputedStyle(el);
    // The text's own boxes: on two lines their tops lie a line apart.
    const range = document.createRange();
    range.selectNodeContents(el);
    const tops = Array.from(range.getClientRects()).filter((r) => r.width > 0).map((r) => r.top);
    const text = el.textContent.trim();
    if (tops.length > 1 && Math.max(...tops) - Math.min(...tops) > parseFloat(style.fontSize) * 0.8)
      out.push({ text, why: 'wraps', width: box.width });
    if (el.scrollWidth > el.clientWidth + 1 && style.overflow !== 'visible') out.push({ text, why: 'cut', width: box.width });
    if (box.right > innerWidth + 1) out.push({ text, why: 'off the window', width: box.width });
  }
  return out;`

const LANGUAGES = ['de', 'en', 'fr', 'it', 'ja', 'ko', 'ru', 'zh-CN', 'zh-TW']
const mainTexts = '.menu-label, .context-menu .menu-row, .toolbar-text, .meta-row > :first-child, .title-bar-title'
const emptyTexts = '.menu-label, .empty-state-title, .empty-state-actions button, .recent-items-title'
const settingsTexts = '.setting-label, .setting-hint, .setting-unit, .theme-button, .cache-button, .cache-line, .title-bar-title'

test('every screen in all nine languages keeps its texts on one line and whole at the default size', async () => {
  const folder = tempDir('pelura-screens-')
  writeHalves(path.join(folder, 'photo.png'), { width: 640, height: 480 })
  const app = await launch({ args: [folder], dataHome: dataHomeWith() })
  const found = []
  try {
    await waitFor(() => app.session.execute("return !!document.querySelector('[data-testid=stage-canvas]')"), { what: 'the viewer' })
    const main = (await app.labels()).find((l) => l === 'main')
    await app.invoke('open_main_window', {})
    await app.invoke('open_settings_window')
    const labels = await waitFor(async () => {
      const all = await app.labels()
      return all.length === 3 && all
    }, { what: 'three windows' })
    const empty = labels.find((l) => l.startsWith('main-'))
    for (const language of LANGUAGES) {
      await app.switchToLabel(main)
      await app.invoke('emit_settings_changed', { settings: { ...defaults, language } })
      // Every window's page switches its language on the announcement.
      await sleep(400)
      // The information panel and the context menu, opened over the stage.
      if (!(await app.session.execute("return !!document.querySelector('.meta-panel')")))
        await app.session.actions([{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: '\uE009' },
          { type: 'keyDown', value: 'i' }, { type: 'keyUp', value: 'i' }, { type: 'keyUp', value: '\uE009' }] }])
      await app.session.actions([{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
        { type: 'pointerMove', x: 300, y: 300, origin: 'viewport', duration: 0 },
        { type: 'pointerDown', button: 2 }, { type: 'pointerUp', button: 2 }] }])
      await waitFor(() => app.session.execute("return !!document.querySelector('.context-menu')"), { what: 'the context menu' })
      for (const f of await app.session.execute(cutTexts, mainTexts)) found.push({ language, screen: 'viewer', ...f })
      await screenshot(app, `screens-${language}-viewer`)
      await app.session.actions([{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: '\uE00C' }, { type: 'keyUp', value: '\uE00C' }] }])

      await app.switchToLabel(empty)
      for (const f of await app.session.execute(cutTexts, emptyTexts)) found.push({ language, screen: 'empty', ...f })
      await screenshot(app, `screens-${language}-empty`)

      await app.switchToLabel('settings')
      await waitFor(() => app.session.execute("return !!document.querySelector('[data-testid=settings-root]')"), { what: 'the settings page' })
      for (const f of await app.session.execute(cutTexts, settingsTexts)) found.push({ language, screen: 'settings', ...f })
      await screenshot(app, `screens-${language}-settings`)
    }
    assert.deepEqual(found, [])
  } finally {
    await app.close()
  }
})

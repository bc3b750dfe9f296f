// The viewer stage on the real program: every format, the view transform,
// stepping through a folder and a folder that changes under it.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { artifactsDir, launch, sleep, tempDir, waitFor } from './lib/app.mjs'
import { pixelsAt, writeAnimatedGif, writeDng, writeHalves, writeIcns, writePdf, writeSvg } from './lib/fixtures.mjs'

const COLOURS = {
  red: [255, 0, 0],
  lime: [0, 255, 0],
  blue: [0, 0, 255],
  yellow: [255, 255, 0],
  cyan: [0, 255, 255],
  magenta: [255, 0, 255],
}
const near = (actual, name, tolerance = 48) => COLOURS[name].every((v, i) => Math.abs(actual[i] - v) <= tolerance)
const isBackground = (actual) => !Object.keys(COLOURS).some((name) => near(actual, name, 80))
const CTRL = '\uE009'

// What the stage shows: the title, where the image sits on the page, and
// colours a quarter of the way in from its left and right edges, read from
// the canvas or from the image element drawn on a scratch canvas.
const sampleStage = `
  const dx = args[0];
  // The canvas is redrawn on the next animation frame after a change.
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const title = document.querySelector('[data-testid=title-bar-title]')?.textContent ?? '';
  const spinner = !!document.querySelector('[data-testid=stage-loading]');
  const img = document.querySelector('[data-testid=stage-image]');
  const canvas = document.querySelector('[data-testid=stage-canvas]');
  const rgba = (d) => Array.from(d.slice(0, 4));
  const box = (el) => { const b = el.getBoundingClientRect(); return { x: b.x + b.width / 2, y: b.y + b.height / 2 } };
  if (img) {
    if (!img.src || !img.complete || !img.naturalWidth) return { title, spinner, kind: 'img', ready: false };
    const w = img.naturalWidth, h = img.naturalHeight;
    const c = document.createElement('canvas');
    c.width = w; c.height = h;
    const ctx = c.getContext('2d');
    ctx.drawImage(img, 0, 0);
    return { title, spinner, kind: 'img', ready: true, centre: box(img), size: [w, h],
      left: rgba(ctx.getImageData(Math.floor(w / 4), Math.floor(h / 2), 1, 1).data),
      right: rgba(ctx.getImageData(Math.floor(3 * w / 4), Math.floor(h / 2), 1, 1).data) };
  }
  if (!canvas) return { title, spinner, kind: 'none', ready: false };
  const r = devicePixelRatio || 1;
  const cx = canvas.width / 2, cy = canvas.height / 2;
  const ctx = canvas.getContext('2d');
  const at = (x) => rgba(ctx.getImageData(Math.round(cx + x * r), Math.round(cy), 1, 1).data);
  return { title, spinner, kind: 'canvas', ready: at(0)[3] === 255, centre: box(canvas), left: at(-dx), right: at(dx) };`

async function shown(app, name, { dx = 8, kind } = {}) {
  let last
  try {
    return await waitFor(
      async () => {
        last = await app.session.run(sampleStage, dx)
        return last.title === name && last.ready && !last.spinner && (!kind || last.kind === kind) && last
      },
      { timeout: 15000, what: `${name} on the stage` },
    )
  } catch (e) {
    throw new Error(`${e.message}; last seen ${JSON.stringify(last)}`)
  }
}

// Moves closer together than the navigation throttle (80 ms) are dropped.
let lastMove = 0
async function clickNext(app) {
  await sleep(Math.max(0, lastMove + 120 - Date.now()))
  await app.session.click(await app.session.find('[data-testid=stage-next] button'))
  lastMove = Date.now()
}

async function ctrlKey(app, key) {
  await app.session.actions([
    { type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: CTRL }, { type: 'keyDown', value: key },
      { type: 'keyUp', value: key }, { type: 'keyUp', value: CTRL }] },
  ])
}

/** A screenshot saved as an artifact; returns its path. */
async function screenshot(app, name) {
  mkdirSync(artifactsDir, { recursive: true })
  const file = path.join(artifactsDir, `viewer-${name}.png`)
  writeFileSync(file, await app.session.screenshot())
  return file
}

/** Screen colours at offsets (CSS pixels) from the stage's centre, read from a screenshot. */
async function screenAt(app, name, offsets) {
  const [cx, cy, ratio] = await app.session.execute(`const b = document.querySelector('[data-testid=image-stage]').getBoundingClientRect();
    return [b.x + b.width / 2, b.y + b.height / 2, devicePixelRatio || 1]`)
  // Two frames: the drawing is scheduled on the next one.
  await app.session.run('await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))')
  const file = await screenshot(app, name)
  return pixelsAt(file, offsets.map(([x, y]) => [Math.round((cx + x) * ratio), Math.round((cy + y) * ratio)]))
}

test('every supported format shows on the stage in its own colours, stepping with the next button', async () => {
  const folder = tempDir('pelura-formats-')
  const halves = (f, left, right) => writeHalves(f, { left, right })
  const cases = [
    ['01.jpg', 'canvas', 'red', 'blue', halves],
    ['02.png', 'canvas', 'lime', 'red', halves],
    ['03.bmp', 'canvas', 'blue', 'yellow', halves],
    ['04.tif', 'canvas', 'yellow', 'cyan', halves],
    ['05.ico', 'canvas', 'cyan', 'magenta', halves],
    ['06.icns', 'canvas', 'magenta', 'lime', (f, left, right) => writeIcns(f, { left, right })],
    ['07.heic', 'canvas', 'red', 'lime', halves],
    ['08.psd', 'canvas', 'blue', 'red', halves],
    ['09.ai', 'canvas', 'lime', 'blue', (f, left, right) => writePdf(f, { left, right })],
    ['10.dng', 'canvas', null, null, (f) => writeDng(f)],
    ['11.svg', 'img', 'yellow', 'blue', (f, left, right) => writeSvg(f, { left, right })],
    ['12.webp', 'img', 'cyan', 'red', halves],
    ['13.gif', 'img', 'magenta', 'blue', (f, left) => writeAnimatedGif(f, { left, rights: ['blue', 'lime'] })],
  ]
  for (const [name, , left, right, make] of cases) make(path.join(folder, name), left, right)
  writeFileSync(path.join(folder, '14.jpg'), 'not a JPEG')
  writeHalves(path.join(folder, '15.png'), { left: 'yellow', right: 'red' })

  const app = await launch({ args: [folder] })
  try {
    for (const [i, [name, kind, left, right]] of cases.entries()) {
      if (i > 0) await clickNext(app)
      const s = await shown(app, name, { kind })
      if (left) {
        assert.ok(near(s.left, left) && near(s.right, right), `${name}: ${left}|${right}, drawn ${s.left}|${s.right}`)
      } else {
        // The mosaic's dark and bright halves come out dark and bright, whatever the camera tint.
        const light = (c) => c[0] + c[1] + c[2]
        assert.ok(light(s.right) - light(s.left) > 200, `${name}: ${s.left} left of ${s.right}`)
      }
      if (kind === 'canvas') {
        const [l, r] = await screenAt(app, name, [[-8, 0], [8, 0]])
        assert.deepEqual([l, r].map((c) => c.join()), [s.left, s.right].map((c) => c.slice(0, 3).join()), `${name} on screen`)
      }
    }

    // The GIF plays: the right half changes colour on screen.
    const seen = new Set()
    await waitFor(
      async () => {
        const [right] = await screenAt(app, '13.gif-playing', [[16, 0]])
        for (const c of ['blue', 'lime']) if (near(right, c)) seen.add(c)
        return seen.size === 2
      },
      { what: 'both GIF frames on screen' },
    )

    // An undecodable image leaves the stage empty, without a spinner, and the next button works.
    await clickNext(app)
    await waitFor(
      async () => {
        const s = await app.session.run(sampleStage, 8)
        return s.title === '14.jpg' && s.kind === 'canvas' && !s.spinner && s.left[3] === 0 && s.right[3] === 0
      },
      { what: 'an empty stage for the broken file' },
    )
    await clickNext(app)
    const last = await shown(app, '15.png', { kind: 'canvas' })
    assert.ok(near(last.left, 'yellow') && near(last.right, 'red'))
    assert.equal(await app.session.execute("return document.querySelector('[data-testid=stage-next]')"), null)
  } finally {
    await app.close()
  }
})

test('zoom, fit, flip and rotate change what is drawn, on the canvas and in the image element', async () => {
  const folder = tempDir('pelura-transform-')
  // 400 x 200, red left and blue right; the stage is wider than 1000 and taller than 600.
  writeHalves(path.join(folder, 'a.png'), { width: 400, height: 200 })
  writeHalves(path.join(folder, 'b.webp'), { width: 400, height: 200 })
  const app = await launch({ args: [folder] })
  try {
    for (const [name, kind] of [['a.png', 'canvas'], ['b.webp', 'img']]) {
      if (name !== 'a.png') await clickNext(app)
      await shown(app, name, { kind })
      const steps = [
        // [keys, what is expected at [x, y] offsets from the stage centre]
        [[], [[-100, 0, 'red'], [100, 0, 'blue'], [-250, 0, null], [0, -150, null]]],
        [['=', '=', '=', '=', '=', '='], [[-250, 0, 'red'], [250, 0, 'blue'], [-350, 0, null]]],
        [['0'], [[-100, 0, 'red'], [-250, 0, null]]],
        [['9'], [[-480, 0, 'red'], [480, 0, 'blue'], [-100, -250, 'red'], [100, 250, 'blue']]],
        [['0', 't'], [[-100, 0, 'blue'], [100, 0, 'red']]],
        [['t', 'r'], [[0, -150, 'red'], [0, 150, 'blue'], [-150, -50, null], [-50, -50, 'red'], [50, 50, 'blue']]],
        [['r', 'r', 'r'], [[-100, 0, 'red'], [100, 0, 'blue']]],
      ]
      for (const [i, [keys, expected]] of steps.entries()) {
        for (const key of keys) await ctrlKey(app, key)
        const colours = await screenAt(app, `${name}-${i}`, expected.map(([x, y]) => [x, y]))
        expected.forEach(([x, y, colour], j) => {
          const ok = colour ? near(colours[j], colour) : isBackground(colours[j])
          assert.ok(ok, `${name} after ${keys.join('') || 'nothing'}: at ${x},${y} expected ${colour ?? 'background'}, got ${colours[j]}`)
        })
      }
    }
  } finally {
    await app.close()
  }
})

test('a file added to the folder joins the list; the current image and its view stay', async () => {
  const folder = tempDir('pelura-watch-')
  writeHalves(path.join(folder, 'b.png'), { left: 'red', right: 'blue' })
  writeHalves(path.join(folder, 'c.png'), { left: 'lime', right: 'yellow' })
  const app = await launch({ args: [folder] })
  const names = () => app.session.execute("return [...document.querySelectorAll('[data-testid=thumbnail-sidebar] button')].map((b) => b.title)")
  try {
    await shown(app, 'b.png')
    await ctrlKey(app, 't')
    await waitFor(async () => near((await app.session.run(sampleStage, 8)).left, 'blue'), { what: 'the flip' })

    writeHalves(path.join(folder, 'a.png'), { left: 'cyan', right: 'magenta' })
    await waitFor(async () => (await names()).join() === 'a.png,b.png,c.png', { timeout: 10000, what: 'a.png in the list' })
    const s = await shown(app, 'b.png')
    assert.ok(near(s.left, 'blue') && near(s.right, 'red'), `b.png still flipped: ${s.left}|${s.right}`)
    assert.equal(await app.session.execute("return document.querySelector('.thumbnail-wrapper.is-active').title"), 'b.png')

    // The position follows the file: the next image is still c.png.
    await clickNext(app)
    await shown(app, 'c.png')
  } finally {
    await app.close()
  }
})

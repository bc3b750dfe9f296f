// The stage with real photos: every first image fitted, stepping through
// 24-megapixel JPEGs without freezing the page, filtered shrinking, sharp SVG
// at 400 %, load errors on the stage, and the title bar's double press.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync, spawn, spawnSync } from 'node:child_process'
import { copyFileSync, mkdirSync, renameSync, truncateSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { artifactsDir, launch, sleep, tempDir, waitFor } from './lib/app.mjs'
import { hasWindowManager } from './lib/x11.mjs'
import { writePhotos, writeZonePlate } from './lib/photos.mjs'
import { writeDngWithPreview } from './lib/fixtures.mjs'
import { startStallProbe, stopStallProbe } from './lib/stall_probe.mjs'

const CTRL = '\uE009'
const xdotool = (...args) => execFileSync('xdotool', args.map(String), { encoding: 'utf8' }).trim()
let windowManager = null
before(async () => {
  if (hasWindowManager()) return
  const config = path.join(tempDir('pelura-wm-'), 'rc.xml')
  writeFileSync(config, '<?xml version="1.0" encoding="UTF-8"?>\n<openbox_config xmlns="http://openbox.org/3.4/rc"></openbox_config>\n')
  windowManager = spawn('openbox', ['--sm-disable', '--config-file', config], { stdio: 'ignore' })
  await waitFor(hasWindowManager, { what: 'the window manager' })
})
after(() => windowManager?.kill('SIGTERM'))

// What the canvas shows: the title, and the extent of the drawn image along
// the stage's middle row and column, in CSS pixels, beside the stage's size.
const drawnExtent = `
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const title = document.querySelector('[data-testid=title-bar-title]')?.textContent ?? '';
  const canvas = document.querySelector('[data-testid=stage-canvas]');
  const stage = document.querySelector('[data-testid=image-stage]');
  if (!canvas || !stage || !canvas.width || !canvas.height) return { title, width: 0, height: 0 };
  const ctx = canvas.getContext('2d');
  const r = devicePixelRatio || 1;
  const extent = (d) => { let first = -1, last = -1; for (let i = 0; i < d.length / 4; i++) if (d[i * 4 + 3] === 255) { if (first < 0) first = i; last = i } return first < 0 ? 0 : last - first + 1 };
  const row = ctx.getImageData(0, Math.floor(canvas.height / 2), canvas.width, 1).data;
  const col = ctx.getImageData(Math.floor(canvas.width / 2), 0, 1, canvas.height).data;
  const box = stage.getBoundingClientRect();
  return { title, width: extent(row) / r, height: extent(col) / r, stage: [stage.clientWidth, stage.clientHeight], at: [box.x, box.y] };`

async function drawn(app, name, timeout = 60000) {
  let last
  try {
    return await waitFor(async () => {
      last = await app.session.run(drawnExtent)
      return last.title === name && last.width > 0 && last
    }, { timeout, interval: 50, what: `${name} drawn` })
  } catch (e) {
    throw new Error(`${e.message}; last seen ${JSON.stringify(last)}`)
  }
}

/** The drawn size is the fit of a width x height image to the stage, within a pixel. */
function assertFitted(seen, [width, height], what) {
  const [sw, sh] = seen.stage
  const zoom = Math.min(sw / width, sh / height)
  const ok = Math.abs(seen.width - width * zoom) <= 2 && Math.abs(seen.height - height * zoom) <= 2
  assert.ok(ok, `${what}: drawn ${seen.width} x ${seen.height} in a ${sw} x ${sh} stage, fit is ${width * zoom} x ${height * zoom}`)
}

let photoFolder
const photos = () => {
  if (!photoFolder) {
    photoFolder = tempDir('pelura-photos-')
    writePhotos(photoFolder, 10)
  }
  return photoFolder
}

// One 24-megapixel photo first, small ones behind it: the first image's fit is
// what counts, and neighbours and strip thumbnails of ten large photos on
// every launch only cost time.
let fitFolder
const fitPhotos = () => {
  if (!fitFolder) {
    fitFolder = tempDir('pelura-fit-')
    writePhotos(fitFolder, 1)
    const small = tempDir('pelura-small-')
    for (const file of writePhotos(small, 4, { width: 600, height: 400 }).slice(1))
      copyFileSync(file, path.join(fitFolder, path.basename(file)))
  }
  return fitFolder
}

const LAUNCHES = 5
const SECOND_WINDOWS = 4

test(`every first image is fitted: ${LAUNCHES} launches on a folder of photos and ${SECOND_WINDOWS} second windows`, async () => {
  const folder = fitPhotos()
  for (let i = 0; i < LAUNCHES; i++) {
    const app = await launch({ args: [folder] })
    try {
      assertFitted(await drawn(app, 'photo-01.jpg'), [6000, 4000], `launch ${i + 1}`)
      if (i === 0) {
        const seenLabels = new Set(await app.labels())
        for (let w = 0; w < SECOND_WINDOWS; w++) {
          await app.invoke('open_main_window', { openPath: encodeURIComponent(folder), isDirectory: true })
          const label = await waitFor(async () => (await app.labels()).find((l) => !seenLabels.has(l)), { what: `second window ${w + 1}` })
          seenLabels.add(label)
          await app.switchToLabel(label)
          assertFitted(await drawn(app, 'photo-01.jpg'), [6000, 4000], `second window ${w + 1}`)
        }
      }
    } finally {
      await app.close()
    }
  }
})

test('stepping through ten 24-megapixel photos keeps the page responsive', async () => {
  const app = await launch({ args: [photos()] })
  try {
    await drawn(app, 'photo-01.jpg')
    // How the stage draws each photo: a copy made for the stage is drawn 1:1.
    await app.session.execute(`window.__photoDraws = [];
      const plain = CanvasRenderingContext2D.prototype.drawImage;
      CanvasRenderingContext2D.prototype.drawImage = function (source, ...rest) {
        if (source.width >= 1000) __photoDraws.push({ args: rest.length, identity: this.getTransform().isIdentity, size: [source.width, source.height] });
        return plain.call(this, source, ...rest);
      }`)
    await startStallProbe(app.session)
    const steps = []
    for (let i = 2; i <= 10; i++) {
      const name = `photo-${String(i).padStart(2, '0')}.jpg`
      await sleep(150)
      const started = Date.now()
      await app.session.click(await app.session.find('[data-testid=stage-next] button'))
      assertFitted(await drawn(app, name), [6000, 4000], name)
      steps.push(Date.now() - started)
    }
    // The three photos preloaded at launch may have been asked for before the stage was measured.
    const later = (await app.session.execute('return __photoDraws')).slice(3)
    assert.ok(later.length >= 6, `${later.length} photos drawn after the third step`)
    for (const draw of later) assert.deepEqual([draw.args, draw.identity], [2, true], `drawn ${JSON.stringify(draw)}`)
    const probe = await stopStallProbe(app.session)
    const [gap, own] = [Math.round(probe.stall), Math.round(probe.own)]
    // The reference: one of the same photos decoded on the page's own thread, as before.
    const onPage = await app.session.run(`
      const r = await fetch('/__ipc/decode_image_bytes', { method: 'POST', body: JSON.stringify({ path: args[0] }) });
      const blob = new Blob([await r.arrayBuffer()], { type: 'image/jpeg' });
      const gap = { last: performance.now(), max: 0 };
      const timer = setInterval(() => { const t = performance.now(); gap.max = Math.max(gap.max, t - gap.last); gap.last = t }, 10);
      const bitmap = await createImageBitmap(blob);
      await new Promise((done) => setTimeout(done, 30));
      clearInterval(timer);
      bitmap.close();
      return Math.round(gap.max);`, path.join(photos(), 'photo-01.jpg'))
    const idle = await app.session.run(`
      const gap = { last: performance.now(), max: 0 };
      const timer = setInterval(() => { const t = performance.now(); gap.max = Math.max(gap.max, t - gap.last); gap.last = t }, 10);
      await new Promise((done) => setTimeout(done, 2000));
      clearInterval(timer);
      return Math.round(gap.max);`)
    console.log(`# largest page stall over 9 steps ${gap} ms, ${own} ms outside the arrival of image bytes` +
      ` (idle page ${idle} ms; one photo decoded on the page's thread ${onPage} ms); steps ${steps.join(', ')} ms`)
    // The goal (50 ms) is shown by bench/stage_bench.mjs; here only what load cannot blur:
    // the page's own work (decoding, shrinking, drawing) stalls it less than one decode on its thread.
    assert.ok(own < onPage, `the page's own work stalled it for ${own} ms, one decode on its thread ${onPage} ms`)
  } finally {
    await app.close()
  }
})

/** The stage's drawn image region of a screenshot, as a PNG file; returns its path. */
async function screenshotRegion(app, name, seen) {
  mkdirSync(artifactsDir, { recursive: true })
  const shot = path.join(artifactsDir, `stage-${name}.png`)
  writeFileSync(shot, await app.session.screenshot())
  const ratio = await app.session.execute('return devicePixelRatio || 1')
  const [sw, sh] = seen.stage
  const x = Math.round((seen.at[0] + (sw - seen.width) / 2) * ratio)
  const y = Math.round((seen.at[1] + (sh - seen.height) / 2) * ratio)
  const region = path.join(artifactsDir, `stage-${name}-region.png`)
  execFileSync('convert', [shot, '-crop', `${Math.round(seen.width * ratio)}x${Math.round(seen.height * ratio)}+${x}+${y}`, '+repage', '-colorspace', 'gray', region])
  return region
}

/** Mean absolute difference of two images of one size, 0 to 1 (compare prints it on standard error). */
function compareQuietly(a, b) {
  const run = spawnSync('compare', ['-metric', 'MAE', a, b, 'null:'], { encoding: 'utf8' })
  return Number(/\(([\d.e-]+)\)/.exec(`${run.stderr}${run.stdout}`)?.[1] ?? NaN)
}

test('a zone plate at fit matches a filtered resize of the same file, without rings', async () => {
  const folder = tempDir('pelura-zoneplate-')
  const file = writeZonePlate(path.join(folder, 'zoneplate.jpg'))
  const app = await launch({ args: [file] })
  try {
    const seen = await drawn(app, 'zoneplate.jpg')
    assertFitted(seen, [6000, 4000], 'zone plate')
    await sleep(300)
    const ours = await screenshotRegion(app, 'zoneplate', seen)
    const size = execFileSync('identify', ['-format', '%wx%h', ours], { encoding: 'utf8' })
    const filtered = path.join(folder, 'filtered.png')
    const sampled = path.join(folder, 'sampled.png')
    execFileSync('convert', [file, '-colorspace', 'gray', '-resize', `${size}!`, filtered])
    execFileSync('convert', [file, '-colorspace', 'gray', '-sample', `${size}!`, sampled])
    const oursDiff = compareQuietly(ours, filtered)
    const aliasedDiff = compareQuietly(sampled, filtered)
    console.log(`# zone plate at fit ${size}: MAE ours ${oursDiff.toFixed(4)}, unfiltered shrink ${aliasedDiff.toFixed(4)}`)
    assert.ok(oursDiff < 0.04, `mean absolute difference ${oursDiff}`)
    assert.ok(oursDiff < aliasedDiff / 3, `ours ${oursDiff} against an unfiltered shrink's ${aliasedDiff}`)
  } finally {
    await app.close()
  }
})

async function ctrlKeys(app, key, times = 1) {
  const actions = []
  for (let i = 0; i < times; i++) actions.push({ type: 'keyDown', value: key }, { type: 'keyUp', value: key })
  await app.session.actions([{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: CTRL }, ...actions, { type: 'keyUp', value: CTRL }] }])
}

/** The screenshot's crop of a page rectangle {x, y, width, height} in CSS pixels, in grey. */
async function crop(app, name, rect) {
  mkdirSync(artifactsDir, { recursive: true })
  const shot = path.join(artifactsDir, `stage-${name}.png`)
  writeFileSync(shot, await app.session.screenshot())
  const ratio = await app.session.execute('return devicePixelRatio || 1')
  const geometry = `${Math.round(rect.width * ratio)}x${Math.round(rect.height * ratio)}+${Math.round(rect.x * ratio)}+${Math.round(rect.y * ratio)}`
  const out = path.join(artifactsDir, `stage-${name}-crop.png`)
  execFileSync('convert', [shot, '-crop', geometry, '+repage', '-colorspace', 'gray', out])
  return out
}

test('an SVG at 400 % is as sharp as the web view renders it at that size', async () => {
  const folder = tempDir('pelura-svg-')
  // Stripes 3 units wide and a circle: only a drawing rendered at 400 % keeps their edges crisp there.
  const stripes = Array.from({ length: 20 }, (_, i) => `<rect x="${i * 6}" y="0" width="3" height="40" fill="#000"/>`).join('')
  writeFileSync(path.join(folder, 'drawing.svg'),
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 120 80"><rect width="120" height="80" fill="#fff"/>${stripes}<circle cx="60" cy="60" r="15" fill="#000"/></svg>`)
  const app = await launch({ args: [folder] })
  try {
    const image = () => app.session.execute(`const img = document.querySelector('[data-testid=stage-image]');
      if (!img || !img.complete || !img.naturalWidth) return null;
      const b = img.getBoundingClientRect(); return { x: b.x, y: b.y, width: b.width, height: b.height, src: img.src }`)
    // Sized from its viewBox and fitted like any image: 120 x 80 fits a larger stage at actual size.
    const first = await waitFor(image, { timeout: 20000, what: 'the SVG' })
    assert.deepEqual([first.width, first.height], [120, 80])
    // The keys go to the focused page.
    await app.session.click(await app.session.find('[data-testid=image-stage]'))
    await ctrlKeys(app, '9')
    // Fitting is idempotent: a press lost while a window manager hands the new
    // window its focus is simply made again.
    let pressed = Date.now()
    const fitted = await waitFor(async () => {
      const r = await image()
      if (r.width > 120) return r
      if (Date.now() - pressed > 1000) {
        await ctrlKeys(app, '9')
        pressed = Date.now()
      }
      return false
    }, { what: 'the fit to the window' })
    const stage = await app.session.execute(`const b = document.querySelector('[data-testid=image-stage]'); return [b.clientWidth, b.clientHeight]`)
    const zoom = Math.min(stage[0] / 120, stage[1] / 80)
    assert.ok(Math.abs(fitted.width - 120 * zoom) < 1 && Math.abs(fitted.height - 80 * zoom) < 1, JSON.stringify({ fitted, stage }))

    await ctrlKeys(app, '0')
    await ctrlKeys(app, '=', 30)
    const big = await waitFor(async () => { const r = await image(); return Math.abs(r.width - 480) < 0.5 && r }, { what: 'the SVG at 400 %' })
    await sleep(500)
    // The middle of the drawing, away from the stage's edges.
    const region = { x: big.x + 120, y: big.y + 40, width: 240, height: 240 }
    const ours = await crop(app, 'svg-400', region)
    // The web view's own rendering at that size, laid over the same place; then a 1x rendering scaled up, as before.
    const overlay = async (style) => {
      await app.session.run(`document.getElementById('ref')?.remove();
        const img = new Image(); img.id = 'ref'; img.src = args[0];
        Object.assign(img.style, { position: 'fixed', zIndex: 9999, transformOrigin: '0 0', left: args[1] + 'px', top: args[2] + 'px' }, args[3]);
        document.body.appendChild(img); await img.decode();
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));`, big.src, big.x, big.y, style)
      await sleep(300)
    }
    await overlay({ width: `${big.width}px`, height: `${big.height}px` })
    const reference = await crop(app, 'svg-400-reference', region)
    await overlay({ width: '120px', height: '80px', transform: 'scale3d(4, 4, 1)' })
    const scaled = await crop(app, 'svg-400-scaled', region)
    const oursDiff = compareQuietly(ours, reference)
    const scaledDiff = compareQuietly(scaled, reference)
    console.log(`# SVG at 400 %: MAE against the web view's rendering, ours ${oursDiff.toFixed(4)}, a scaled-up 1x rendering ${scaledDiff.toFixed(4)}`)
    assert.ok(oursDiff < 0.01, `ours differs by ${oursDiff}`)
    assert.ok(oursDiff < scaledDiff / 3, `ours ${oursDiff}, scaled ${scaledDiff}`)
  } finally {
    await app.close()
  }
})

test('a cut-off RAW file shows its preview, then its failure alone', async () => {
  const folder = tempDir('pelura-cut-raw-')
  const scratch = tempDir('pelura-cut-raw-src-')
  execFileSync('convert', ['-size', '64x48', 'xc:blue', path.join(folder, 'a.png')])
  // A card read that stopped halfway: the preview is whole, the mosaic is not.
  const made = path.join(scratch, 'b.dng')
  const mosaicAt = writeDngWithPreview(made, { width: 6000, height: 4000, preview: 'lime' })
  truncateSync(made, mosaicAt + 6000 * 4000)
  const app = await launch({ args: [folder] })
  try {
    await waitFor(() => app.session.execute("return document.querySelector('[data-testid=title-bar-title]')?.textContent === 'a.png'"),
      { timeout: 20000, what: 'a.png' })
    // The development's answer (its failure) is held back 1.5 s, so the preview shows first, as it does
    // when a large file's development takes its time; the stage's centre is sampled every frame.
    await app.session.execute(`const plain = window.fetch;
      window.fetch = async (url, init) => {
        const answer = plain(url, init);
        const args = String(url).includes('decode_image_bytes') ? JSON.parse(init?.body ?? '{}') : {};
        if (String(args.path).endsWith('b.dng') && !args.preview) await new Promise((r) => setTimeout(r, 1500));
        return answer;
      };
      window.__seen = [];
      const sample = () => {
        const canvas = document.querySelector('[data-testid=stage-canvas]');
        const title = document.querySelector('[data-testid=title-bar-title]')?.textContent;
        if (title === 'b.dng' && canvas && canvas.width) {
          const d = canvas.getContext('2d').getImageData(canvas.width >> 1, canvas.height >> 1, 1, 1).data;
          const state = d[3] === 0 ? 'empty' : d[1] > 200 && d[0] < 60 && d[2] < 60 ? 'preview' : 'other';
          if (__seen.at(-1) !== state) __seen.push(state);
        }
        requestAnimationFrame(sample);
      };
      sample()`)
    renameSync(made, path.join(folder, 'b.dng'))
    await waitFor(() => app.session.execute("return document.querySelectorAll('[data-testid=thumbnail-sidebar] button').length === 2"),
      { timeout: 10000, what: 'b.dng in the list' })
    await app.session.execute("window.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true }))")
    const failure = await waitFor(() => app.session.execute(`return document.querySelector('[data-testid=stage-error]')?.textContent ?? null`),
      { timeout: 30000, what: 'the failure' })
    assert.match(failure, /RAW/)
    await sleep(300)
    // The preview stood in while the development was on its way; nothing stays drawn under the failure.
    assert.deepEqual((await app.session.execute('return window.__seen')).slice(-2), ['preview', 'empty'])
  } finally {
    await app.close()
  }
})

test('a broken JPEG shows its load error in the middle of the stage', async () => {
  const folder = tempDir('pelura-broken-')
  writeFileSync(path.join(folder, 'broken.jpg'), Buffer.concat([Buffer.from([0xff, 0xd8, 0xff, 0xe0]), Buffer.from('cut off here')]))
  const app = await launch({ args: [folder] })
  try {
    const line = await waitFor(() => app.session.execute(`const e = document.querySelector('[data-testid=stage-error]');
      const s = document.querySelector('[data-testid=image-stage]').getBoundingClientRect();
      if (!e) return null; const b = e.getBoundingClientRect();
      return { text: e.textContent, dx: b.x + b.width / 2 - (s.x + s.width / 2), dy: b.y + b.height / 2 - (s.y + s.height / 2),
        height: b.height, spinner: !!document.querySelector('[data-testid=stage-loading]'), colour: getComputedStyle(e).color,
        muted: getComputedStyle(document.documentElement).getPropertyValue('--app-text-muted').trim() }`), { timeout: 20000, what: 'the error line' })
    assert.ok(line.text.trim().length > 0, JSON.stringify(line))
    assert.ok(Math.abs(line.dx) < 2 && Math.abs(line.dy) < 2 && line.height < 30, JSON.stringify(line))
    assert.equal(line.spinner, false)
    const shown = (await app.session.execute(`const d = document.createElement('div'); d.style.color = arguments[0]; document.body.appendChild(d);
      const c = getComputedStyle(d).color; d.remove(); return c`, line.muted))
    assert.equal(line.colour, shown)
    await crop(app, 'broken-jpeg', { x: 0, y: 0, width: 1200, height: 700 })
  } finally {
    await app.close()
  }
})

test('a path that does not exist shows the error in the empty state and lists nothing', async () => {
  const folder = tempDir('pelura-missing-')
  writeFileSync(path.join(folder, 'real.png'), Buffer.from('x'))
  for (const missing of [path.join(folder, 'typo.jpg'), path.join(folder, 'gone')]) {
    const app = await launch({ args: [missing] })
    try {
      const text = await waitFor(() => app.session.execute(`return document.querySelector('[data-testid=empty-status]')?.textContent ?? null`), { what: 'the error' })
      assert.match(text, /No such file or directory \(os error 2\)/)
      assert.equal(await app.session.execute(`return !!document.querySelector('[data-testid=image-stage]')`), false)
    } finally {
      await app.close()
    }
  }
})

test('a double press on the title bar maximises and restores; a drag still moves the window', async () => {
  const app = await launch()
  try {
    await waitFor(() => app.session.execute(`return !!document.querySelector('[data-testid=title-bar]')`), { what: 'the title bar' })
    const id = await waitFor(() => {
      try {
        return xdotool('search', '--onlyvisible', '--pid', String(app.child.pid), '--name', '^Pelura$').split('\n').filter(Boolean)[0]
      } catch {
        return null
      }
    }, { what: 'the viewer window' })
    const state = () => execFileSync('xprop', ['-id', id, '_NET_WM_STATE'], { encoding: 'utf8' })
    const maximised = () => /_NET_WM_STATE_MAXIMIZED_VERT/.test(state()) && /_NET_WM_STATE_MAXIMIZED_HORZ/.test(state())
    const geometry = () => Object.fromEntries(xdotool('getwindowgeometry', '--shell', id).split('\n').map((l) => l.split('=')).map(([k, v]) => [k, Number(v)]))
    // A point on the title text's row, right of the menus.
    const onTitle = () => {
      const g = geometry()
      return [g.X + 600, g.Y + 16]
    }
    const doublePress = async () => {
      const [x, y] = onTitle()
      xdotool('mousemove', x, y)
      await sleep(200)
      xdotool('click', '--repeat', 2, '--delay', 80, 1)
    }
    await doublePress()
    await waitFor(maximised, { what: 'maximised' })
    await sleep(500)
    await doublePress()
    await waitFor(() => !maximised(), { what: 'restored' })
    await sleep(500)

    const before = geometry()
    const [x, y] = onTitle()
    xdotool('mousemove', x, y)
    await sleep(200)
    xdotool('mousedown', 1)
    await sleep(200)
    for (let i = 1; i <= 12; i++) {
      xdotool('mousemove', x + i * 8, y + i * 5)
      await sleep(40)
    }
    await sleep(300)
    xdotool('mouseup', 1)
    const moved = await waitFor(() => {
      const g = geometry()
      return g.X > before.X + 50 && g.Y > before.Y + 30 && g
    }, { what: 'the window moved' })
    assert.equal(moved.WIDTH, before.WIDTH)
    assert.ok(!maximised())
  } finally {
    await app.close()
  }
})

// The thumbnail strip on the real program: a large folder keeps only the rows
// in view (and their thumbnails) alive, the current row stays centred, and
// thumbnails carry the images' own pixels.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { copyFileSync, rmSync } from 'node:fs'
import path from 'node:path'
import { launch, sleep, tempDir, waitFor } from './lib/app.mjs'
import { convert } from './lib/fixtures.mjs'

const COUNT = 2000

// Even files red, odd files blue.
function largeFolder() {
  const folder = tempDir('pelura-strip-')
  const scratch = tempDir('pelura-strip-src-')
  const sources = ['red', 'blue'].map((colour) => {
    const file = path.join(scratch, `${colour}.jpg`)
    convert('-size', '160x120', `xc:${colour}`, '-quality', '90', file)
    return file
  })
  for (let i = 0; i < COUNT; i++) copyFileSync(sources[i % 2], path.join(folder, `img${String(i).padStart(5, '0')}.jpg`))
  rmSync(scratch, { recursive: true, force: true })
  return folder
}

// Counts the page's live object URLs from before the folder opens.
const countObjectUrls = `
  if (!window.__liveUrls) {
    window.__liveUrls = new Set();
    const create = URL.createObjectURL.bind(URL), revoke = URL.revokeObjectURL.bind(URL);
    URL.createObjectURL = (blob) => { const url = create(blob); window.__liveUrls.add(url); return url; };
    URL.revokeObjectURL = (url) => { window.__liveUrls.delete(url); revoke(url); };
  }`

const openFolder = (app, folder) =>
  app.session.run(`${countObjectUrls}
    await fetch('/__ipc/' + encodeURIComponent('plugin:automation|emit'), { method: 'POST',
      body: JSON.stringify({ target: 'main', event: 'app-open-path', payload: { path: args[0], isDirectory: true } }) });`, folder)

const stripState = `
  const scroller = document.querySelector('[data-testid=thumbnail-scroll]');
  const rows = [...document.querySelectorAll('[data-testid=thumbnail-row]')];
  const active = document.querySelector('.thumbnail-wrapper.is-active');
  const box = scroller.getBoundingClientRect();
  const a = active && active.getBoundingClientRect();
  return {
    rows: rows.length,
    urls: window.__liveUrls.size,
    thumbs: document.querySelectorAll('[data-testid=thumbnail-row] img').length,
    scrollTop: scroller.scrollTop,
    max: scroller.scrollHeight - scroller.clientHeight,
    activeTitle: active ? active.title : null,
    offCentre: a ? (a.top + a.height / 2) - (box.top + box.height / 2) : null,
  };`

test('a folder of 2,000 images keeps about 40 rows and thumbnails alive while scrolling end to end', async (t) => {
  const folder = largeFolder()
  const app = await launch()
  try {
    await openFolder(app, folder)
    await waitFor(async () => (await app.session.execute(stripState)).thumbs >= 8, { timeout: 30000, what: 'the first thumbnails' })
    let peak = { rows: 0, urls: 0 }
    const samples = []
    for (;;) {
      const s = await app.session.execute(stripState)
      peak = { rows: Math.max(peak.rows, s.rows), urls: Math.max(peak.urls, s.urls) }
      samples.push(s)
      if (s.scrollTop >= s.max - 1) break
      // About a screen a step, with time for some thumbnails to arrive on the way.
      await app.session.execute('document.querySelector("[data-testid=thumbnail-scroll]").scrollTop += 2600')
      await sleep(samples.length % 10 === 0 ? 600 : 40)
    }
    // At the end the last rows are drawn, and thumbnails come for them.
    const end = await waitFor(async () => {
      const s = await app.session.execute(stripState)
      return s.thumbs >= 8 && s
    }, { timeout: 30000, what: 'thumbnails at the end' })
    const lastIndex = await app.session.execute('return Math.max(...[...document.querySelectorAll("[data-testid=thumbnail-row]")].map((r) => Number(r.dataset.index)))')
    assert.equal(lastIndex, COUNT - 1)
    peak = { rows: Math.max(peak.rows, end.rows), urls: Math.max(peak.urls, end.urls) }
    // Every answer in flight has come back and was either kept or released.
    await sleep(1500)
    const settled = await app.session.execute(stripState)
    t.diagnostic(`${samples.length} steps; at most ${peak.rows} rows and ${peak.urls} object URLs; settled ${settled.urls} URLs for ${settled.rows} rows`)
    assert.ok(samples.length > 40, `scrolled in ${samples.length} steps`)
    assert.ok(peak.rows <= 40, `rows in the document at most ${peak.rows}`)
    assert.ok(peak.urls <= 40, `object URLs alive at most ${peak.urls}`)
    assert.ok(settled.urls <= settled.rows, `after settling ${settled.urls} URLs for ${settled.rows} rows`)
  } finally {
    await app.close()
    rmSync(folder, { recursive: true, force: true })
  }
})

test('the current row stays centred while stepping, and thumbnails show the images’ pixels', async () => {
  const folder = largeFolder()
  const app = await launch()
  try {
    await openFolder(app, folder)
    await waitFor(async () => (await app.session.execute(stripState)).activeTitle === 'img00000.jpg', { timeout: 30000, what: 'the strip' })
    // The whole listing first: a list that grows brings the current row back into view.
    await waitFor(async () => (await app.session.execute(stripState)).max >= (COUNT - 20) * 65, { timeout: 30000, what: 'the whole listing' })
    // Choose a row in the middle by clicking it, then step on from there.
    // Scrolled again on each try: a centring of the current row still under way (its scroll is smooth) may
    // carry the list back before row 655 renders.
    const target = await waitFor(async () => {
      await app.session.execute(`document.querySelector('[data-testid=thumbnail-scroll]').scrollTop = 650 * 65`)
      return app.session.find('[data-testid=thumbnail-row][data-index="655"] button')
    }, { what: 'row 655' })
    await app.session.click(target)
    const key = (k) => app.session.execute(`window.dispatchEvent(new KeyboardEvent('keydown', { key: '${k}', bubbles: true, cancelable: true }))`)
    const centred = async (title) => waitFor(async () => {
      const s = await app.session.execute(stripState)
      return s.activeTitle === title && Math.abs(s.offCentre) <= 1 && s
    }, { timeout: 5000, what: `${title} centred` })
    await centred('img00655.jpg')
    for (let i = 656; i <= 665; i++) {
      await key('ArrowRight')
      await centred(`img${String(i).padStart(5, '0')}.jpg`)
    }
    // Quick steps: the strip follows and ends centred on the last one.
    for (let i = 0; i < 6; i++) {
      await key('ArrowLeft')
      await sleep(120)
    }
    await centred('img00659.jpg')

    // The thumbnails in view are the files' own colours, at the strip's size.
    const drawn = await waitFor(() => app.session.run(`
      const imgs = [...document.querySelectorAll('[data-testid=thumbnail-row] img')].filter((img) => img.complete && img.naturalWidth);
      if (imgs.length < 8) return null;
      return imgs.map((img) => {
        const row = img.closest('[data-testid=thumbnail-row]');
        const c = document.createElement('canvas');
        c.width = img.naturalWidth; c.height = img.naturalHeight;
        const ctx = c.getContext('2d');
        ctx.drawImage(img, 0, 0);
        return { index: Number(row.dataset.index), size: [img.naturalWidth, img.naturalHeight],
          rgb: Array.from(ctx.getImageData(c.width >> 1, c.height >> 1, 1, 1).data.slice(0, 3)) };
      });`), { timeout: 20000, what: 'drawn thumbnails' })
    const ratio = await app.session.execute('return window.devicePixelRatio')
    for (const t of drawn) {
      const red = t.rgb[0] > 200 && t.rgb[2] < 60
      const blue = t.rgb[2] > 200 && t.rgb[0] < 60
      assert.ok(t.index % 2 === 0 ? red : blue, `row ${t.index} shows ${t.rgb}`)
      assert.deepEqual(t.size, [Math.ceil(60 * ratio), Math.round(Math.ceil(60 * ratio) * 0.75)])
    }
  } finally {
    await app.close()
    rmSync(folder, { recursive: true, force: true })
  }
})

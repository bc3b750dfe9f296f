// Opening a file shows it from its own bytes, whatever its folder's listing
// does behind it.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { chmodSync, mkdirSync } from 'node:fs'
import path from 'node:path'
import { launch, tempDir, waitFor } from './lib/app.mjs'
import { writeHalves } from './lib/fixtures.mjs'

// Root reads any folder; without these two capabilities it meets the mode bits as anyone else.
const unprivileged =
  process.getuid() === 0
    ? ['setpriv', '--inh-caps=-dac_override,-dac_read_search', '--bounding-set=-dac_override,-dac_read_search', '--']
    : []

// The title, the status line, the spinner, and the canvas's colours a
// quarter of the way in from the drawn image's left and right edges.
const sampleStage = `
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const text = (id) => document.querySelector('[data-testid=' + id + ']')?.textContent?.trim() ?? '';
  const canvas = document.querySelector('[data-testid=stage-canvas]');
  const out = { title: text('title-bar-title'), status: text('stage-status'), spinner: !!document.querySelector('[data-testid=stage-loading]'), drawn: false };
  if (!canvas || !canvas.width) return out;
  const ctx = canvas.getContext('2d');
  const row = ctx.getImageData(0, Math.floor(canvas.height / 2), canvas.width, 1).data;
  let first = -1, last = -1;
  for (let x = 0; x < canvas.width; x++) if (row[x * 4 + 3] === 255) { if (first < 0) first = x; last = x; }
  if (first < 0) return out;
  const px = (x) => Array.from(row.slice(x * 4, x * 4 + 3));
  const quarter = Math.floor((last - first) / 4);
  return { ...out, drawn: true, left: px(first + quarter), right: px(last - quarter) };`

test('a file in a folder whose recursive listing fails is drawn, with the error as the status line', async () => {
  const root = tempDir()
  chmodSync(root, 0o755)
  const photo = path.join(root, 'photo.jpg')
  writeHalves(photo, { width: 64, height: 32, left: 'red', right: 'blue', format: 'JPEG' })
  writeHalves(path.join(root, 'other.jpg'), { format: 'JPEG' })
  const locked = path.join(root, 'locked')
  mkdirSync(path.join(locked, 'deeper'), { recursive: true })
  writeHalves(path.join(locked, 'deeper', 'hidden.jpg'), { format: 'JPEG' })
  chmodSync(locked, 0)
  const app = await launch({ args: [photo], wrapper: unprivileged })
  try {
    // The listing the page asks for (recursive by default) fails as a whole.
    await assert.rejects(app.invoke('list_image_files', { directory: root, recursive: true }), /Permission denied \(os error 13\)/)
    let last
    const seen = await waitFor(
      async () => {
        last = await app.session.run(sampleStage)
        return last.drawn && last.status && !last.spinner && last
      },
      { timeout: 20000, what: 'the photo drawn with a status line' },
    ).catch((e) => assert.fail(`${e.message}; last seen ${JSON.stringify(last)}`))
    assert.equal(seen.title, 'photo.jpg')
    assert.equal(seen.status, 'Failed to load images: Permission denied (os error 13)')
    assert.ok(seen.left[0] > 180 && seen.left[2] < 90, `left half red: ${seen.left}`)
    assert.ok(seen.right[2] > 180 && seen.right[0] < 90, `right half blue: ${seen.right}`)
    // The photo stays shown alone.
    await new Promise((r) => setTimeout(r, 500))
    const later = await app.session.run(sampleStage)
    assert.equal(later.title, 'photo.jpg')
    assert.ok(later.drawn)
  } finally {
    await app.close()
    chmodSync(locked, 0o755)
  }
})

// Files as editors and cameras really write them, opened as part of a folder:
// nothing read from them may take the viewer down or reach the page broken.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { writeFileSync } from 'node:fs'
import path from 'node:path'
import { launch, tempDir, waitFor } from './lib/app.mjs'
import { convert, iccProfile } from './lib/fixtures.mjs'

// The stage's title and the colour in the middle of its canvas.
const stageCentre = `
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const title = document.querySelector('[data-testid=title-bar-title]')?.textContent ?? '';
  const canvas = document.querySelector('[data-testid=stage-canvas]');
  if (!canvas || !canvas.width) return { title, rgba: null };
  const d = canvas.getContext('2d').getImageData(Math.floor(canvas.width / 2), Math.floor(canvas.height / 2), 1, 1).data;
  return { title, rgba: Array.from(d) };`

test('a photo whose ICC profile name is not UTF-8 opens in its folder and the viewer keeps answering', async () => {
  const folder = tempDir('pelura-icc-')
  const icc = path.join(folder, 'mac.icc')
  writeFileSync(icc, iccProfile('Profil RVB lin\x8Eaire'))
  const photo = path.join(folder, 'a-mac-profile.jpg')
  convert('-size', '64x32', 'xc:red', '-profile', icc, photo)
  convert('-size', '64x32', 'xc:blue', path.join(folder, 'b-plain.jpg'))

  const app = await launch({ args: [folder] })
  try {
    // The folder's sorter reads every file's metadata as it opens.
    let last
    await waitFor(async () => {
      last = await app.session.run(stageCentre)
      return last.title === 'a-mac-profile.jpg' && last.rgba && last.rgba[0] > 200 && last.rgba[2] < 60
    }, { timeout: 15000, what: `the photo on the stage (last ${JSON.stringify(last)})` })

    const meta = await app.invoke('read_file_metadata', { path: photo })
    // Read as Latin-1, the reading that also suits the IPTC captions of older editors.
    assert.equal(meta.colorProfile, 'Profil RVB lin\u008Eaire')
    assert.deepEqual(await app.invoke('app_metadata', {}), { name: 'Pelura', version: '1.3.12' })
  } finally {
    await app.close()
  }
})

// The viewer as users start it, with no web driver attached: what reaches the
// X screen is read back off the display.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync, spawn } from 'node:child_process'
import path from 'node:path'
import { binary, privateRuntimeDir, tempDir, waitFor } from './lib/app.mjs'
import { readdirSync, readFileSync, writeFileSync } from 'node:fs'
import { exifOrientation, writeHalves } from './lib/fixtures.mjs'
import { decodePng, pixelAt } from './lib/png.mjs'

const near = (rgb, want) => rgb.every((v, i) => Math.abs(v - want[i]) <= 40)

// A grab that stalls (import can hang on a window going away, holding the
// X server) is ended and tried again, not waited on for ever.
const grabLimits = { timeout: 10000, killSignal: 'SIGKILL' }

function grabWindow(pid) {
  const ids = execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid), '--name', '^Pelura$'], {
    encoding: 'utf8',
    ...grabLimits,
  })
  const id = ids.split('\n').filter(Boolean)[0]
  if (!id) return null
  return decodePng(execFileSync('import', ['-window', id, 'PNG24:-'], { maxBuffer: 64 << 20, ...grabLimits }))
}

/**
 * A JPEG as a phone held upright writes it: stored on its side, blue above
 * red, with EXIF orientation 6 (turn a quarter clockwise), so that it shows
 * red on the left and blue on the right.
 */
function writeUprightPhoneJpeg(file) {
  execFileSync('convert', ['-size', '3200x2400', 'xc:blue', '-size', '3200x2400', 'xc:red', '-append', `JPEG:${file}`])
  const plain = readFileSync(file)
  const exif = Buffer.concat([Buffer.from('Exif\0\0', 'latin1'), exifOrientation(6)])
  const app1 = Buffer.alloc(4)
  app1.writeUInt16BE(0xffe1, 0)
  app1.writeUInt16BE(exif.length + 2, 2)
  writeFileSync(file, Buffer.concat([plain.subarray(0, 2), app1, exif, plain.subarray(2)]))
}

// Opens the file as a user would, without automation, until the window shows what `shows` looks for.
async function expectOnScreen(photo, shows, what) {
  const env = { ...process.env, XDG_RUNTIME_DIR: privateRuntimeDir(), XDG_DATA_HOME: tempDir('pelura-data-') }
  delete env.PELURA_AUTOMATION
  const child = spawn(binary, [photo], { env, stdio: 'ignore' })
  try {
    await waitFor(
      () => {
        const shot = grabWindow(child.pid)
        return shot ? shows(shot) : false
      },
      { timeout: 20000, interval: 200, what },
    )
  } finally {
    child.kill('SIGTERM')
  }
}

// Larger than the screen: the host hands over a reduced copy, made while the page boots.
for (const [name, format, write] of [
  ['wide.jpg', 'JPEG'],
  ['upright.jpg', 'JPEG turned by its EXIF orientation', writeUprightPhoneJpeg],
  ['wide.psd', 'PSD'],
  ['wide.tif', 'TIFF'],
]) {
  test(`a ${format} larger than the screen is painted on it, left half and right half in place`, async () => {
    const dir = tempDir()
    const photo = path.join(dir, name)
    if (write) write(photo)
    else writeHalves(photo, { width: 4800, height: 3200, left: 'red', right: 'blue', format })
    await expectOnScreen(
      photo,
      (shot) => {
        const y = Math.floor(shot.height / 2)
        const left = pixelAt(shot, Math.floor(shot.width * 0.35), y)
        const right = pixelAt(shot, Math.floor(shot.width * 0.65), y)
        return near(left, [255, 0, 0]) && near(right, [0, 0, 255])
      },
      'the photo on the screen',
    )
  })
}

// Smaller than the screen: the host hands over the decoded pixels, which must
// keep the file's own colours.
for (const [name, format, coder] of [
  ['palette.png', 'palette PNG as ImageMagick writes it', 'PNG8'],
  ['rgb.png', 'RGB PNG', 'PNG24'],
  ['small.jpg', 'JPEG', 'JPEG'],
]) {
  test(`a ${format} the screen shows whole is painted in its own colours`, async () => {
    const dir = tempDir()
    const photo = path.join(dir, name)
    execFileSync('convert', ['-size', '400x600', 'xc:rgb(200,120,40)', 'xc:rgb(30,160,220)', '+append', `${coder}:${photo}`])
    const exact = (rgb, want) => rgb.every((v, i) => Math.abs(v - want[i]) <= 3)
    await expectOnScreen(
      photo,
      (shot) => {
        const y = Math.floor(shot.height / 2)
        const centre = Math.floor(shot.width / 2)
        return exact(pixelAt(shot, centre - 100, y), [200, 120, 40]) && exact(pixelAt(shot, centre + 100, y), [30, 160, 220])
      },
      'the picture in its own colours',
    )
  })
}

// The viewer's web processes: its children that run the engine's page.
function webProcesses(pid) {
  const out = []
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue
    try {
      const status = readFileSync(`/proc/${entry}/status`, 'utf8')
      if (/^Name:\s*WebKitWebProces/m.test(status) && new RegExp(`^PPid:\\s*${pid}$`, 'm').test(status)) out.push(Number(entry))
    } catch {}
  }
  return out
}

test('a page whose web process crashes is loaded again and shows the photo again', async () => {
  const photo = path.join(tempDir(), 'halves.png')
  writeHalves(photo, { width: 800, height: 600, left: 'red', right: 'blue' })
  const env = { ...process.env, XDG_RUNTIME_DIR: privateRuntimeDir(), XDG_DATA_HOME: tempDir('pelura-data-') }
  delete env.PELURA_AUTOMATION
  const child = spawn(binary, [photo], { env, stdio: ['ignore', 'ignore', 'pipe'] })
  let stderr = ''
  child.stderr.on('data', (d) => (stderr += d))
  const halves = (shot) => {
    const y = Math.floor(shot.height / 2)
    const centre = Math.floor(shot.width / 2)
    return near(pixelAt(shot, centre - 150, y), [255, 0, 0]) && near(pixelAt(shot, centre + 150, y), [0, 0, 255])
  }
  try {
    const onScreen = (what) =>
      waitFor(() => {
        const shot = grabWindow(child.pid)
        return shot ? halves(shot) : false
      }, { timeout: 20000, interval: 200, what })
    await onScreen('the photo on the screen')
    const [first] = webProcesses(child.pid)
    process.kill(first, 'SIGKILL')
    await waitFor(() => !webProcesses(child.pid).includes(first), { what: 'the crashed page to end' })
    const [second] = await waitFor(() => webProcesses(child.pid).length > 0 && webProcesses(child.pid), { what: 'a new web process' })
    assert.notEqual(second, first)
    await onScreen('the photo on the screen again')
    assert.match(stderr, /the page of window main crashed; loading it again/)
  } finally {
    child.kill('SIGTERM')
  }
})

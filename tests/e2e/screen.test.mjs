// The viewer as users start it, with no web driver attached: what reaches the
// X screen is read back off the display.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync, spawn } from 'node:child_process'
import path from 'node:path'
import { binary, privateRuntimeDir, tempDir, waitFor } from './lib/app.mjs'
import { writeHalves } from './lib/fixtures.mjs'
import { decodePng, pixelAt } from './lib/png.mjs'

const near = (rgb, want) => rgb.every((v, i) => Math.abs(v - want[i]) <= 40)

function grabWindow(pid) {
  const ids = execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid), '--name', '^Pelura$'], {
    encoding: 'utf8',
  })
  const id = ids.split('\n').filter(Boolean)[0]
  if (!id) return null
  return decodePng(execFileSync('import', ['-window', id, 'PNG24:-'], { maxBuffer: 64 << 20 }))
}

// Larger than the screen: the host hands over a reduced copy, made while the page boots.
for (const [name, format] of [
  ['wide.jpg', 'JPEG'],
  ['wide.psd', 'PSD'],
  ['wide.tif', 'TIFF'],
]) {
  test(`a ${format} larger than the screen is painted on it, left half and right half in place`, async () => {
    const dir = tempDir()
    const photo = path.join(dir, name)
    writeHalves(photo, { width: 4800, height: 3200, left: 'red', right: 'blue', format })
    const env = { ...process.env, XDG_RUNTIME_DIR: privateRuntimeDir(), XDG_DATA_HOME: tempDir('pelura-data-') }
    delete env.PELURA_AUTOMATION
    const child = spawn(binary, [photo], { env, stdio: 'ignore' })
    try {
      await waitFor(
        () => {
          const shot = grabWindow(child.pid)
          if (!shot) return false
          const y = Math.floor(shot.height / 2)
          const left = pixelAt(shot, Math.floor(shot.width * 0.35), y)
          const right = pixelAt(shot, Math.floor(shot.width * 0.65), y)
          return near(left, [255, 0, 0]) && near(right, [0, 0, 255])
        },
        { timeout: 20000, interval: 200, what: 'the photo on the screen' },
      )
    } finally {
      child.kill('SIGTERM')
    }
  })
}

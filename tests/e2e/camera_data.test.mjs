// read_file_metadata on files as cameras, phones and editors write them.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { writeFileSync } from 'node:fs'
import path from 'node:path'
import { launch, tempDir } from './lib/app.mjs'

const exiftool = (file, ...tags) => execFileSync('exiftool', ['-q', '-overwrite_original', ...tags, file])
const convert = (...args) => execFileSync('convert', args)

test('camera data of PNG, TIFF, JPEG and RAW files reaches the record', async () => {
  const root = tempDir('pelura-camera-data-')
  const png = path.join(root, 'edited.png')
  convert('-size', '20x10', 'xc:lime', png)
  exiftool(png, '-Make=Canon', '-Model=Canon EOS R5', '-FNumber=4', '-ISO=800')
  const tif = path.join(root, 'scan.tif')
  convert('-size', '12x12', 'xc:gray', tif)
  exiftool(tif, '-Make=NIKON CORPORATION   ', '-Model=NIKON D70')
  const slow = path.join(root, 'apex.jpg')
  convert('-size', '8x8', 'xc:red', slow)
  // Only the APEX value: exiftool turns 1/724 s into ShutterSpeedValue 9.5.
  exiftool(slow, '-ShutterSpeedValue=1/724', '-Make=JVC        ', '-IPTC:Caption-Abstract=Quay')
  const raw = path.join(root, 'frame.raw')
  writeFileSync(raw, Buffer.alloc(786432))

  const app = await launch()
  try {
    const p = await app.invoke('read_file_metadata', { path: png })
    assert.deepEqual([p.imageWidth, p.deviceManufacturer, p.deviceModel, p.aperture, p.isoSpeed], [20, 'Canon', 'Canon EOS R5', 'f/4', '800'])
    const t = await app.invoke('read_file_metadata', { path: tif })
    assert.deepEqual([t.deviceManufacturer, t.deviceModel], ['NIKON CORPORATION', 'NIKON D70'])
    const s = await app.invoke('read_file_metadata', { path: slow })
    assert.deepEqual([s.exposureTime, s.deviceManufacturer, s.iptcDescription], ['1/724', 'JVC', 'Quay'])
    const r = await app.invoke('read_file_metadata', { path: raw })
    assert.deepEqual([r.size, r.imageWidth, r.imageHeight, r.deviceManufacturer, r.deviceModel], [786432, 1024, 768, 'AVT', 'F-080C'])
  } finally {
    await app.close()
  }
})

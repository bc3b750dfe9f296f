// read_file_metadata through the real bridge: the record's shape, the RAW
// fall-back line and the error texts.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { statSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { launch, tempDir } from './lib/app.mjs'

const KEYS = ['size', 'modified', 'created', 'colorSpace', 'colorProfile', 'imageWidth', 'imageHeight',
  'deviceManufacturer', 'deviceModel', 'lensModel', 'capturedAt', 'focalLength', 'isoSpeed', 'flash', 'aperture',
  'meteringMode', 'whiteBalance', 'exposureMode', 'exposureBias', 'exposureTime', 'exposureProgram', 'longitude',
  'latitude', 'iptcDescription']

test('read_file_metadata answers the 24-key record, falls back for unreadable RAW files and reports errors', async () => {
  const root = tempDir()
  const jpg = path.join(root, 'photo [1].jpg')
  const ai = path.join(root, 'art.ai')
  const fakeRaw = path.join(root, 'fake.nef')
  execFileSync('convert', ['-size', '9x4', 'xc:red', jpg])
  writeFileSync(ai, 'never opened')
  writeFileSync(fakeRaw, 'not a camera file')
  writeFileSync(path.join(root, 'README'), 'no extension')
  const app = await launch()
  try {
    // The answer's own text: the WebDriver transport does not keep key order.
    const body = await app.session.run(`
      const r = await fetch('/__ipc/read_file_metadata', { method: 'POST', body: JSON.stringify({ path: args[0] }) });
      return await r.text();`, jpg)
    assert.deepEqual(Object.keys(JSON.parse(body)), KEYS)
    assert.doesNotMatch(body, /\s/)
    const record = await app.invoke('read_file_metadata', { path: jpg })
    assert.equal(record.size, statSync(jpg).size)
    assert.equal(record.modified, Math.floor(statSync(jpg).mtimeMs))
    assert.equal(record.imageWidth, 9)
    assert.equal(record.imageHeight, 4)
    assert.equal(record.deviceModel, null)

    const art = await app.invoke('read_file_metadata', { path: ai })
    assert.equal(Object.keys(art).length, KEYS.length)
    assert.equal(art.size, 12)
    for (const key of KEYS.slice(3)) assert.equal(art[key], null, key)

    await assert.rejects(app.invoke('read_file_metadata', { path: fakeRaw }), /读取图像信息失败: /)
    assert.match(app.output().stdout, /读取 RAW 失败，fallback 到 ImageMagick: .+\n/)
    await assert.rejects(app.invoke('read_file_metadata', { path: path.join(root, 'README') }), /无法识别文件扩展名/)
    await assert.rejects(app.invoke('read_file_metadata', { path: path.join(root, 'gone.png') }),
      /No such file or directory \(os error 2\)/)
  } finally {
    await app.close()
  }
})

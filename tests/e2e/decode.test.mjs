// Display decoding and the size probe through the real bridge and web view.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { readFileSync } from 'node:fs'
import path from 'node:path'
import { launch, tempDir } from './lib/app.mjs'

const convert = (...args) => execFileSync('convert', args)

test('decode_image_bytes answers bytes the web view draws at the right size, and error texts', async () => {
  const root = tempDir()
  const png = path.join(root, 'a.png')
  const psd = path.join(root, 'layers [1].psd')
  const gif = path.join(root, 'anim.gif')
  convert('-size', '7x5', 'xc:red', png)
  convert('-size', '40x30', 'xc:red', '(', '-size', '12x8', 'xc:blue', ')', psd)
  convert('-size', '20x10', 'xc:red', '(', '-size', '30x40', 'xc:blue', ')', gif)
  const app = await launch()
  try {
    const drawn = await app.session.run(`
      const [png, psd] = args;
      const decode = async (p) => {
        const r = await fetch('/__ipc/decode_image_bytes', { method: 'POST', body: JSON.stringify({ path: p }) });
        return new Uint8Array(await r.arrayBuffer());
      };
      const out = [];
      for (const p of [png, psd]) {
        const bytes = await decode(p);
        const bitmap = await createImageBitmap(new Blob([bytes]));
        out.push([Array.from(bytes.slice(0, 2)), bitmap.width, bitmap.height, bytes.length]);
      }
      return out;`, png, psd)
    assert.deepEqual(drawn[0].slice(0, 3), [[0x89, 0x50], 7, 5])
    assert.equal(drawn[0][3], readFileSync(png).length)
    assert.deepEqual(drawn[1].slice(0, 3), [[0xff, 0xd8], 40, 30])

    assert.deepEqual(await app.invoke('get_image_size', { path: gif }), { width: 20, height: 10 })
    await assert.rejects(app.invoke('get_image_size', { path: path.join(root, 'none.webp') }), /无法获取图片尺寸/)
    await assert.rejects(app.invoke('decode_image_bytes', { path: path.join(root, 'README') }), /无法识别文件扩展名/)
    await assert.rejects(app.invoke('decode_image_bytes', { path: path.join(root, 'a.txt') }), /不支持的文件格式/)
  } finally {
    await app.close()
  }
})

// Thumbnails through the real bridge: bytes the web view draws within the
// bound, stored on disk under the data folder, counted and cleared.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync, spawn } from 'node:child_process'
import { existsSync, readdirSync, readFileSync, rmdirSync, statSync } from 'node:fs'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { launch, tempDir, waitFor } from './lib/app.mjs'

const helpers = path.join(path.dirname(fileURLToPath(import.meta.url)), 'helpers')

function startFileManager(shown) {
  const child = spawn('/usr/bin/python3', [path.join(helpers, 'file_manager.py'), shown], {
    stdio: ['ignore', 'pipe', 'inherit'],
  })
  return new Promise((resolve, reject) => {
    let out = ''
    child.stdout.on('data', (d) => {
      out += d
      if (out.includes('ready')) resolve(child)
    })
    child.on('exit', (code) => reject(new Error(`file_manager.py exited with ${code}`)))
  })
}

test('decode_thumbnail_cached answers a bounded JPEG that is kept on disk until cleared', async () => {
  const root = tempDir()
  const png = path.join(root, 'wide.png')
  execFileSync('convert', ['-size', '400x200', 'xc:red', png])
  const app = await launch()
  try {
    const drawn = await app.session.run(`
      const [p] = args;
      const r = await fetch('/__ipc/decode_thumbnail_cached', { method: 'POST', body: JSON.stringify({ path: p, maxSize: 100 }) });
      const bytes = new Uint8Array(await r.arrayBuffer());
      const bitmap = await createImageBitmap(new Blob([bytes]));
      return [Array.from(bytes.slice(0, 2)), bitmap.width, bitmap.height, bytes.length];`, png)
    assert.deepEqual(drawn.slice(0, 3), [[0xff, 0xd8], 100, 50])

    const stats = await app.invoke('get_thumbnail_cache_stats', {})
    assert.equal(stats.count, 1)
    assert.equal(stats.bytes, drawn[3])
    assert.ok(stats.path.startsWith(app.dataHome) && stats.path.endsWith('/thumbnails'), stats.path)
    assert.deepEqual(readdirSync(stats.path).map((n) => path.extname(n)), ['.jpg'])

    assert.deepEqual(await app.invoke('clear_thumbnail_cache', {}), { bytes: 0, count: 0, path: stats.path })
    assert.deepEqual(readdirSync(stats.path), [])
    await assert.rejects(app.invoke('decode_thumbnail_cached', { path: path.join(root, 'gone.png'), maxSize: 60 }),
      /No such file or directory \(os error 2\)/)
  } finally {
    await app.close()
  }
})

test('reveal_in_thumbnail_cache creates the missing cache folder, shows it, and acts on nothing else', async () => {
  const root = tempDir()
  const shown = path.join(root, 'shown.txt')
  const elsewhere = path.join(root, 'cache', 'thumbnails')
  const app = await launch()
  const fileManager = await startFileManager(shown)
  try {
    const { path: target } = await app.invoke('get_thumbnail_cache_stats', {})
    rmdirSync(target)
    await assert.rejects(app.invoke('reveal_in_thumbnail_cache', { path: elsewhere }), /操作失败: 该路径不是缩略图缓存目录/)
    assert.ok(!existsSync(path.join(root, 'cache')))
    assert.equal(await app.invoke('reveal_in_thumbnail_cache', { path: target }), null)
    assert.ok(statSync(target).isDirectory())
    await waitFor(() => existsSync(shown) && readFileSync(shown, 'utf8') === `file://${target}\n`, { what: 'ShowItems' })
  } finally {
    fileManager.kill()
    await app.close()
  }
})

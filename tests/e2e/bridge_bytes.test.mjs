// Byte answers as the page's transport asks for them: large ones arrive as
// shared memory beside the answer, small ones and errors as before.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { launch } from './lib/app.mjs'

// Asks as the page's transport does; answers what arrived and whether every
// byte is the automation pattern (i * 7 mod 256).
const askShared = `
  const [cmd, body] = args;
  const r = await fetch('/__ipc/' + encodeURIComponent(cmd), {
    method: 'POST', headers: { 'X-Pelura-Shared': '1' }, body: JSON.stringify(body) });
  const type = r.headers.get('Content-Type') || '';
  if (!r.ok) return { status: r.status, type, text: await r.text() };
  const buffer = type.startsWith('application/x-pelura-shared')
    ? await window.__PELURA__.sharedBytes(await r.text()) : await r.arrayBuffer();
  const bytes = new Uint8Array(buffer);
  let wrong = -1;
  for (let i = 0; i < bytes.length; i++) if (bytes[i] !== ((i * 7) & 255)) { wrong = i; break; }
  return { status: r.status, type, length: bytes.length, wrong };`

test('large byte answers reach the page whole through shared memory; small ones and errors as before', async () => {
  const app = await launch()
  try {
    const s = app.session
    assert.equal(await s.execute('return typeof window.__PELURA__.sharedBytes'), 'function')
    for (const [size, type] of [
      [64 << 20, 'application/x-pelura-shared'],
      [(64 << 10) + 1, 'application/x-pelura-shared'],
      [1000, 'application/octet-stream'],
    ]) {
      const got = await s.run(askShared, 'plugin:automation|bytes', { size })
      assert.deepEqual(got, { status: 200, type, length: size, wrong: -1 }, `${size} bytes`)
    }
    // Several at once each get their own bytes.
    const sizes = [70000, 300000, 5 << 20, 90000]
    const many = await s.run(`${askShared.replace('const [cmd, body] = args;', 'const one = async (cmd, body) => {')} };
      return Promise.all(args[2].map((size) => one('plugin:automation|bytes', { size })));`, null, null, sizes)
    assert.deepEqual(many.map((g) => [g.length, g.wrong]), sizes.map((n) => [n, -1]))
    const failed = await s.run(askShared, 'decode_image_bytes', { path: '/nonexistent/a.png' })
    assert.equal(failed.status, 500)
    assert.match(failed.text, /os error 2/)
  } finally {
    await app.close()
  }
})

// Settings and recent items as every window sees them, on disk and across restarts.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { launch, tempDir, waitFor } from './lib/app.mjs'
import { dataFolder, invokeText, recordEvents, seenAfterQuiet, seenIn, waitForBoot, waitForLabels, waitForSeen } from './lib/pages.mjs'

const settingsFile = (dataHome) => path.join(dataFolder(dataHome), 'settings.json')
const recentFile = (dataHome) => path.join(dataFolder(dataHome), 'recent_items.json')

// A stored language keeps the booting pages from writing back a resolved one.
function seedSettings(dataHome, record) {
  mkdirSync(dataFolder(dataHome), { recursive: true })
  writeFileSync(settingsFile(dataHome), JSON.stringify(record, null, 2))
}

const seed = { recursiveSubdirectories: true, theme: 'light', language: 'en', autoplayIntervalMs: 2000, wheelZoomStep: 0.1 }

async function openViewerAndSettings(app) {
  await app.invoke('open_main_window', {})
  await app.invoke('open_settings_window')
  const labels = await waitForLabels(app, 3)
  await recordEvents(app, labels)
  return { labels, viewer: labels.find((l) => l.startsWith('main-')) }
}

test('settings saved from one window reach every window compact, read back anywhere and survive a restart', async () => {
  const dataHome = tempDir('pelura-data-')
  seedSettings(dataHome, seed)
  const saved = { recursiveSubdirectories: false, theme: 'dark', language: 'fr', autoplayIntervalMs: 3500, wheelZoomStep: 0.05 }
  const compact = '{"recursiveSubdirectories":false,"theme":"dark","language":"fr","autoplayIntervalMs":3500,"wheelZoomStep":0.05}'
  const onDisk = [
    '{',
    '  "recursiveSubdirectories": false,',
    '  "theme": "dark",',
    '  "language": "fr",',
    '  "autoplayIntervalMs": 3500,',
    '  "wheelZoomStep": 0.05',
    '}',
  ].join('\n')
  // Keys out of order, an alias and an unknown key: the host answers and sends its own form.
  const argument = { wheelZoomStep: 0.05, theme: 'dark', extra: [1, { a: 2 }], autoplay_interval_ms: 3500, language: 'fr', recursiveSubdirectories: false }

  let app = await launch({ dataHome })
  try {
    const { labels, viewer } = await openViewerAndSettings(app)
    await app.switchToLabel(viewer)
    assert.equal(await app.invoke('update_settings', { settings: argument }), null)
    assert.equal(await app.invoke('emit_settings_changed', { settings: argument }), null)

    for (const label of labels) {
      await waitForSeen(app, label, 'settings-changed')
      // Exactly one: a page that applies an announcement does not save and announce it again.
      assert.deepEqual(await seenAfterQuiet(app, label, 'settings-changed', label === labels[0] ? 1500 : 0), [
        ['settings-changed', '', compact],
      ], label)
      assert.equal(await app.session.execute('return document.documentElement.dataset.theme'), 'dark', label)
    }

    await app.switchToLabel('settings')
    assert.equal(await invokeText(app, 'get_settings'), compact)
    assert.equal(readFileSync(settingsFile(dataHome), 'utf8'), onDisk)

    // An announcement alone changes the pages, never the file.
    await app.invoke('emit_settings_changed', { settings: { ...saved, theme: 'light' } })
    await waitForSeen(app, 'main', 'settings-changed', 2)
    await seenAfterQuiet(app, 'main', 'settings-changed')
    assert.equal(readFileSync(settingsFile(dataHome), 'utf8'), onDisk)
    assert.deepEqual(await app.invoke('get_settings'), saved)
  } finally {
    await app.close()
  }

  app = await launch({ dataHome })
  try {
    await waitForBoot(app)
    assert.deepEqual(await app.invoke('get_settings'), saved)
    assert.equal(await app.session.execute('return document.documentElement.dataset.theme'), 'dark')
    assert.equal(readFileSync(settingsFile(dataHome), 'utf8'), onDisk)
  } finally {
    await app.close()
  }
})

test('a settings argument the reader rejects answers the exact text, writes nothing and sends nothing', async () => {
  const dataHome = tempDir('pelura-data-')
  seedSettings(dataHome, seed)
  const before = readFileSync(settingsFile(dataHome), 'utf8')
  const { language, ...withoutLanguage } = seed
  const cases = [
    ['update_settings', { settings: withoutLanguage }, 'missing field `language`'],
    ['emit_settings_changed', { settings: withoutLanguage }, 'missing field `language`'],
    ['update_settings', { settings: { ...seed, autoplay_interval_ms: 5 } }, 'duplicate field `autoplayIntervalMs`'],
    ['emit_settings_changed', {}, 'command emit_settings_changed missing required key settings'],
    ['update_settings', { settings: [true, 'dark', 'en', 2000] }, 'invalid length 4, expected struct AppSettings with 5 elements'],
  ]
  const app = await launch({ dataHome })
  try {
    await app.invoke('open_main_window', {})
    const labels = await waitForLabels(app, 2)
    await recordEvents(app, labels)
    const other = labels.find((l) => l !== 'main')
    await app.switchToLabel('main')
    for (const [cmd, args, detail] of cases) {
      await assert.rejects(app.invoke(cmd, args), (e) => {
        assert.equal(e.message, `invalid args \`settings\` for command \`${cmd}\`: ${detail}`)
        return true
      })
    }
    assert.deepEqual(await seenAfterQuiet(app, other, 'settings-changed'), [])
    assert.deepEqual(await seenIn(app, 'main', 'settings-changed'), [])
    assert.equal(readFileSync(settingsFile(dataHome), 'utf8'), before)
  } finally {
    await app.close()
  }
})

test('recent items added, removed and cleared in one window reach the other and survive a restart', async () => {
  const dataHome = tempDir('pelura-data-')
  seedSettings(dataHome, seed)
  const root = tempDir()
  const folder = path.join(root, 'album é & 1')
  const file = path.join(root, 'x.png')
  mkdirSync(folder)
  writeFileSync(file, 'x')
  const changed = ['recent-items-changed', '', 'null']

  let app = await launch({ dataHome })
  let list
  try {
    await app.invoke('open_main_window', {})
    const labels = await waitForLabels(app, 2)
    await recordEvents(app, labels)
    const other = labels.find((l) => l !== 'main')
    await app.switchToLabel('main')
    const start = Math.floor(Date.now() / 1000)
    // The trailing separator is dropped; an extra key is ignored.
    assert.equal(await app.invoke('add_recent_item', { path: folder + '//', isDirectory: true }), null)
    assert.equal(await app.invoke('add_recent_item', { path: file, isDirectory: false, extra: 1 }), null)
    const end = Math.floor(Date.now() / 1000)

    assert.deepEqual(await waitForSeen(app, other, 'recent-items-changed', 2), [changed, changed])
    const text = await invokeText(app, 'get_recent_items')
    assert.match(text, /^\[\{"path":.*,"isDirectory":.*,"timestamp":\d+\},\{"path":/)
    list = JSON.parse(text)
    assert.deepEqual(
      list.map(({ path: p, isDirectory }) => [p, isDirectory]),
      [[file, false], [folder, true]],
    )
    for (const item of list) {
      assert.deepEqual(Object.keys(item), ['path', 'isDirectory', 'timestamp'])
      assert.ok(item.timestamp >= start && item.timestamp <= end, `timestamp ${item.timestamp}`)
    }
    // The other window's empty page lists them, newest first.
    await app.switchToLabel(other)
    await pageShowsRecent(app, [file, folder])
  } finally {
    await app.close()
  }
  assert.equal(readFileSync(recentFile(dataHome), 'utf8'), JSON.stringify(list, null, 2))

  app = await launch({ dataHome })
  try {
    await waitForBoot(app)
    assert.deepEqual(await app.invoke('get_recent_items'), list)
    await pageShowsRecent(app, [file, folder])

    await app.invoke('open_main_window', {})
    const labels = await waitForLabels(app, 2)
    await recordEvents(app, labels)
    const other = labels.find((l) => l !== 'main')
    await app.switchToLabel(other)

    // Removed from the other window's empty page, as a user would.
    await app.session.click(await app.session.find(`[data-testid="recent-entry"][data-path=${JSON.stringify(file)}] [data-testid="recent-remove"]`))
    assert.deepEqual(await waitForSeen(app, 'main', 'recent-items-changed'), [changed])
    assert.deepEqual(await app.invoke('get_recent_items'), [list[1]])
    await pageShowsRecent(app, [folder])

    assert.equal(await app.invoke('clear_recent_items'), null)
    assert.deepEqual(await waitForSeen(app, 'main', 'recent-items-changed', 2), [changed, changed])
    assert.deepEqual(await app.invoke('get_recent_items'), [])
    assert.equal(readFileSync(recentFile(dataHome), 'utf8'), '[]')

    await app.switchToLabel(other)
    await assert.rejects(app.invoke('add_recent_item', { path: file }), (e) => {
      assert.equal(
        e.message,
        'invalid args `isDirectory` for command `add_recent_item`: command add_recent_item missing required key isDirectory',
      )
      return true
    })
    assert.equal((await seenAfterQuiet(app, 'main', 'recent-items-changed')).length, 2)
    assert.equal((await seenIn(app, other, 'recent-items-changed')).length, 2)
    assert.deepEqual(await app.invoke('get_recent_items'), [])
    assert.equal(readFileSync(recentFile(dataHome), 'utf8'), '[]')
  } finally {
    await app.close()
  }
})

// Waits until the current window's empty page shows `expected` under its recent items.
async function pageShowsRecent(app, expected) {
  let shown
  try {
    await waitFor(async () => {
      shown = await app.session.execute(
        `return Array.from(document.querySelectorAll('[data-testid="recent-entry"]')).map((e) => e.dataset.path)`,
      )
      return JSON.stringify(shown) === JSON.stringify(expected)
    }, { what: 'the recent items on the page' })
  } catch {
    assert.deepEqual(shown, expected)
  }
}

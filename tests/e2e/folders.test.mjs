// Folder listing and watching as the windows see them.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { copyFileSync, mkdirSync, renameSync, rmSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { launch, sleep, tempDir, waitFor } from './lib/app.mjs'
import { recordEvents, seenAfterQuiet, seenIn, waitForBoot, waitForLabels, waitForSeen } from './lib/pages.mjs'

function makeFolder(name, files) {
  const folder = path.join(tempDir(), name)
  mkdirSync(folder)
  for (const file of files) {
    mkdirSync(path.dirname(path.join(folder, file)), { recursive: true })
    writeFileSync(path.join(folder, file), file)
  }
  return folder
}

const watchLines = (app, folder) =>
  app.output().stderr.split('\n').filter((line) => line.startsWith(`Directory watch event for ${folder}: `))

test('list_image_files answers the supported images under the folder text as given', async () => {
  const folder = makeFolder('pics', ['a.png', 'B.JPG', 'scan.Tiff', 'notes.txt', 'x.jpg.bak', '.hidden.png', 'sub/c.png', '.cache/d.png', 'album.jpg/e.gif'])
  const inFolder = (...names) => names.map((n) => path.join(folder, n)).sort()
  const app = await launch()
  try {
    for (const [directory, recursive, expected] of [
      [folder, false, inFolder('B.JPG', 'a.png', 'scan.Tiff')],
      [folder + '/', false, inFolder('B.JPG', 'a.png', 'scan.Tiff')],
      [folder, true, inFolder('B.JPG', 'a.png', 'scan.Tiff', 'sub/c.png', 'album.jpg/e.gif')],
      [path.join(folder, 'sub'), false, inFolder('sub/c.png')],
    ]) {
      const listed = await app.invoke('list_image_files', { directory, recursive })
      assert.deepEqual([...listed].sort(), expected, `${directory} recursive=${recursive}`)
    }
    const gone = path.join(folder, 'gone')
    await assert.rejects(app.invoke('list_image_files', { directory: gone, recursive: false }), (e) => {
      assert.equal(e.message, 'No such file or directory (os error 2)')
      return true
    })

    // Watching a folder that isn't there succeeds, says so once and never reports a change.
    await recordEvents(app, ['main'])
    assert.equal(await app.invoke('watch_directory', { label: 'main', path: gone, recursive: false }), null)
    const errorLines = () => app.output().stderr.split('\n').filter((l) => l.startsWith(`Directory watch error for ${gone}: `))
    await waitFor(() => errorLines().length === 1, { what: 'the watch error line' })
    mkdirSync(gone)
    writeFileSync(path.join(gone, 'x.png'), 'x')
    assert.deepEqual(await seenAfterQuiet(app, 'main', 'directory-changed', 2000), [])
    assert.equal(errorLines().length, 1)
  } finally {
    await app.close()
  }
})

test('a change in a watched folder reaches the watching window with the folder text, and only that window', async () => {
  const mine = makeFolder('mine & #1', ['a.png'])
  const theirs = makeFolder('theirs', ['b.png'])
  const app = await launch()
  try {
    await app.invoke('open_main_window', {})
    const labels = await waitForLabels(app, 2)
    const other = labels.find((l) => l !== 'main')
    await recordEvents(app, labels)
    // Each window watches with its own label; the trailing separator stays in the payload.
    await app.switchToLabel('main')
    assert.equal(await app.invoke('watch_directory', { label: 'main', path: mine + '/', recursive: false }), null)
    await app.switchToLabel(other)
    assert.equal(await app.invoke('watch_directory', { label: other, path: theirs, recursive: false }), null)

    copyFileSync(path.join(mine, 'a.png'), path.join(mine, 'new.png'))
    const forMain = ['directory-changed', 'main', JSON.stringify({ path: mine + '/' })]
    for (const label of labels) {
      const seen = await waitForSeen(app, label, 'directory-changed')
      // Delivered to every page for its global listeners, but addressed to main:
      // the other window's own-window listeners skip it.
      for (const event of seen) assert.deepEqual(event, forMain, label)
    }
    await waitFor(() => watchLines(app, mine + '/').some((l) => /kind=Create\(.*\), paths=\[".*\/new\.png"\]$/.test(l)), {
      what: 'the watch line',
    })
    assert.ok(watchLines(app, mine + '/').some((l) => l.endsWith(`paths=[${JSON.stringify(path.join(mine, 'new.png'))}]`)))

    await app.switchToLabel('main')
    await app.session.execute('window.__seen = []')
    await app.switchToLabel(other)
    await app.session.execute('window.__seen = []')
    rmSync(path.join(theirs, 'b.png'))
    const forOther = ['directory-changed', other, JSON.stringify({ path: theirs })]
    for (const label of labels) {
      const seen = await waitForSeen(app, label, 'directory-changed')
      for (const event of seen) assert.deepEqual(event, forOther, label)
    }

    await app.switchToLabel(other)
    assert.deepEqual(await app.invoke('list_image_files', { directory: mine, recursive: false }).then((l) => l.sort()), [
      path.join(mine, 'a.png'),
      path.join(mine, 'new.png'),
    ])
  } finally {
    await app.close()
  }
})

test('closing the watching window stops its watcher; the others keep theirs', async () => {
  const folder = makeFolder('closing', ['a.png'])
  const app = await launch()
  try {
    await app.invoke('open_main_window', {})
    const labels = await waitForLabels(app, 2)
    const other = labels.find((l) => l !== 'main')
    await recordEvents(app, labels)
    // The same folder under two texts, so each watcher's lines can be told apart.
    await app.switchToLabel('main')
    await app.invoke('watch_directory', { label: 'main', path: folder + '/', recursive: false })
    await app.switchToLabel(other)
    await app.invoke('watch_directory', { label: other, path: folder, recursive: false })

    writeFileSync(path.join(folder, 'b.png'), 'b')
    await waitFor(() => watchLines(app, folder).length > 0 && watchLines(app, folder + '/').length > 0, { what: 'both watchers' })

    await app.switchToLabel(other)
    await app.session.closeWindow()
    await waitFor(async () => (await app.session.handles()).length === 1, { what: 'the window to close' })
    await app.switchToLabel('main')
    await sleep(1000)
    const before = watchLines(app, folder).length
    const mainBefore = watchLines(app, folder + '/').length
    const eventsBefore = (await seenIn(app, 'main', 'directory-changed')).length

    for (let i = 0; i < 4; i++) {
      writeFileSync(path.join(folder, `n${i}.png`), String(i))
      if (i > 0) rmSync(path.join(folder, `n${i - 1}.png`))
      await sleep(900)
    }
    await sleep(1000)
    assert.equal(watchLines(app, folder).length, before, 'the closed window\'s watcher reported')
    assert.ok(watchLines(app, folder + '/').length > mainBefore, 'main\'s watcher goes on')
    const events = (await seenAfterQuiet(app, 'main', 'directory-changed', 0)).slice(eventsBefore)
    assert.ok(events.length > 0)
    for (const [, target] of events) assert.equal(target, 'main')
    assert.equal(app.child.exitCode, null)
    assert.deepEqual(await app.invoke('app_metadata'), { name: 'Pelura', version: '1.3.12' })

    // Quitting while a watcher polls a changing folder still ends cleanly.
    const churn = setInterval(() => writeFileSync(path.join(folder, 'churn.png'), String(Date.now())), 50)
    try {
      assert.equal(await app.invoke('quit_app'), null)
      assert.deepEqual(await app.exited, { code: 0, signal: null })
    } finally {
      clearInterval(churn)
    }
  } finally {
    await app.close()
  }
})

test('a folder opened from the command line is listed by the page and follows files added and removed', async () => {
  const folder = makeFolder('pics & #+% é日本 x', ['b.png', 'a.png', 'notes.txt'])
  const app = await launch({ args: [folder] })
  try {
    await waitForBoot(app)
    await pageShows(app, ['a.png', 'b.png'], '1/2')
    // The page recorded the folder it opened.
    const recent = await app.invoke('get_recent_items')
    assert.deepEqual(recent.map((r) => [r.path, r.isDirectory]), [[folder, true]])

    copyFileSync(path.join(folder, 'a.png'), path.join(folder, 'c.png'))
    await pageShows(app, ['a.png', 'b.png', 'c.png'], '1/3')
    rmSync(path.join(folder, 'a.png'))
    await pageShows(app, ['b.png', 'c.png'], '1/2')

    // The image on show stays on show when a file sorted before it arrives.
    await app.session.click(await app.session.find('[data-testid="thumbnail-sidebar"] button[title="c.png"]'))
    await pageShows(app, ['b.png', 'c.png'], '2/2')
    writeFileSync(path.join(folder, '0.png'), '0')
    await pageShows(app, ['0.png', 'b.png', 'c.png'], '3/3')
    assert.ok(watchLines(app, folder).length >= 2, 'the page watches the folder under its own text')
  } finally {
    await app.close()
  }
})

test('a file opened from the command line shows its folder with that file current', async () => {
  const folder = makeFolder('open one', ['a.png', 'b.png', 'c.png'])
  const app = await launch({ args: [path.join(folder, 'b.png')] })
  try {
    await waitForBoot(app)
    await pageShows(app, ['a.png', 'b.png', 'c.png'], '2/3')
    const recent = await app.invoke('get_recent_items')
    assert.deepEqual(recent.map((r) => [r.path, r.isDirectory]), [[path.join(folder, 'b.png'), false]])
    // Its folder is watched too: a new file joins the list and b.png stays on show.
    writeFileSync(path.join(folder, '0.png'), '0')
    await pageShows(app, ['0.png', 'a.png', 'b.png', 'c.png'], '3/4')
  } finally {
    await app.close()
  }
})

test('two windows on one folder both follow it, and the one left open goes on after the other closes', async () => {
  const folder = makeFolder('shared', ['a.png'])
  const app = await launch({ args: [folder] })
  try {
    await waitForBoot(app)
    await pageShows(app, ['a.png'], '1/1')
    // The path goes encoded, as the page sends it.
    await app.invoke('open_main_window', { openPath: encodeURIComponent(folder), isDirectory: true })
    const labels = await waitForLabels(app, 2)
    const other = labels.find((l) => l !== 'main')
    await app.switchToLabel(other)
    await waitForBoot(app)
    await pageShows(app, ['a.png'], '1/1')

    writeFileSync(path.join(folder, 'b.png'), 'b')
    for (const label of labels) {
      await app.switchToLabel(label)
      await pageShows(app, ['a.png', 'b.png'], '1/2')
    }
    await app.switchToLabel(other)
    await app.session.closeWindow()
    await waitFor(async () => (await app.session.handles()).length === 1, { what: 'the window to close' })
    await app.switchToLabel('main')
    writeFileSync(path.join(folder, 'c.png'), 'c')
    await pageShows(app, ['a.png', 'b.png', 'c.png'], '1/3')
  } finally {
    await app.close()
  }
})

test('a folder listed recursively shows a file added two levels down within a second', async () => {
  const folder = makeFolder('deep', ['a.png', 'one/b.png', 'one/two/c.png'])
  const app = await launch({ args: [folder] })
  try {
    await waitForBoot(app)
    await pageShows(app, ['a.png', 'b.png', 'c.png'], '1/3')
    await waitFor(() => app.output().stderr.includes(`Directory watch for ${folder}: inotify (3 folders, recursive)\n`), {
      what: 'the recursive inotify watch',
    })
    const created = Date.now()
    writeFileSync(path.join(folder, 'one/two/d.png'), 'd')
    await pageShows(app, ['a.png', 'b.png', 'c.png', 'd.png'], '1/4', 1000)
    const shownAfter = Date.now() - created

    // A folder made after the watch began is watched as well.
    mkdirSync(path.join(folder, 'one/new/deeper'), { recursive: true })
    await sleep(300)
    writeFileSync(path.join(folder, 'one/new/deeper/e.png'), 'e')
    await pageShows(app, ['a.png', 'b.png', 'c.png', 'd.png', 'e.png'], '1/5')
    rmSync(path.join(folder, 'one/two'), { recursive: true })
    await pageShows(app, ['a.png', 'b.png', 'e.png'], '1/3')
    console.log(`# shown ${shownAfter} ms after the file was made`)
  } finally {
    await app.close()
  }
})

test('the open folder removed or renamed away and made again with new files shows them within 2 s', async () => {
  const folder = makeFolder('synced', ['a.png', 'b.png'])
  const app = await launch({ args: [folder] })
  const waiting = () =>
    app.output().stderr.split('\n').filter((l) => l === `Directory watch for ${folder}: waiting for the path to be made again`)
      .length
  try {
    await waitForBoot(app)
    await pageShows(app, ['a.png', 'b.png'], '1/2')
    const steps = [
      ['removed', () => rmSync(folder, { recursive: true }), ['c.png', 'd.png', 'e.png']],
      ['renamed away', () => renameSync(folder, `${folder}.old`), ['f.png', 'g.png']],
    ]
    for (const [what, goAway, files] of steps) {
      const seen = waiting()
      goAway()
      await waitFor(() => waiting() > seen, { what: `the host to see the folder ${what}` })
      const made = Date.now()
      mkdirSync(folder)
      for (const file of files) writeFileSync(path.join(folder, file), file)
      await pageShows(app, files, `1/${files.length}`, 2000)
      console.log(`# ${what}: shown ${Date.now() - made} ms after the folder was made again`)
    }
  } finally {
    await app.close()
  }
})

test('the window keeps answering while a watch of a 50,000-file tree is set up', async () => {
  const folder = path.join(tempDir(), 'big')
  for (let d = 0; d < 500; d++) {
    const sub = path.join(folder, `f${Math.floor(d / 50)}`, `d${d}`)
    mkdirSync(sub, { recursive: true })
    for (let f = 0; f < 100; f++) writeFileSync(path.join(sub, `i${f}.jpg`), '')
  }
  const app = await launch()
  try {
    await waitForBoot(app)
    await recordEvents(app, ['main'])
    // In the page: the watch's answer time and the slowest of the commands sent meanwhile.
    const [answeredMs, slowestPingMs, pings] = await app.session.run(
      `const call = (cmd, body) => fetch('/__ipc/' + cmd, { method: 'POST', body: JSON.stringify(body) }).then((r) => r.text())
       const start = performance.now()
       let answered = null
       const watching = call('watch_directory', { label: 'main', path: args[0], recursive: true }).then(() => { answered = performance.now() - start })
       let slowest = 0, pings = 0
       while (performance.now() - start < 1500) {
         const t = performance.now()
         await call('app_metadata', {})
         slowest = Math.max(slowest, performance.now() - t)
         pings++
       }
       await watching
       return [answered, slowest, pings]`,
      folder,
    )
    assert.ok(answeredMs < 1000, `watch_directory answered after ${answeredMs} ms`)
    assert.ok(slowestPingMs < 500, `a command waited ${slowestPingMs} ms`)
    assert.ok(pings > 10, `${pings} commands answered`)
    await waitFor(() => app.output().stderr.includes(`Directory watch for ${folder}: inotify (511 folders, recursive)\n`), {
      what: 'the watch to be set up',
    })
    writeFileSync(path.join(folder, 'f3/d170/new.jpg'), '')
    const [event] = await waitForSeen(app, 'main', 'directory-changed')
    assert.deepEqual(event, ['directory-changed', 'main', JSON.stringify({ path: folder })])
    console.log(`# watch_directory answered in ${answeredMs.toFixed(1)} ms; slowest of ${pings} commands meanwhile ${slowestPingMs.toFixed(1)} ms`)
  } finally {
    await app.close()
  }
})

// Waits until the strip lists `names` in order and the footer reads `indicator`.
async function pageShows(app, names, indicator, timeout = 10000) {
  let shown
  try {
    await waitFor(async () => {
      shown = await app.session.execute(`return [
        Array.from(document.querySelectorAll('[data-testid="thumbnail-sidebar"] button')).map((b) => b.title),
        document.querySelector('[data-testid="toolbar-page"]')?.textContent ?? null]`)
      return JSON.stringify(shown) === JSON.stringify([names, indicator])
    }, { what: 'the listed images', timeout, interval: 25 })
  } catch {
    assert.deepEqual(shown, [names, indicator])
  }
}

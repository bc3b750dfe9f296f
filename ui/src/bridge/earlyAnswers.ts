// Commands asked for before anyone wants their answer, such as the photo named
// in the window's URL while the page still boots; the first call with the same
// command and arguments takes the answer instead of asking again. A copy asked
// for a box serves a call for a box it covers: the page asks for the window
// before its stage is measured.
import { rawExtensions } from '../composables/folder/imageItem'
import { coversBox, fitRequest, isReducibleExtension } from '../lib/screenBox'
import { decodeAhead } from '../lib/workerDecode'
import { transport } from './transport'

/** How long an answer nobody took is kept before it is let go. */
export const earlyAnswerKeepMs = 20_000

interface Early {
  cmd: string
  args: Record<string, unknown>
  answer: Promise<unknown>
  timer: ReturnType<typeof setTimeout>
}

const early = new Map<string, Early>()

function keyOf(cmd: string, args: Record<string, unknown>): string {
  return `${cmd}\n${JSON.stringify(args)}`
}

/**
 * Starts a command now; its answer waits for the matching call. `extra`
 * arguments are sent besides `args` but not matched: they ask for a form of
 * the answer the call takes as well.
 */
export function askEarly(cmd: string, args: Record<string, unknown>, extra: Record<string, unknown> = {}): Promise<unknown> | undefined {
  const key = keyOf(cmd, args)
  if (early.has(key)) return undefined
  const answer = transport().invoke(cmd, { ...args, ...extra })
  // A failure nobody takes is not an unhandled one; the taker still sees it.
  answer.catch(() => {})
  const timer = setTimeout(() => early.delete(key), earlyAnswerKeepMs)
  early.set(key, { cmd, args, answer, timer })
  return answer
}

function boxOf(args: Record<string, unknown>): { fitWidth: number; fitHeight: number } | null {
  const { fitWidth, fitHeight } = args
  return typeof fitWidth === 'number' && typeof fitHeight === 'number' ? { fitWidth, fitHeight } : null
}

/** An early call answers `args` too: the same arguments, with a box covering theirs. */
function answers(asked: Early, cmd: string, args: Record<string, unknown>): boolean {
  const askedBox = boxOf(asked.args)
  const box = boxOf(args)
  if (asked.cmd !== cmd || !askedBox || !box || !coversBox(askedBox, box)) return false
  const rest = (a: Record<string, unknown>) => keyOf(cmd, { ...a, fitWidth: 0, fitHeight: 0 })
  return rest(asked.args) === rest(args)
}

/** The early answer for this call, once; undefined when none was asked for. */
export function takeEarly(cmd: string, args: Record<string, unknown>): Promise<unknown> | undefined {
  let key = keyOf(cmd, args)
  let found = early.get(key)
  if (!found) [key, found] = [...early].find(([, e]) => answers(e, cmd, args)) ?? [key, undefined]
  if (!found) return undefined
  early.delete(key)
  clearTimeout(found.timer)
  return found.answer
}

/** Extensions whose bytes the host hands over as they are, so asking early costs one read. */
const ownBytesExtensions = new Set(['jpg', 'jpeg', 'png', 'gif', 'webp', 'bmp', 'svg', 'ico'])

/**
 * Asks for the bytes of the file a window's URL opens (openPath, not a
 * folder), before the page has mounted.
 */
export function askEarlyForOpenFile(search: string): void {
  const query = new URLSearchParams(search)
  const path = query.get('openPath')
  const flag = query.get('openIsDir')
  if (!path || flag === 'true' || flag === '1') return
  const name = path.split(/[\\/]/).pop() ?? ''
  const dot = name.lastIndexOf('.')
  const ext = name.slice(dot + 1).toLowerCase()
  // A screen copy is what the launch already makes ready, whatever the format.
  if (dot <= 0 || !(ownBytesExtensions.has(ext) || isReducibleExtension(ext))) return
  const screen = fitRequest()
  const fit = isReducibleExtension(ext) ? screen : null
  // Pixel frames, where the host can make them, become bitmaps while the
  // page mounts; the page's own decoder would wait for the mount to end.
  const frames = screen ? { ...screen, pixels: true } : {}
  // A camera RAW file shows its embedded preview first.
  if (rawExtensions.includes(ext)) decodeWhenAnswered(askEarly('decode_image_bytes', { path, preview: true }, frames))
  // A JPEG's copy, and a PNG that fits the screen, come as frames.
  const asked = fit ? { path, ...fit } : { path }
  decodeWhenAnswered(askEarly('decode_image_bytes', asked, fit || ext === 'png' ? frames : {}))
  // A reduced copy is drawn at the photo's own size, which it does not tell.
  if (fit) askEarly('get_image_size', { path })
}

/** The photo is decoded while the page mounts; the viewer's first decode of these bytes takes it. */
function decodeWhenAnswered(bytes: Promise<unknown> | undefined): void {
  void bytes?.then(
    (answer) => {
      if (answer instanceof ArrayBuffer) decodeAhead(answer, earlyAnswerKeepMs)
    },
    () => {},
  )
}

// Large photo-like JPEGs for the stage tests and benchmarks: noise over fine
// rings, so that a shrink without filtering shows moiré. Made once per run
// and kept in a temporary folder that later files of the same run reuse.
import { execFileSync } from 'node:child_process'
import { copyFileSync, existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs'
import os from 'node:os'
import path from 'node:path'

const cacheDir = path.join(os.tmpdir(), `pelura-photos-${process.env.PELURA_PHOTO_RUN ?? process.ppid}`)

function encodeJpeg(ppm, file, quality = 90) {
  try {
    execFileSync('cjpeg', ['-quality', String(quality), '-outfile', file, ppm])
  } catch {
    execFileSync('convert', [ppm, '-quality', String(quality), file])
  }
}

/**
 * Writes a width x height photo: `kind` "photo" is a colour wash, rings and
 * noise; "zoneplate" is a grey chirp whose rings reach the pixel pitch at the edges.
 */
function writePicture(file, { width, height, kind, seed }) {
  const header = Buffer.from(`P6\n${width} ${height}\n255\n`)
  const data = Buffer.alloc(width * height * 3)
  let state = seed >>> 0 || 1
  const random = () => {
    state ^= state << 13
    state ^= state >>> 17
    state ^= state << 5
    return (state >>> 0) / 4294967296
  }
  const cx = width / 2
  const cy = height / 2
  const k = Math.PI / Math.max(width, height)
  let i = 0
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const dx = x - cx
      const dy = y - cy
      if (kind === 'zoneplate') {
        const v = 127.5 + 127.5 * Math.cos(k * (dx * dx + dy * dy))
        data[i++] = v
        data[i++] = v
        data[i++] = v
      } else {
        const ring = 50 * Math.sin(0.9 * Math.sqrt(dx * dx + dy * dy))
        const noise = (random() - 0.5) * 70
        const base = 110 + ring + noise
        data[i++] = base + 70 * (x / width)
        data[i++] = base + 30 * (y / height)
        data[i++] = base + 70 * (1 - x / width)
      }
    }
  }
  const ppm = `${file}.ppm`
  writeFileSync(ppm, Buffer.concat([header, data]))
  encodeJpeg(ppm, `${file}.part`)
  renameSync(`${file}.part`, file)
  execFileSync('rm', ['-f', ppm])
}

function cached(name, make) {
  mkdirSync(cacheDir, { recursive: true })
  const file = path.join(cacheDir, name)
  if (!existsSync(file)) make(file)
  return file
}

/** A copy of a JPEG that differs in its bytes only: a comment naming it right after the start marker. */
export function distinctCopy(source, target, label) {
  const bytes = readFileSync(source)
  const text = Buffer.from(label)
  const segment = Buffer.alloc(4 + text.length)
  segment.writeUInt16BE(0xfffe, 0)
  segment.writeUInt16BE(text.length + 2, 2)
  text.copy(segment, 4)
  writeFileSync(target, Buffer.concat([bytes.subarray(0, 2), segment, bytes.subarray(2)]))
}

/** Copies `count` 6000 x 4000 photos into `folder` as photo-01.jpg, ...; returns their paths. */
export function writePhotos(folder, count, { width = 6000, height = 4000 } = {}) {
  const master = cached(`photo-${width}x${height}.jpg`, (file) => writePicture(file, { width, height, kind: 'photo', seed: 7 }))
  return Array.from({ length: count }, (_, i) => {
    const target = path.join(folder, `photo-${String(i + 1).padStart(2, '0')}.jpg`)
    distinctCopy(master, target, `photo ${i + 1}`)
    return target
  })
}

/** A 6000 x 4000 zone plate JPEG at `file`. */
export function writeZonePlate(file, { width = 6000, height = 4000 } = {}) {
  copyFileSync(cached(`zoneplate-${width}x${height}.jpg`, (f) => writePicture(f, { width, height, kind: 'zoneplate', seed: 1 })), file)
  return file
}

// Small image files of every supported kind, made by the tests with the
// command-line tools installed for the build (ImageMagick, libheif, libtiff).
import { execFileSync } from 'node:child_process'
import { mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs'
import os from 'node:os'
import path from 'node:path'

export const convert = (...args) => execFileSync('convert', args)

/** An image whose left half is `left` and right half `right`, in the format of the file's extension. */
export function writeHalves(file, { width = 64, height = 32, left = 'red', right = 'blue', format } = {}) {
  const half = `${width / 2}x${height}`
  const target = format ? `${format}:${file}` : file
  convert('-size', half, `xc:${left}`, '-size', half, `xc:${right}`, '+append', target)
}

/** An SVG of two filled rectangles, without an XML declaration. */
export function writeSvg(file, { width = 64, height = 32, left = 'red', right = 'blue' } = {}) {
  const w = width / 2
  writeFileSync(
    file,
    `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}">` +
      `<rect x="0" y="0" width="${w}" height="${height}" fill="${left}"/>` +
      `<rect x="${w}" y="0" width="${w}" height="${height}" fill="${right}"/></svg>`,
  )
}

/** A GIF of two frames that share the left half; the right half changes. */
export function writeAnimatedGif(file, { width = 64, height = 32, left = 'red', rights = ['blue', 'lime'] } = {}) {
  const half = `${width / 2}x${height}`
  const frames = rights.flatMap((right) => ['(', '-size', half, `xc:${left}`, '-size', half, `xc:${right}`, '+append', ')'])
  convert('-delay', '20', '-loop', '0', ...frames, file)
}

const rgb = { red: '1 0 0', lime: '0 1 0', blue: '0 0 1', yellow: '1 1 0', cyan: '0 1 1', magenta: '1 0 1' }

/** A one-page PDF (what an .ai file holds) of width x height points with two filled halves. */
export function writePdf(file, { width = 64, height = 32, left = 'red', right = 'blue' } = {}) {
  const w = width / 2
  const content = `${rgb[left]} rg 0 0 ${w} ${height} re f ${rgb[right]} rg ${w} 0 ${w} ${height} re f`
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${width} ${height}] /Contents 4 0 R >>`,
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
  ]
  let pdf = '%PDF-1.4\n'
  const offsets = objects.map((body, i) => {
    const at = pdf.length
    pdf += `${i + 1} 0 obj\n${body}\nendobj\n`
    return at
  })
  const xref = pdf.length
  pdf += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`
  for (const at of offsets) pdf += `${String(at).padStart(10, '0')} 00000 n \n`
  pdf += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`
  writeFileSync(file, pdf, 'latin1')
}

/** An icon family holding one 128x128 PNG icon (type ic07) of two halves. */
export function writeIcns(file, { left = 'red', right = 'blue' } = {}) {
  const scratch = mkdtempSync(path.join(os.tmpdir(), 'pelura-icns-'))
  const png = path.join(scratch, 'icon.png')
  writeHalves(png, { width: 128, height: 128, left, right, format: 'PNG32' })
  const data = readFileSync(png)
  rmSync(scratch, { recursive: true })
  const element = Buffer.alloc(8)
  element.write('ic07', 0, 'latin1')
  element.writeUInt32BE(data.length + 8, 4)
  const header = Buffer.alloc(8)
  header.write('icns', 0, 'latin1')
  header.writeUInt32BE(8 + 8 + data.length, 4)
  writeFileSync(file, Buffer.concat([header, element, data]))
}

/**
 * A small linear DNG: a 16-bit grey mosaic given the CFA and DNG tags, its
 * left half dark and its right half bright.
 */
export function writeDng(file, { width = 64, height = 48 } = {}) {
  const tif = `${file}.tif`
  const half = `${width / 2}x${height}`
  convert('-size', half, 'xc:gray15', '-size', half, 'xc:gray85', '+append', '-colorspace', 'gray', '-depth', '16',
    '-compress', 'none', '-define', `tiff:rows-per-strip=${height}`, `TIFF:${tif}`)
  for (const tag of [['262', '32803'], ['33421', '2', '2', '2'], ['33422', '4', '0', '1', '1', '2'],
    ['50706', '1', '4', '0', '0'], ['50708', 'Test Camera'], ['50721', '9', '1', '0', '0', '0', '1', '0', '0', '0', '1']]) {
    execFileSync('tiffset', ['-s', ...tag, tif])
  }
  renameSync(tif, file)
}

/** Colours of pixels of an image file as [r, g, b] (0-255), one per [x, y] point, read by ImageMagick. */
export function pixelsAt(file, points) {
  const channel = (x, y, c) => `%[fx:int(255*p{${x},${y}}.${c}+0.5)]`
  const format = points.map(([x, y]) => ['r', 'g', 'b'].map((c) => channel(x, y, c)).join(',')).join(';')
  const text = execFileSync('convert', [`${file}[0]`, '-format', format, 'info:']).toString().trim()
  return text.split(';').map((p) => p.split(',').map(Number))
}

/**
 * A small RGB display profile (matrix and gamma curves) whose description is
 * the given bytes, as editors write it: Mac editors store MacRoman there, so
 * it need not be UTF-8.
 */
export function iccProfile(description) {
  const be32 = (n) => { const b = Buffer.alloc(4); b.writeUInt32BE(n >>> 0); return b }
  const s15 = (x) => be32(Math.round(x * 65536))
  const xyz = (x, y, z) => Buffer.concat([Buffer.from('XYZ '), be32(0), s15(x), s15(y), s15(z)])
  const curve = Buffer.concat([Buffer.from('curv'), be32(0), be32(1), Buffer.from([0x02, 0x33]), Buffer.alloc(2)])
  const text = Buffer.concat([Buffer.from(description, 'latin1'), Buffer.alloc(1)])
  const desc = Buffer.concat([Buffer.from('desc'), be32(0), be32(text.length), text, be32(0), be32(0), Buffer.alloc(3 + 67)])
  const tags = [['desc', desc], ['wtpt', xyz(0.9642, 1, 0.8249)], ['rXYZ', xyz(0.4361, 0.2225, 0.0139)],
    ['gXYZ', xyz(0.3851, 0.7169, 0.0971)], ['bXYZ', xyz(0.1431, 0.0606, 0.7141)],
    ['rTRC', curve], ['gTRC', curve], ['bTRC', curve]]
  const pad4 = (b) => Buffer.concat([b, Buffer.alloc((4 - (b.length % 4)) % 4)])
  let offset = 128 + 4 + tags.length * 12
  const table = [be32(tags.length)]
  const bodies = []
  for (const [sig, body] of tags) {
    table.push(Buffer.from(sig), be32(offset), be32(body.length))
    const padded = pad4(body)
    bodies.push(padded)
    offset += padded.length
  }
  const header = Buffer.alloc(128)
  header.writeUInt32BE(offset, 0)
  header.writeUInt32BE(0x02100000, 8)
  header.write('mntr', 12)
  header.write('RGB ', 16)
  header.write('XYZ ', 20)
  header.write('acsp', 36)
  s15(0.9642).copy(header, 68)
  s15(1).copy(header, 72)
  s15(0.8249).copy(header, 76)
  return Buffer.concat([header, ...table, ...bodies])
}

/** A TIFF stream (little-endian, as phones write it) whose first IFD holds one orientation tag. */
export function exifOrientation(orientation) {
  const tiff = Buffer.alloc(8 + 2 + 12 + 4)
  tiff.write('II', 0, 'latin1')
  tiff.writeUInt16LE(42, 2)
  tiff.writeUInt32LE(8, 4)
  tiff.writeUInt16LE(1, 8)
  tiff.writeUInt16LE(0x0112, 10)
  tiff.writeUInt16LE(3, 12) // SHORT
  tiff.writeUInt32LE(1, 14)
  tiff.writeUInt16LE(orientation, 18)
  return tiff
}

function riffChunk(fourcc, payload) {
  const head = Buffer.alloc(8)
  head.write(fourcc, 0, 'latin1')
  head.writeUInt32LE(payload.length, 4)
  return Buffer.concat([head, payload, Buffer.alloc(payload.length % 2)])
}

/**
 * A WebP in the extended layout a phone writes: VP8X, the picture, then an
 * EXIF chunk with the given orientation. The picture is stored unturned,
 * `left` on its left half and `right` on its right.
 */
export function writeOrientedWebp(file, { width = 64, height = 32, left = 'red', right = 'blue', orientation = 6 } = {}) {
  const scratch = mkdtempSync(path.join(os.tmpdir(), 'pelura-webp-'))
  const plain = path.join(scratch, 'plain.webp')
  const half = `${width / 2}x${height}`
  convert('-size', half, `xc:${left}`, '-size', half, `xc:${right}`, '+append', '-define', 'webp:lossless=true', plain)
  const simple = readFileSync(plain)
  rmSync(scratch, { recursive: true })
  // The simple layout is RIFF, size, WEBP and one picture chunk.
  const size = simple.readUInt32LE(16)
  const picture = Buffer.concat([simple.subarray(12, 20 + size), Buffer.alloc(size % 2)])
  const vp8x = Buffer.alloc(10)
  vp8x[0] = 0x08 // EXIF present
  vp8x.writeUIntLE(width - 1, 4, 3)
  vp8x.writeUIntLE(height - 1, 7, 3)
  // Phones keep the JPEG APP1 marker's "Exif\0\0" in front of the TIFF stream.
  const exif = Buffer.concat([Buffer.from('Exif\0\0', 'latin1'), exifOrientation(orientation)])
  const body = Buffer.concat([Buffer.from('WEBP', 'latin1'), riffChunk('VP8X', vp8x), picture, riffChunk('EXIF', exif)])
  const head = Buffer.alloc(8)
  head.write('RIFF', 0, 'latin1')
  head.writeUInt32LE(body.length, 4)
  writeFileSync(file, Buffer.concat([head, body]))
}

/**
 * A DNG laid out as cameras write it: IFD0 holds a JPEG preview of one colour,
 * its SubIFD a 16-bit mosaic of width x height. Returns the offset where the
 * mosaic's bytes begin, so a test can cut the file there.
 */
export function writeDngWithPreview(file, { width = 64, height = 48, preview = 'lime', previewSize = [320, 240] } = {}) {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'pelura-dng-'))
  const jpegFile = path.join(dir, 'preview.jpg')
  convert('-size', previewSize.join('x'), `xc:${preview}`, '-quality', '90', jpegFile)
  const jpeg = readFileSync(jpegFile)
  rmSync(dir, { recursive: true, force: true })
  const mosaic = Buffer.alloc(width * height * 2, 0x40)
  const short = (tag, ...values) => ({ tag, type: 3, count: values.length, data: Buffer.from(new Uint16Array(values).buffer) })
  const long = (tag, value) => ({ tag, type: 4, count: 1, data: Buffer.from(new Uint32Array([value]).buffer) })
  const text = (tag, s) => ({ tag, type: 2, count: s.length + 1, data: Buffer.from(`${s}\0`) })
  const identity = Buffer.from(new Int32Array([1, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 1, 1]).buffer)
  const ifd0 = [long(254, 1), long(256, previewSize[0]), long(257, previewSize[1]), short(258, 8, 8, 8), short(259, 7),
    short(262, 6), long(273, 0), short(277, 3), long(278, previewSize[1]), long(279, jpeg.length), long(330, 0),
    { tag: 50706, type: 1, count: 4, data: Buffer.from([1, 4, 0, 0]) }, text(50708, 'Test Camera'),
    { tag: 50721, type: 10, count: 9, data: identity }]
  const raw = [long(254, 0), long(256, width), long(257, height), short(258, 16), short(259, 1), short(262, 32803),
    long(273, 0), short(277, 1), long(278, height), long(279, mosaic.length), short(33421, 2, 2),
    { tag: 33422, type: 1, count: 4, data: Buffer.from([0, 1, 1, 2]) }]
  // Each IFD is followed by its values longer than four bytes; then the preview, then the mosaic.
  const ifdSize = (entries) => 6 + 12 * entries.length + entries.reduce((n, e) => n + (e.data.length > 4 ? (e.data.length + 1) & ~1 : 0), 0)
  const ifd0At = 8
  const rawIfdAt = ifd0At + ifdSize(ifd0)
  const jpegAt = rawIfdAt + ifdSize(raw)
  const mosaicAt = jpegAt + ((jpeg.length + 1) & ~1)
  ifd0.find((e) => e.tag === 273).data.writeUInt32LE(jpegAt)
  ifd0.find((e) => e.tag === 330).data.writeUInt32LE(rawIfdAt)
  raw.find((e) => e.tag === 273).data.writeUInt32LE(mosaicAt)
  const ifd = (entries, at) => {
    const head = Buffer.alloc(6 + 12 * entries.length)
    const tail = []
    let extra = at + head.length
    head.writeUInt16LE(entries.length, 0)
    entries.forEach((e, i) => {
      const o = 2 + 12 * i
      head.writeUInt16LE(e.tag, o)
      head.writeUInt16LE(e.type, o + 2)
      head.writeUInt32LE(e.count, o + 4)
      if (e.data.length <= 4) e.data.copy(head, o + 8)
      else {
        head.writeUInt32LE(extra, o + 8)
        const padded = Buffer.alloc((e.data.length + 1) & ~1)
        e.data.copy(padded)
        tail.push(padded)
        extra += padded.length
      }
    })
    return Buffer.concat([head, ...tail])
  }
  const header = Buffer.from([0x49, 0x49, 42, 0, 8, 0, 0, 0])
  const jpegPadded = Buffer.alloc(mosaicAt - jpegAt)
  jpeg.copy(jpegPadded)
  writeFileSync(file, Buffer.concat([header, ifd(ifd0, ifd0At), ifd(raw, rawIfdAt), jpegPadded, mosaic]))
  return mosaicAt
}

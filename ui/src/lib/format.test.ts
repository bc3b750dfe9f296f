import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest'
import { extensionOf, fileNameOf, formatExifDate, formatFileSize, formatTimestamp, parseExifDate } from './format'
import { dimensionTextOf, fileExtensionOf, metaPanelValues } from './panelTexts'

describe('formatFileSize', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.00 KB'],
    [1536, '1.50 KB'],
    [1048575, '1024.00 KB'],
    [1048576, '1.00 MB'],
    [1024 ** 3 * 5.25, '5.25 GB'],
    [1024 ** 4, '1.00 TB'],
    [1024 ** 5, '1024.00 TB'],
    [1024 ** 6, '1048576.00 TB'],
    [null, '-'],
    [undefined, '-'],
  ])('%s -> %s', (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text)
  })
})

// A pinned zone and default locale, so the texts are literals: times in UTC,
// the default format German.
const zone = process.env.TZ
beforeAll(() => {
  process.env.TZ = 'UTC'
  const toLocaleString = Date.prototype.toLocaleString
  vi.spyOn(Date.prototype, 'toLocaleString').mockImplementation(function (this: Date, locales, options) {
    return toLocaleString.call(this, locales ?? 'de-DE', options)
  })
})
afterAll(() => {
  vi.restoreAllMocks()
  if (zone === undefined) delete process.env.TZ
  else process.env.TZ = zone
})

describe('formatTimestamp', () => {
  it('marks a missing or zero time', () => {
    expect(formatTimestamp(0)).toBe('-')
    expect(formatTimestamp(null)).toBe('-')
  })
  it('uses the default locale format', () => {
    expect(formatTimestamp(Date.UTC(2023, 4, 1, 12, 34, 56))).toBe('1.5.2023, 12:34:56')
    expect(formatTimestamp(Date.UTC(2023, 11, 31, 23, 5, 9))).toBe('31.12.2023, 23:05:09')
  })
})

describe('parseExifDate', () => {
  it.each([
    ['2023:05:01 12:34:56', new Date(2023, 4, 1, 12, 34, 56).getTime()],
    ['2023:05:01', Date.UTC(2023, 4, 1)],
    ['2023-05-01T12:34:56', new Date(2023, 4, 1, 12, 34, 56).getTime()],
    ['not a date', null],
    ['', null],
    [null, null],
  ])('%s', (text, ms) => {
    expect(parseExifDate(text)).toBe(ms)
  })
})

describe('formatExifDate', () => {
  it('shows a parsable date in the locale format and anything else as it is', () => {
    expect(formatExifDate('2023:05:01 12:34:56')).toBe('1.5.2023, 12:34:56')
    expect(formatExifDate('sometime in May')).toBe('sometime in May')
    expect(formatExifDate(null)).toBeNull()
  })
})

describe('names and extensions', () => {
  it.each([
    ['/pics/photo.JPG', 'photo.JPG'],
    ['C:\\pics\\a.png', 'a.png'],
    ['/home/u/my.photos/a.jpg', 'a.jpg'],
    ['/pics/album/', '/pics/album/'],
    ['plain', 'plain'],
  ])('fileNameOf(%s) = %s', (path, name) => {
    expect(fileNameOf(path)).toBe(name)
  })

  it.each([
    ['/a/photo.JPG', 'jpg'],
    ['/a/archive.tar.gz', 'gz'],
    ['/a/IMG.edited.jpg', 'jpg'],
    ['/home/u/my.photos/a.jpg', 'jpg'],
    ['/a.b/noext', 'b/noext'],
    ['/a/noext', ''],
  ])('extensionOf(%s) = %s', (path, ext) => {
    expect(extensionOf(path)).toBe(ext)
  })

  it.each([
    ['photo.JPG', 'JPG'],
    ['archive.tar.gz', 'GZ'],
    ['IMG.edited.jpg', 'JPG'],
    ['.hidden', 'HIDDEN'],
    ['noext', '-'],
    ['ends.', '-'],
  ])('type of %s is %s', (name, type) => {
    expect(fileExtensionOf(name)).toBe(type)
  })

  it.each([
    [{ imageWidth: 6000, imageHeight: 4000 }, '6000 x 4000'],
    [{ imageWidth: 0, imageHeight: 4000 }, '-'],
    [{ imageWidth: 6000, imageHeight: null }, '-'],
    [null, '-'],
  ])('dimensions %j -> %s', (meta, text) => {
    expect(dimensionTextOf(meta)).toBe(text)
  })
})

describe('metaPanelValues', () => {
  it('formats the facts and passes the camera fields as they are', () => {
    const values = metaPanelValues({
      size: 1536,
      modified: 0,
      created: null,
      capturedAt: 'unparsable',
      deviceModel: 'X100',
    } as never)
    expect(values.formattedSize).toBe('1.50 KB')
    expect(values.formattedModified).toBe('-')
    expect(values.formattedCreated).toBe('-')
    expect(values.capturedAt).toBe('unparsable')
    expect(values.deviceModel).toBe('X100')
    expect(values.lensModel).toBeNull()
  })
  it('marks every fact missing without a record', () => {
    const values = metaPanelValues(null)
    expect([values.formattedSize, values.formattedModified, values.formattedCreated]).toEqual(['-', '-', '-'])
    expect(values.capturedAt).toBeNull()
  })
})

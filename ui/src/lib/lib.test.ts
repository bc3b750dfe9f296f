import { afterEach, describe, expect, it, vi } from 'vitest'
import { encodePathComponent, readOpenQuery } from './openQuery'
import { isPermissionError } from './permission'
import { revokeObjectUrl } from './objectUrl'
import { dimensionTextOf, fileExtensionOf } from './panelTexts'
import { readThumbnailsVisible, thumbnailsVisibleKey, writeThumbnailsVisible } from './thumbnailsVisibility'

afterEach(() => {
  localStorage.clear()
  vi.restoreAllMocks()
})

describe('thumbnail strip visibility', () => {
  it.each([
    [null, true],
    ['1', true],
    ['true', true],
    ['TRUE', true],
    ['0', false],
    ['', false],
    ['false', false],
    ['no', false],
    ['yes', false],
  ])('stored %j reads as %s', (stored, visible) => {
    if (stored !== null) localStorage.setItem(thumbnailsVisibleKey, stored)
    expect(readThumbnailsVisible()).toBe(visible)
  })

  it('writes "1" and "0" under its key', () => {
    writeThumbnailsVisible(false)
    expect(localStorage.getItem('pelura-thumbnails-visible')).toBe('0')
    writeThumbnailsVisible(true)
    expect(localStorage.getItem('pelura-thumbnails-visible')).toBe('1')
  })
})

describe('open query', () => {
  it.each([
    ['?openPath=C%3A%5Cpics&openIsDir=1', { path: 'C:\\pics', isDirectory: true }],
    ['?openPath=%2Fhome%2Fa%20b%2Fx.jpg&openIsDir=false', { path: '/home/a b/x.jpg', isDirectory: false }],
    ['?openPath=%2Fa&openIsDir=true', { path: '/a', isDirectory: true }],
    ['?openPath=%2Fa&openIsDir=yes', { path: '/a', isDirectory: false }],
    ['?openPath=%2Fa&openIsDir=TRUE', { path: '/a', isDirectory: false }],
    ['?openPath=%2Fa', { path: '/a', isDirectory: false }],
    ['?openPath=a+b', { path: 'a b', isDirectory: false }],
    ['?openPath=', null],
    ['', null],
    ['?settings=1', null],
  ])('%s', (search, expected) => {
    expect(readOpenQuery(search)).toEqual(expected)
  })

  it('encodes paths in URI-component form and reads them back unchanged', () => {
    const path = "C:\\My Pics\\a&b#c%d+e~!*()'_-.中文.jpg"
    const encoded = encodePathComponent(path)
    expect(encoded).toBe("C%3A%5CMy%20Pics%5Ca%26b%23c%25d%2Be~!*()'_-.%E4%B8%AD%E6%96%87.jpg")
    expect(readOpenQuery(`?openPath=${encoded}&openIsDir=false`)?.path).toBe(path)
  })
})

describe('isPermissionError', () => {
  it.each([
    ['Operation not permitted (os error 1)', true],
    ['Permission denied (os error 13)', true],
    ['access: permission denied', true],
    ['EPERM: open', true],
    ['Input/output error (os error 5)', false],
    ['Permission Denied', false],
    ['', false],
    [null, false],
  ])('%j gives %s', (text, expected) => {
    expect(isPermissionError(text)).toBe(expected)
  })
})

describe('revokeObjectUrl', () => {
  it.each([
    ['blob:pelura://localhost/1234', true],
    ['asset://localhost/a.png', false],
    ['https://asset.localhost/asset/a.png', false],
    ['/assets/128x128@2x-abc.png', false],
    ['data:image/png;base64,AAAA', false],
    ['', false],
    [null, false],
  ])('%j revoked: %s', (url, revoked) => {
    const spy = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {})
    revokeObjectUrl(url)
    expect(spy).toHaveBeenCalledTimes(revoked ? 1 : 0)
  })
})

describe('information panel texts', () => {
  it.each([
    ['photo.JPG', 'JPG'],
    ['archive.tar.gz', 'GZ'],
    ['README', '-'],
    ['trailing.', '-'],
    ['.hidden', 'HIDDEN'],
    [undefined, '-'],
  ])('extension of %j is %s', (name, ext) => {
    expect(fileExtensionOf(name)).toBe(ext)
  })

  it.each([
    [{ imageWidth: 6000, imageHeight: 4000 }, '6000 x 4000'],
    [{ imageWidth: 6000, imageHeight: 0 }, '-'],
    [{ imageWidth: null, imageHeight: 4000 }, '-'],
    [null, '-'],
  ])('dimensions of %j read %s', (meta, text) => {
    expect(dimensionTextOf(meta)).toBe(text)
  })
})

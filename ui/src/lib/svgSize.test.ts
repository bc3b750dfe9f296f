import { describe, expect, it } from 'vitest'
import { defaultSvgSize, svgSizeOf, svgSizeOfText } from './svgSize'

const svg = (attrs: string, prolog = '') => `${prolog}<svg xmlns="http://www.w3.org/2000/svg" ${attrs}><rect/></svg>`

describe('the size of an SVG', () => {
  it.each([
    ['width and height in pixels', 'width="640" height="480"', { width: 640, height: 480 }],
    ['width and height with px units', "width='64px' height='32px'", { width: 64, height: 32 }],
    ['width and height in points and millimetres', 'width="72pt" height="25.4mm"', { width: 96, height: 96 }],
    ['width and height win over the viewBox', 'width="100" height="50" viewBox="0 0 10 10"', { width: 100, height: 50 }],
    ['only a viewBox', 'viewBox="0 0 1200 800"', { width: 1200, height: 800 }],
    ['a viewBox with commas and an offset', 'viewBox="-5,-5,30,10"', { width: 30, height: 10 }],
    ['a width and a viewBox give the height by its aspect', 'width="600" viewBox="0 0 300 100"', { width: 600, height: 200 }],
    ['a height and a viewBox give the width by its aspect', 'height="50" viewBox="0 0 300 100"', { width: 150, height: 50 }],
    ['percentages count as no size', 'width="100%" height="100%" viewBox="0 0 40 20"', { width: 40, height: 20 }],
    ['neither gives the default', '', defaultSvgSize],
    ['only a width gives the default height', 'width="500"', { width: 500, height: 150 }],
    ['an empty or broken viewBox gives the default', 'viewBox="0 0 0 10"', defaultSvgSize],
  ])('%s', (_name, attrs, size) => {
    expect(svgSizeOfText(svg(attrs))).toEqual(size)
  })

  it('reads past the XML declaration, a doctype and comments that mention svg', () => {
    const prolog = '<?xml version="1.0"?>\n<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "x">\n<!-- <svg width="1" height="1"> -->\n'
    expect(svgSizeOfText(svg('width="320" height="240"', prolog))).toEqual({ width: 320, height: 240 })
  })

  it('reads the bytes of a document, and a text with no svg element gives the default', () => {
    expect(svgSizeOf(new TextEncoder().encode(svg('width="12" height="34"')).buffer)).toEqual({ width: 12, height: 34 })
    expect(svgSizeOf(new TextEncoder().encode('<?xml version="1.0"?><html/>').buffer)).toEqual(defaultSvgSize)
  })
})

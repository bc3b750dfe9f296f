import { describe, expect, it } from 'vitest'
import { languageOptions, translationResources } from '.'
import { hostTexts, localizeHostText, templateSlots, undecodableImageText, type LanguageCode } from './hostTexts'

const han = /\p{Script=Han}/u
const codes = languageOptions.map((o) => o.value) as LanguageCode[]
const nonCjk = codes.filter((code) => !['ja', 'zh-CN', 'zh-TW'].includes(code))

// The host's sources, read as text; the Chinese literals in them are its fixed texts.
const hostSources = import.meta.glob('../../../src/**/*.{cpp,h}', { query: '?raw', import: 'default', eager: true }) as Record<
  string,
  string
>

// Host texts that never reach the page: a diagnostic line on standard output,
// and the settings window's title, which the host translates itself.
const notShown = [/读取 RAW 失败，fallback 到 ImageMagick/, /^设置$/]

function hostLiterals(): Array<{ file: string; text: string }> {
  const out: Array<{ file: string; text: string }> = []
  for (const [file, source] of Object.entries(hostSources)) {
    if (file.includes('/window/window_titles.')) continue
    for (const match of source.matchAll(/"((?:[^"\\\n]|\\.)*)"/g)) {
      const text = match[1] as string
      if (han.test(text) && !notShown.some((re) => re.test(text))) out.push({ file, text })
    }
  }
  return out
}

describe('host text table', () => {
  it('has all nine languages for every entry, with the same slots and no empty text', () => {
    for (const entry of [...hostTexts, undecodableImageText]) {
      const source = entry['zh-CN']
      expect(Object.keys(entry).sort(), source).toEqual([...codes].sort())
      for (const code of codes) {
        expect(entry[code].trim(), `${source} (${code})`).not.toBe('')
        expect(templateSlots(entry[code]).sort(), `${source} (${code})`).toEqual(templateSlots(source).sort())
      }
      for (const code of nonCjk) expect(entry[code], `${source} (${code})`).not.toMatch(han)
    }
  })

  it('reads the host sources', () => {
    expect(Object.keys(hostSources).length).toBeGreaterThan(20)
    expect(hostLiterals().length).toBeGreaterThan(20)
  })

  it('finds the fixed texts in the host table alone', () => {
    const table = hostLiterals().filter(({ file }) => file.includes('/src/core/host_texts.'))
    expect(table.length).toBeGreaterThan(20)
    expect(hostLiterals().filter(({ file }) => !file.includes('/src/core/host_texts.'))).toEqual([])
  })

  it('covers every fixed text of the host', () => {
    const templates = hostTexts.map((entry) => entry['zh-CN'])
    for (const { file, text } of hostLiterals()) {
      // A whole text, or a piece of one the host puts together.
      const whole = !han.test(localizeHostText(text + (text.endsWith(': ') ? 'x' : ''), 'en'))
      const piece = templates.some((template) => template.split(/\{\w+\}/).some((part) => part.includes(text)))
      expect(whole || piece, `${file}: "${text}"`).toBe(true)
    }
  })
})

describe('localizeHostText', () => {
  it.each([
    ['不支持的文件格式', 'en', 'Unsupported file format'],
    ['不支持的文件格式', 'zh-CN', '不支持的文件格式'],
    ['无法创建缩略图', 'de', 'Miniaturansicht konnte nicht erstellt werden'],
    // The system's detail follows the translated prefix unchanged.
    [
      '操作失败: No application is registered as handling this file',
      'en',
      'Operation failed: No application is registered as handling this file',
    ],
    ['执行命令失败: ', 'fr', 'Échec de la commande : '],
    // Nested: a host text as the detail of a host prefix.
    ['操作失败: 该路径不是缩略图缓存目录', 'en', 'Operation failed: This path is not the thumbnail cache folder'],
    ['PSD 读取失败: improper image header', 'en', 'Could not read the PSD file: improper image header'],
    [
      'RAW 读取失败: Unsupported file format or not RAW file',
      'ru',
      'Не удалось прочитать файл RAW: Unsupported file format or not RAW file',
    ],
    ['HEIC 编码失败: x', 'ja', 'HEIC のエンコードに失敗しました: x'],
    [
      '文件过大: 2147483648 字节, 上限为 1073741824 字节 (1 GiB)',
      'en',
      'File too large: 2147483648 bytes, the limit is 1073741824 bytes (1 GiB)',
    ],
    ['图像过大: 70000 x 70000 像素, 上限为 134217728 像素', 'ko', '이미지가 너무 큽니다: 70000 x 70000픽셀, 상한은 134217728픽셀'],
    // A code outside the nine reads English, as the rest of the page does.
    ['文件过多: 列表上限为 100000 个文件', 'en', 'Too many files: the list holds at most 100000 files'],
    ['无法获取图片尺寸', 'xx', 'Could not get the image size'],
  ])('%s in %s', (text, language, expected) => {
    expect(localizeHostText(text, language)).toBe(expected)
  })

  it.each(['No such file or directory (os error 2)', '', '不支持的文件格式 ', 'PSD读取失败: x', '某个未知的错误'])(
    'passes an unknown text through as it comes: %j',
    (text) => {
      for (const code of codes) expect(localizeHostText(text, code)).toBe(text)
    },
  )

  it('leaves no Chinese in an English or German window for any host text with an English detail', () => {
    for (const entry of hostTexts) {
      const sample = entry['zh-CN']
        .replace('{fmt}', 'PSD')
        .replace(/\{(n|w|h|max)\}/g, '7')
        .replace('{tail}', '')
        .replace('{detail}', 'bad header')
      for (const code of ['en', 'de']) expect(localizeHostText(sample, code), sample).not.toMatch(han)
    }
  })
})

describe('settings window title', () => {
  it("the host's titles are the page's settings.title in every language", () => {
    const file = Object.entries(hostSources).find(([name]) => name.endsWith('/window/window_titles.cpp'))?.[1] ?? ''
    const source = file.slice(file.indexOf('settings_window_title('))
    const titles = Object.fromEntries([...source.matchAll(/\{"([\w-]+)", "([^"]+)"\}/g)].map((m) => [m[1], m[2]]))
    expect(Object.keys(titles).sort()).toEqual([...codes].sort())
    for (const code of codes) {
      expect(titles[code], code).toBe(translationResources[code].translation.settings.title)
    }
  })
})

import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import I18NextVue from 'i18next-vue'
import { installFakeBridge } from '../bridge/testing'
import { createImageItem } from '../composables/folder/imageItem'
import { i18n, initLocalization } from '../i18n'
import MetaPanel from './MetaPanel.vue'

let wrapper: VueWrapper | undefined

beforeAll(async () => {
  const b = installFakeBridge()
  await initLocalization('en')
  b.restore()
})
beforeEach(() => vi.useFakeTimers())
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  vi.useRealTimers()
})

const full = {
  fileExtension: 'JPG',
  formattedSize: '1.50 KB',
  formattedModified: 'mod',
  formattedCreated: 'made',
  dimensionText: '6000 x 4000',
  capturedAt: 'when',
  colorSpace: 'sRGB',
  colorProfile: 'Display P3',
  deviceManufacturer: 'Maker',
  deviceModel: 'Model 7',
  lensModel: 'Lens',
  focalLength: '50mm',
  isoSpeed: '100',
  flash: 'off',
  aperture: 'f/2.8',
  meteringMode: 'pattern',
  whiteBalance: 'auto',
  exposureMode: 'auto bracket',
  exposureBias: '0',
  exposureTime: '1/250',
  exposureProgram: 'manual',
  longitude: '1° 2\' 3.00" E',
  latitude: '4° 5\' 6.00" N',
  iptcDescription: 'caption',
}

function mountPanel(props: Record<string, unknown>) {
  wrapper = mount(MetaPanel, {
    props: { currentImage: createImageItem('/pics/photo.JPG'), ...props },
    global: { plugins: [[I18NextVue, { i18next: i18n }]] },
  })
  return wrapper
}

const labels = (w: VueWrapper) => w.findAll('dt').map((d) => d.text())
const bars = (w: VueWrapper) => w.findAll('.meta-skeleton')

describe('MetaPanel', () => {
  it('shows the 26 rows in order with their values', () => {
    const w = mountPanel(full)
    expect(labels(w)).toEqual([
      'File Name',
      'File Path',
      'Type',
      'Size',
      'Dimensions',
      'Created',
      'Modified',
      'Captured',
      'Color Space',
      'Color Profile',
      'Manufacturer',
      'Model',
      'Lens',
      'Focal Length',
      'ISO',
      'Flash',
      'Aperture',
      'Metering',
      'White Balance',
      'Exposure Mode',
      'Exposure Bias',
      'Exposure Time',
      'Exposure Program',
      'Longitude',
      'Latitude',
      'IPTC Description',
    ])
    const values = w.findAll('dd').map((d) => d.text())
    expect(values).toEqual([
      'photo.JPG',
      '/pics/photo.JPG',
      'JPG',
      '1.50 KB',
      '6000 x 4000',
      'made',
      'mod',
      'when',
      'sRGB',
      'Display P3',
      'Maker',
      'Model 7',
      'Lens',
      '50mm',
      '100',
      'off',
      'f/2.8',
      'pattern',
      'auto',
      'auto bracket',
      '0',
      '1/250',
      'manual',
      '1° 2\' 3.00" E',
      '4° 5\' 6.00" N',
      'caption',
    ])
  })

  it('hides missing camera rows but always shows the facts', () => {
    const w = mountPanel({
      fileExtension: 'JPG',
      formattedSize: '-',
      formattedModified: '-',
      formattedCreated: '-',
      dimensionText: '-',
      deviceModel: '',
      lensModel: null,
    })
    expect(labels(w)).toEqual(['File Name', 'File Path', 'Type', 'Size', 'Dimensions', 'Created', 'Modified'])
    expect(
      w
        .findAll('dd')
        .slice(3)
        .map((d) => d.text()),
    ).toEqual(['-', '-', '-', '-'])
  })

  it('shows no skeleton for an answer within 150 ms', async () => {
    const w = mountPanel({ ...full, loading: true })
    await vi.advanceTimersByTimeAsync(149)
    expect(bars(w)).toHaveLength(0)
    await w.setProps({ loading: false })
    await vi.advanceTimersByTimeAsync(500)
    expect(bars(w)).toHaveLength(0)
    expect(w.attributes('data-skeleton')).toBe('false')
  })

  it('after 150 ms shows all 23 optional rows with bars, values of the first three kept', async () => {
    const w = mountPanel({ fileExtension: 'JPG', formattedSize: '-', loading: false })
    await w.setProps({ loading: true })
    await vi.advanceTimersByTimeAsync(150)
    expect(labels(w)).toHaveLength(26)
    expect(bars(w)).toHaveLength(23)
    expect(bars(w)[0].attributes('style')).toContain('width: 40%')
    expect(bars(w)[22].attributes('style')).toContain('width: 90%')
    expect(
      w
        .findAll('dd')
        .slice(0, 3)
        .map((d) => d.text()),
    ).toEqual(['photo.JPG', '/pics/photo.JPG', 'JPG'])
    await w.setProps({ loading: false })
    expect(bars(w)).toHaveLength(0)
  })

  it('restarts the delay for each load', async () => {
    const w = mountPanel({ ...full, loading: true })
    await vi.advanceTimersByTimeAsync(100)
    await w.setProps({ loading: false })
    await w.setProps({ loading: true })
    await vi.advanceTimersByTimeAsync(100)
    expect(bars(w)).toHaveLength(0)
    await vi.advanceTimersByTimeAsync(50)
    expect(bars(w)).toHaveLength(23)
  })

  it('renders texts from files as text, never as markup', () => {
    const w = mountPanel({ ...full, iptcDescription: '<img src=x onerror=alert(1)>' })
    expect(w.find('img').exists()).toBe(false)
    expect(w.text()).toContain('<img src=x onerror=alert(1)>')
  })
})

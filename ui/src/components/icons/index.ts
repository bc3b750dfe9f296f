// The page's icons, drawn as inline SVG on a 24-unit grid in the current text colour.
import { defineComponent, h, type VNode } from 'vue'

type Shape = () => VNode[]

const stroke = { fill: 'none', stroke: 'currentColor', 'stroke-width': 2, 'stroke-linecap': 'round', 'stroke-linejoin': 'round' }
const line = (d: string) => h('path', { d, ...stroke })
const filled = (d: string) => h('path', { d, fill: 'currentColor' })

function icon(name: string, shape: Shape) {
  return defineComponent({
    name,
    props: { size: { type: Number, default: 18 } },
    setup(props) {
      return () =>
        h(
          'svg',
          { width: props.size, height: props.size, viewBox: '0 0 24 24', 'aria-hidden': 'true', focusable: 'false', class: 'icon' },
          shape(),
        )
    },
  })
}

export const IconChevronLeft = icon('IconChevronLeft', () => [line('M15 5l-7 7 7 7')])
export const IconChevronRight = icon('IconChevronRight', () => [line('M9 5l7 7-7 7')])
export const IconZoomOut = icon('IconZoomOut', () => [
  h('circle', { cx: 10.5, cy: 10.5, r: 6.5, ...stroke }),
  line('M15.5 15.5L20 20M7.5 10.5h6'),
])
export const IconZoomIn = icon('IconZoomIn', () => [
  h('circle', { cx: 10.5, cy: 10.5, r: 6.5, ...stroke }),
  line('M15.5 15.5L20 20M7.5 10.5h6M10.5 7.5v6'),
])
export const IconFitWindow = icon('IconFitWindow', () => [
  h('rect', { x: 3, y: 4, width: 18, height: 16, rx: 2, ...stroke }),
  line('M7 12h10M7 12l2-2M7 12l2 2M17 12l-2-2M17 12l-2 2'),
])
export const IconActualSize = icon('IconActualSize', () => [
  h('rect', { x: 3, y: 3, width: 18, height: 18, rx: 2, ...stroke }),
  line('M8 9.5l1.5-1V16M14.5 9.5l1.5-1V16'),
  h('circle', { cx: 12, cy: 10.5, r: 0.9, fill: 'currentColor' }),
  h('circle', { cx: 12, cy: 14, r: 0.9, fill: 'currentColor' }),
])
export const IconRotateRight = icon('IconRotateRight', () => [
  h('rect', { x: 4, y: 11, width: 11, height: 9, rx: 1.5, ...stroke }),
  line('M9 6.5h6a4 4 0 014 4V13M19 13l-2.2-2.2M19 13l2.2-2.2'),
])
export const IconFlipHorizontal = icon('IconFlipHorizontal', () => [
  line('M12 3v18'),
  h('path', { d: 'M9 6L3 18h6z', ...stroke }),
  h('path', { d: 'M15 6l6 12h-6z', ...stroke, 'stroke-dasharray': '2 2' }),
])
export const IconPlay = icon('IconPlay', () => [filled('M8 5.5v13a1 1 0 001.5.86l10.5-6.5a1 1 0 000-1.72L9.5 4.64A1 1 0 008 5.5z')])
export const IconPause = icon('IconPause', () => [
  h('rect', { x: 6, y: 5, width: 4, height: 14, rx: 1, fill: 'currentColor' }),
  h('rect', { x: 14, y: 5, width: 4, height: 14, rx: 1, fill: 'currentColor' }),
])
export const IconInfo = icon('IconInfo', () => [
  h('circle', { cx: 12, cy: 12, r: 9, ...stroke }),
  line('M12 11v6'),
  h('circle', { cx: 12, cy: 7.5, r: 1.2, fill: 'currentColor' }),
])
export const IconSearch = icon('IconSearch', () => [h('circle', { cx: 10.5, cy: 10.5, r: 6.5, ...stroke }), line('M15.5 15.5L20 20')])
export const IconClose = icon('IconClose', () => [line('M6 6l12 12M18 6L6 18')])
export const IconFolder = icon('IconFolder', () => [
  line('M3 7.5A1.5 1.5 0 014.5 6h4.6l2 2.2h8.4A1.5 1.5 0 0121 9.7v8.8a1.5 1.5 0 01-1.5 1.5h-15A1.5 1.5 0 013 18.5z'),
])

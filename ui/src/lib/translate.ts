import i18next from 'i18next'

export type Translate = (key: string, vars?: Record<string, unknown>) => string

// English texts for the keys this code uses, for a page whose translations are not loaded yet.
const englishFallback: Record<string, string> = {
  'status.loadFailed': 'Failed to load images: {{detail}}',
  'status.noImages': 'No previewable images in this folder',
  'status.thumbnailFailed': 'Failed to load thumbnails: {{detail}}',
  'viewer.prev': 'Previous',
  'viewer.next': 'Next',
}

function interpolate(text: string, vars: Record<string, unknown> = {}): string {
  return text.replace(/\{\{\s*(\w+)\s*\}\}/g, (_, name: string) => String(vars[name] ?? ''))
}

/** Translates through the page's i18next instance once it is ready. */
export const translate: Translate = (key, vars) => {
  if (i18next.isInitialized && i18next.exists(key)) return i18next.t(key, vars) as string
  return interpolate(englishFallback[key] ?? key, vars)
}

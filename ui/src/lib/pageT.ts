import { getCurrentInstance } from 'vue'
import { translate, type Translate } from './translate'

/**
 * The translation plugin's $t when the app installed it (reactive to language
 * switches), else the plain instance lookup.
 */
export function usePageT(): Translate {
  const pluginT = getCurrentInstance()?.appContext.config.globalProperties.$t as Translate | undefined
  return pluginT ? (key, vars) => pluginT(key, vars) : translate
}

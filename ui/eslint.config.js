// The page's lint: the Vue and TypeScript recommended rules; formatting is
// Prettier's, so the rules it owns are off.
import pluginVue from 'eslint-plugin-vue'
import { vueTsConfigs, withVueTs } from '@vue/eslint-config-typescript'
import skipFormatting from '@vue/eslint-config-prettier/skip-formatting'

export default withVueTs(
  { name: 'page/files', files: ['**/*.{ts,mts,vue}'] },
  { name: 'page/ignores', ignores: ['dist/**', 'node_modules/**'] },
  pluginVue.configs['flat/recommended'],
  vueTsConfigs.recommended,
  {
    // Tests mount small stand-in components beside each other.
    name: 'page/tests',
    files: ['**/*.test.ts'],
    rules: { 'vue/one-component-per-file': 'off' },
  },
  skipFormatting,
)

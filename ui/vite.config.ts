/// <reference types="vitest/config" />
import { defineConfig, type Plugin } from 'vite'
import vue from '@vitejs/plugin-vue'

// The theme chunk holds the early theme step and the command bridge, so
// that both run before the main script's own code.
const themeChunkModules = /\/src\/(theme\.ts|bridge\/)/

const themePreload = /\s*<link rel="modulepreload" crossorigin href="(\/assets\/theme-[^"]+\.js)">/

/**
 * The theme chunk becomes a module script of its own, ahead of the main
 * script: it runs as soon as it is parsed, so its early asks leave while the
 * main script is still being parsed, and the main script's import finds it
 * in the document's module map. A module-preload link's copy is not kept by
 * the engine's small cache and would be fetched a second time.
 */
function themeChunkFirst(): Plugin {
  return {
    name: 'theme-chunk-first',
    transformIndexHtml: {
      order: 'post',
      handler(html) {
        const preload = themePreload.exec(html)
        if (!preload) return html
        const script = `<script type="module" crossorigin src="${preload[1]}"></script>\n    `
        return html.replace(preload[0], '').replace('<script type="module"', `${script}<script type="module"`)
      },
    },
  }
}

export default defineConfig({
  plugins: [vue(), themeChunkFirst()],
  base: '/',
  build: {
    outDir: 'dist',
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rolldownOptions: {
      output: {
        entryFileNames: 'assets/[name]-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: 'assets/[name]-[hash][extname]',
        codeSplitting: {
          groups: [{ name: 'theme', test: themeChunkModules }],
        },
      },
    },
  },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.ts'],
  },
})

import { describe, expect, it } from 'vitest'

const raw = (files: Record<string, unknown>) => files as Record<string, string>
const commandTable =
  Object.values(raw(import.meta.glob('../../../src/app/command_table.cpp', { query: '?raw', import: 'default', eager: true })))[0] ?? ''
const hostModule = Object.values(raw(import.meta.glob('./host.ts', { query: '?raw', import: 'default', eager: true })))[0] ?? ''
const componentSources = raw(
  import.meta.glob(['../components/**/*.{vue,ts}', '!../components/**/*.test.ts'], { query: '?raw', import: 'default', eager: true }),
)

const tableNames = [...commandTable.matchAll(/\{"([a-z_]+)", Execution::/g)].map((m) => m[1]!)
const moduleNames = [...hostModule.matchAll(/invoke\('([a-z_]+)'/g)].map((m) => m[1]!)

describe('host command module', () => {
  it('has one function for each command of the host table, and none the host lacks', () => {
    expect(tableNames.length).toBeGreaterThan(20)
    expect([...moduleNames].sort()).toEqual([...tableNames].sort())
  })

  it('is the only way components reach a host command', () => {
    expect(Object.keys(componentSources).length).toBeGreaterThan(10)
    const named = Object.entries(componentSources).flatMap(([file, text]) =>
      tableNames.filter((name) => new RegExp(`['"\`]${name}['"\`]`).test(text)).map((name) => `${file}: ${name}`),
    )
    expect(named).toEqual([])
    for (const [file, text] of Object.entries(componentSources)) expect(text, file).not.toMatch(/\binvoke\b/)
  })
})

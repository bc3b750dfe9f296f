// A small W3C WebDriver client: just the endpoints the end-to-end tests use.

export class WebDriverError extends Error {}

export class Session {
  constructor(base, id) {
    this.base = base
    this.id = id
  }

  static async create(base, capabilities = {}) {
    const value = await request(base, 'POST', '/session', { capabilities })
    return new Session(base, value.sessionId)
  }

  cmd(method, path, body) {
    return request(this.base, method, `/session/${this.id}${path}`, body)
  }

  execute(script, ...args) {
    return this.cmd('POST', '/execute/sync', { script, args })
  }

  /** Runs `body` as an async function body; its return value is the result. */
  run(body, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      (async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1))
        .then((v) => done({ ok: v === undefined ? null : v }), (e) => done({ err: String(e && e.message || e) }))`
    return this.cmd('POST', '/execute/async', { script, args }).then((r) => {
      if (r && 'err' in r) throw new WebDriverError(r.err)
      return r ? r.ok : r
    })
  }

  url() {
    return this.cmd('GET', '/url')
  }
  handles() {
    return this.cmd('GET', '/window/handles')
  }
  handle() {
    return this.cmd('GET', '/window')
  }
  switchTo(handle) {
    return this.cmd('POST', '/window', { handle })
  }
  closeWindow() {
    return this.cmd('DELETE', '/window')
  }
  async screenshot() {
    return Buffer.from(await this.cmd('GET', '/screenshot'), 'base64')
  }
  async find(css) {
    const v = await this.cmd('POST', '/element', { using: 'css selector', value: css })
    return Object.values(v)[0]
  }
  async findAll(css) {
    const v = await this.cmd('POST', '/elements', { using: 'css selector', value: css })
    return v.map((e) => Object.values(e)[0])
  }
  click(element) {
    return this.cmd('POST', `/element/${element}/click`, {})
  }
  text(element) {
    return this.cmd('GET', `/element/${element}/text`)
  }
  /** W3C actions, e.g. [{type:'key', id:'k', actions:[{type:'keyDown', value:'\uE00C'}, ...]}] */
  actions(sources) {
    return this.cmd('POST', '/actions', { actions: sources })
  }
  releaseActions() {
    return this.cmd('DELETE', '/actions')
  }
  async pressKey(value) {
    await this.actions([{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value }, { type: 'keyUp', value }] }])
  }
  delete() {
    return request(this.base, 'DELETE', `/session/${this.id}`).catch(() => {})
  }
}

async function request(base, method, path, body) {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  })
  const text = await response.text()
  let json
  try {
    json = JSON.parse(text)
  } catch {
    throw new WebDriverError(`${method} ${path}: ${response.status} ${text}`)
  }
  if (!response.ok || (json.value && json.value.error)) {
    throw new WebDriverError(`${method} ${path}: ${json.value?.error} ${json.value?.message ?? ''}`)
  }
  return json.value
}

// Measures how long the page's thread goes without running a 10 ms timer:
// the longest wait overall, and the longest that did not overlap the arrival
// of an image's bytes from the host (the bridge's own share is measured by
// the host's benchmarks).

/** Starts the probe in the current window's page. */
export function startStallProbe(session) {
  return session.execute(`window.__gap = { last: performance.now(), max: 0, own: 0, receiving: 0, since: 0 };
      const plain = window.fetch;
      window.fetch = async (url, init) => {
        if (!String(url).includes('decode_image_bytes')) return plain(url, init);
        __gap.receiving++;
        try {
          const r = await plain(url, init);
          const body = await r.arrayBuffer();
          return new Response(body, { status: r.status, headers: r.headers });
        } finally { __gap.receiving--; __gap.since = performance.now() }
      };
      window.__gapTimer = setInterval(() => {
        const t = performance.now(), g = t - __gap.last;
        __gap.max = Math.max(__gap.max, g);
        if (!__gap.receiving && __gap.since < __gap.last) __gap.own = Math.max(__gap.own, g);
        __gap.last = t;
      }, 10)`)
}

/** Stops the probe; resolves to { stall, own } in milliseconds. */
export async function stopStallProbe(session) {
  const [stall, own] = await session.execute('clearInterval(window.__gapTimer); return [__gap.max, __gap.own]')
  return { stall, own }
}

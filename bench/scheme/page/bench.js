// Fetches the same files through vesk://, the shell's file server and a local nginx and reports,
// per source and case, the best of several rounds as
//   "bench SOURCE CASE SECONDS BYTES FILES"
// then asks the shell to quit.
(function () {
  'use strict';
  const post = (m) => window.webkit.messageHandlers.vesk.postMessage(m);
  const log = (msg) => post({ cmd: 'log', level: 'info', msg: msg });
  const params = new URLSearchParams(location.search);
  const port = params.get('port');
  const rounds = Number(params.get('rounds') || 3);
  const bigSize = 64 * 1024 * 1024;
  const rangeSize = 1024 * 1024;
  const smallCount = 2000;
  const inFlight = 6; // the engine's usual limit of connections per host

  // "vesk" and "route" name the same files: the shell runs the page twice,
  // once with its file server off (the scheme handler alone) and once with it.
  const sources = { vesk: 'vesk://game/', route: 'vesk://game/', nginx: 'http://127.0.0.1:' + port + '/' };
  // "only=route,whole" narrows the run to the named sources and cases (for profiling).
  const only = (params.get('only') || '').split(',').filter(Boolean);
  const wanted = (name) => only.length === 0 || only.includes(name) ||
    !only.some((o) => o in sources) && name in sources || !only.some((o) => o in cases) && name in cases;

  async function take(url, init, expected) {
    const response = await fetch(url, Object.assign({ cache: 'no-store' }, init));
    const body = await response.arrayBuffer();
    if (body.byteLength !== expected) throw new Error(url + ': ' + response.status + ', ' + body.byteLength + ' bytes');
    return body.byteLength;
  }

  // Runs jobs with at most `inFlight` at a time; returns the bytes moved.
  async function pool(jobs) {
    let next = 0;
    let bytes = 0;
    async function worker() {
      while (next < jobs.length) {
        const moved = await jobs[next++]();
        bytes += moved;
      }
    }
    await Promise.all(Array.from({ length: inFlight }, worker));
    return bytes;
  }

  const cases = {
    whole: (base) => [() => take(base + 'data/big.bin', {}, bigSize)],
    ranges: (base) => Array.from({ length: bigSize / rangeSize }, (_, i) => () => {
      const first = i * rangeSize;
      return take(base + 'data/big.bin', { headers: { Range: 'bytes=' + first + '-' + (first + rangeSize - 1) } }, rangeSize);
    }),
    small: (base) => Array.from({ length: smallCount }, (_, i) => () =>
      take(base + 'small/f' + String(i).padStart(4, '0') + '.bin', {}, 4096)),
  };

  async function measure(source, name) {
    const jobs = cases[name](sources[source]);
    const start = performance.now();
    const bytes = await pool(jobs);
    return { seconds: (performance.now() - start) / 1000, bytes: bytes, files: jobs.length };
  }

  async function main() {
    const best = {};
    // Round 0 warms the page cache and both servers; it is not counted.
    for (let round = 0; round <= rounds; round++) {
      for (const name of Object.keys(cases).filter(wanted)) {
        // Each round starts with another source, and each load gets a quiet
        // moment first, so none always follows the slow vesk:// load's clean-up.
        const order = Object.keys(sources).filter(wanted);
        for (let i = 0; i < round % order.length; i++) order.push(order.shift());
        for (const source of order) {
          await new Promise((resolve) => setTimeout(resolve, 300));
          const result = await measure(source, name);
          log('round ' + round + ' ' + source + ' ' + name + ' ' + result.seconds.toFixed(4));
          const key = source + ' ' + name;
          if (round > 0 && (!best[key] || result.seconds < best[key].seconds)) best[key] = result;
        }
      }
    }
    for (const key of Object.keys(best)) {
      const r = best[key];
      log('bench ' + key + ' ' + r.seconds.toFixed(4) + ' ' + r.bytes + ' ' + r.files);
    }
  }

  main().catch((e) => log('bench failed: ' + (e && e.message ? e.message : e)))
    .finally(() => post({ cmd: 'quit' }));
})();

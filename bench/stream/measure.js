// Page calls while a large answer streams in: `call` is made again and again, each awaited before the
// next, first for `idle_ms` with nothing else going on, then for as long as `address` streams into the
// page, its body read as it comes or, with `whole_body`, taken whole. Each call's wait is timed in the
// page.
async function measureCallsDuringStream(call, address, idle_ms, whole_body) {
  const summary = (waits) => {
    const sorted = [...waits].sort((a, b) => a - b);
    const at = (fraction) => sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * fraction))];
    return { calls: waits.length, median_ms: at(0.5), p99_ms: at(0.99), max_ms: sorted[sorted.length - 1] };
  };
  const idle = [];
  const idle_start = performance.now();
  while (performance.now() - idle_start < idle_ms) {
    const before = performance.now();
    await call();
    idle.push(performance.now() - before);
  }
  let bytes = 0;
  let ended = null;
  const started = performance.now();
  fetch(address).then(async (answer) => {
    if (whole_body) {
      bytes = (await answer.arrayBuffer()).byteLength;
      return;
    }
    const reader = answer.body.getReader();
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      bytes += value.length;
    }
  }).catch(() => {}).then(() => { ended = performance.now(); });
  const during = [];
  // A call that answers a number tells how long the native side's loop was held up meanwhile.
  let loop_held_ms = null;
  let longest_at_ms = 0;
  while (ended === null) {
    const before = performance.now();
    const answer = await call();
    const wait = performance.now() - before;
    if (wait > Math.max(...during.slice(-1), 0) && wait >= Math.max(0, ...during)) longest_at_ms = before - started;
    during.push(wait);
    if (typeof answer === 'number') loop_held_ms = Math.max(loop_held_ms || 0, answer);
  }
  return { bytes, stream_ms: ended - started, idle: summary(idle), during: summary(during), loop_held_ms,
           longest_at_ms };
}

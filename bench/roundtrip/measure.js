// Times `batches` × `batch_size` calls of `call` in a row, each awaited before the next, as the page
// sees them. The engine's clock is coarse (a millisecond), so each figure is the mean call of one
// batch; the median and the 99th percentile are taken over the batches.
async function measureRoundTrips(call, batches, batch_size) {
  for (let i = 0; i < 100; i++) await call();
  const per_call = [];
  for (let batch = 0; batch < batches; batch++) {
    const before = performance.now();
    for (let i = 0; i < batch_size; i++) await call();
    per_call.push(((performance.now() - before) / batch_size) * 1000);
  }
  const mean = per_call.reduce((sum, value) => sum + value, 0) / per_call.length;
  per_call.sort((a, b) => a - b);
  const at = (fraction) => per_call[Math.min(per_call.length - 1, Math.floor(per_call.length * fraction))];
  return { calls: batches * batch_size, median_us: at(0.5), p99_us: at(0.99), mean_us: mean };
}

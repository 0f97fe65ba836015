// Serving the script bundle against the bare cost of decoding its stream once into a buffer of the
// right size, which no lookup can beat.

#include "assets/embedded_page.h"
#include "base/process.h"
#include "serving/asset_request_handler.h"

#include <benchmark/benchmark.h>
#include <brotli/decode.h>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace {

using namespace kestrova;

// Four benchmarks time the same script bundle at growing distances from its stored stream: two
// plain Brotli decodes of the table entry, the table's lookup, and the request handler answering
// the bundle's URL. Each takes the decoded size from the table and ends with report, so all four
// print the same byte rate and counters and can be compared directly.
constexpr char const* SCRIPT_KEY = "/assets/index-CJpe05xx.js";

assets::EmbeddedAsset const& script_entry()
{
    for (auto const& entry : assets::embedded_asset_table().entries()) {
        if (entry.key == SCRIPT_KEY)
            return entry;
    }
    // Thrown only when no entry carries the key, so a renamed bundle stops the run instead of
    // timing nothing.
    throw std::runtime_error("the bench page has no script bundle");
}

void report(benchmark::State& state, std::size_t decoded_size)
{
    // Counts decoded bytes per iteration: 1,000 iterations of a 200,000-byte bundle report
    // 200,000,000 bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * decoded_size));
    // Putting the stored stream's length beside the decoded length shows the compression ratio in
    // the output.
    state.counters["compressed"] = static_cast<double>(script_entry().data.size());
    state.counters["decoded"] = static_cast<double>(decoded_size);
}

void bare_decode(benchmark::State& state)
{
    auto const& entry = script_entry();
    auto const decoded_size = assets::embedded_asset_table().lookup(SCRIPT_KEY)->size();
    // Allocated once outside the loop, so only the decoding itself is timed.
    std::string output(decoded_size, '\0');
    for (auto _ : state) {
        // Reset each pass because BrotliDecoderDecompress reads size as the buffer's capacity and
        // writes back the decoded length.
        std::size_t size = output.size();
        auto const result = BrotliDecoderDecompress(
            entry.data.size(), entry.data.data(), &size, reinterpret_cast<std::uint8_t*>(output.data()));
        // A decode of a different length also fails, since the buffer is sized exactly to the
        // table's answer.
        if (result != BROTLI_DECODER_RESULT_SUCCESS || size != decoded_size)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(output.data());
        // Keeps the compiler from dropping the writes into output as unused.
        benchmark::ClobberMemory();
    }
    report(state, decoded_size);
}

// The same, but into a new buffer per decode, as a lookup hands out: the fair limit for an answer
// whose bytes the caller owns.
void bare_decode_new_buffer(benchmark::State& state)
{
    auto const& entry = script_entry();
    auto const decoded_size = assets::embedded_asset_table().lookup(SCRIPT_KEY)->size();
    for (auto _ : state) {
        // The bytes are left uninitialised, so the allocation is timed without zeroing them.
        auto output = std::make_unique_for_overwrite<std::uint8_t[]>(decoded_size);
        std::size_t size = decoded_size;
        auto const result
            = BrotliDecoderDecompress(entry.data.size(), entry.data.data(), &size, output.get());
        if (result != BROTLI_DECODER_RESULT_SUCCESS || size != decoded_size)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(output.get());
        benchmark::ClobberMemory();
    }
    report(state, decoded_size);
}

void lookup(benchmark::State& state)
{
    auto const& table = assets::embedded_asset_table();
    std::size_t decoded_size = 0;
    for (auto _ : state) {
        auto bytes = table.lookup(SCRIPT_KEY);
        // Kept from the last lookup only for report after the loop.
        decoded_size = bytes->size();
        benchmark::DoNotOptimize(bytes);
    }
    report(state, decoded_size);
}

void whole_answer(benchmark::State& state)
{
    std::ostringstream errors;
    // The handler gets its own shared table built from the embedded one, and writes any trouble to
    // errors, which is checked after the loop.
    serving::AssetRequestHandler const handler(
        std::make_shared<assets::EmbeddedAssetTable const>(assets::embedded_asset_table()),
        "kestrova://localhost", errors);
    std::size_t decoded_size = 0;
    for (auto _ : state) {
        auto response = handler.answer("kestrova://localhost/assets/index-CJpe05xx.js");
        decoded_size = response->body.size();
        benchmark::DoNotOptimize(response);
    }
    // Anything the handler wrote to errors during the loop fails the whole run.
    if (!errors.str().empty())
        state.SkipWithError("the script bundle was not found");
    report(state, decoded_size);
}

BENCHMARK(bare_decode)->Unit(benchmark::kMicrosecond);
BENCHMARK(bare_decode_new_buffer)->Unit(benchmark::kMicrosecond);
BENCHMARK(lookup)->Unit(benchmark::kMicrosecond);
BENCHMARK(whole_answer)->Unit(benchmark::kMicrosecond);

} // namespace

// The program keeps freed memory for its answers, so the measurement does the same.
int main(int argc, char** argv)
{
    // Set before the benchmark library starts, so every benchmark allocates under the same
    // setting.
    kestrova::process::keep_freed_memory();
    benchmark::Initialize(&argc, argv);
    // An unknown flag ends the program with status 1 instead of being ignored.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

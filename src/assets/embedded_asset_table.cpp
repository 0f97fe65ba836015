/*
 * Serves the embedded page's files. lookup finds an entry by its exact key in the perfect-hash
 * index and decodes its Brotli stream into a new string, and hashes_for_page joins the global
 * content-security hashes with those of one page. The decoder reads its input in pieces of
 * PIECE_SIZE bytes and drains its output through a stack buffer of the same size until the stream
 * ends. A damaged or cut-short stream yields nothing.
 */
#include "assets/embedded_asset_table.h"

#include <algorithm>
#include <brotli/decode.h>
#include <memory>

namespace kestrova::assets {

namespace {

// Used both as the largest piece of input handed to the decoder and as the size of the output
// buffer for each round.
constexpr std::size_t PIECE_SIZE = 4096;

// Lets unique_ptr destroy the decoder on every return, and also when result.append throws.
struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

} // namespace

EmbeddedAssetTable::EmbeddedAssetTable(
    AssetIndex assets, std::span<CspHash const> global_hashes, PageHashIndex page_hashes)
    : m_assets(assets)
    , m_global_hashes(global_hashes)
    , m_page_hashes(page_hashes)
{ }

std::optional<std::string> EmbeddedAssetTable::lookup(std::string_view key) const
{
    auto const* entry = m_assets.find(key);
    if (!entry)
        return std::nullopt;
    return decompress_brotli_stream(entry->data);
}

std::vector<CspHash> EmbeddedAssetTable::hashes_for_page(std::string_view page_key) const
{
    // The global hashes always come first; a page without its own entry gets only them.
    std::vector<CspHash> hashes(m_global_hashes.begin(), m_global_hashes.end());
    if (auto const* page = m_page_hashes.find(page_key))
        hashes.insert(hashes.end(), page->hashes.begin(), page->hashes.end());
    return hashes;
}

std::optional<std::string> decompress_brotli_stream(std::span<std::uint8_t const> stream)
{
    std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    // A failed creation throws rather than returning nothing, so it is never mistaken for a
    // damaged stream.
    if (!decoder)
        throw std::bad_alloc();

    std::string result;
    // The compressed size is only a lower guess for the output, which is usually larger.
    result.reserve(stream.size());
    std::uint8_t output[PIECE_SIZE];

    std::size_t fed = 0;
    std::uint8_t const* next_in = nullptr;
    std::size_t available_in = 0;
    while (true) {
        // New input is handed over only once the decoder has used up the last piece, e.g. a
        // 10000-byte stream goes in as 4096, 4096 and 1808 bytes.
        if (available_in == 0 && fed < stream.size()) {
            next_in = stream.data() + fed;
            available_in = std::min(PIECE_SIZE, stream.size() - fed);
            fed += available_in;
        }
        std::uint8_t* next_out = output;
        std::size_t available_out = sizeof output;
        auto const status = BrotliDecoderDecompressStream(
            decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        // available_out counts the unused room, so this appends exactly the bytes written in this
        // round.
        result.append(reinterpret_cast<char const*>(output), sizeof output - available_out);

        switch (status) {
        case BROTLI_DECODER_RESULT_SUCCESS:
            return result;
        // The output buffer was full; the next round gives it a fresh one and keeps the remaining
        // input.
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
            break;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
            // All input is consumed and the decoder still wants more, so the stream is cut short.
            if (available_in == 0 && fed == stream.size())
                return std::nullopt;
            break;
        case BROTLI_DECODER_RESULT_ERROR:
            return std::nullopt;
        }
    }
}

} // namespace kestrova::assets

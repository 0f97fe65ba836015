// Arbitrary keys and addresses against the fixture page: a hit is exactly an embedded file's bytes.

#include "assets/embedded_page.h"
#include "serving/asset_request_handler.h"
#include "text/utf8.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

namespace {

using namespace kestrova;

// Calls abort directly, so the check stays in force even in builds where assert is compiled out.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

class NullBuffer : public std::streambuf {
protected:
    // Returning c rather than EOF keeps the stream from entering a failed state.
    int overflow(int c) override { return c; }
    // Reports every character as written, so nothing is buffered and nothing fails.
    std::streamsize xsputn(char const*, std::streamsize count) override { return count; }
};

struct Page {
    // The std::less<> comparator lets find take the fuzzer's string_view without building a
    // string.
    std::map<std::string, std::string, std::less<>> files;
    NullBuffer null_buffer;
    // Declared after null_buffer, so the buffer already exists when the stream is built on it.
    std::ostream errors { &null_buffer };
    std::unique_ptr<serving::AssetRequestHandler> handler;

    Page()
    {
        auto const& table = assets::embedded_asset_table();
        // Decodes every file once, independently of lookup, so the two results can be compared.
        for (auto const& entry : table.entries())
            files.emplace(std::string(entry.key), *assets::decompress_brotli_stream(entry.data));
        handler = std::make_unique<serving::AssetRequestHandler>(
            std::make_shared<assets::EmbeddedAssetTable const>(table), "kestrova://localhost", errors);
    }
};

Page& page()
{
    // Built on first use only, so the decoding happens once for all runs.
    static Page instance;
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const key(reinterpret_cast<char const*>(data), size);
    auto& fixture = page();

    auto const found = assets::embedded_asset_table().lookup(key);
    auto const file = fixture.files.find(key);
    // A lookup hits exactly for the keys listed in the table's entries.
    check(found.has_value() == (file != fixture.files.end()));
    if (found)
        check(*found == file->second);

    // The fixture holds "/index.html", so every address gets an answer: one of the files.
    auto const answer = fixture.handler->answer("kestrova://localhost/" + std::string(key));
    check(answer.has_value());
    check(answer->status == 200);
    bool matches_a_file = false;
    for (auto const& [name, bytes] : fixture.files) {
        // HTML files are served after UTF-8 repair, so they are compared in that form; all other
        // files are compared byte for byte.
        auto const served = name.ends_with(".html") ? text::repair_utf8(bytes) : bytes;
        matches_a_file = matches_a_file || answer->body == served;
    }
    check(matches_a_file);
    return 0;
}

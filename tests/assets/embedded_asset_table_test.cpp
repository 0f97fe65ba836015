/*
 * Checks the program's embedded asset table against the fixture page files. A lookup matches a
 * path exactly and returns its own copy of the decompressed bytes. Every stored stream is Brotli
 * with a 22-bit window, and a cut or damaged stream gives no value. The CSP hashes match the
 * script's SHA-256. Most tests use the built-in table from embedded_asset_table(). The damage test
 * builds its own table through test_support::TestTable so it can swap streams, and the page-hash
 * test builds a table directly from a perfect-hash layout.
 */
#include "assets/embedded_page.h"
#include "test_table.h"

#include <brotli/decode.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sstream>

namespace {

using namespace kestrova::assets;

// Reads a file below the fixture page directory whole and in binary mode; a file that cannot be
// opened yields an empty string, so the comparison fails instead of the test crashing.
std::string read_fixture(std::string const& relative)
{
    std::ifstream in(std::filesystem::path(KESTROVA_FIXTURE_PAGE_DIR) / relative, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

// Formats the SHA-256 digest of the bytes as a CSP hash source: the 32 digest bytes Base64-encode
// to 44 characters, and with the 8-character 'sha256- prefix and the closing quote the result has
// 53 characters, the length the hash test checks.
std::string csp_source_of(std::string const& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    // EVP_EncodeBlock ends its output with a NUL, which the std::string constructor below relies
    // on; 64 bytes hold the 44 characters of a SHA-256 digest and that terminator.
    unsigned char base64[64] = {};
    EVP_EncodeBlock(base64, digest, static_cast<int>(size));
    return "'sha256-" + std::string(reinterpret_cast<char*>(base64)) + "'";
}

TEST(EmbeddedAssetTable, EveryFileOfThePageDirectoryIsFoundByItsAssetPath)
{
    auto const& table = embedded_asset_table();
    // The fixture page has exactly three files: the HTML page, one script and one stylesheet.
    EXPECT_EQ(table.entries().size(), 3u);
    for (auto relative : { "index.html", "assets/index-CJpe05xx.js", "assets/index-xKRCLr7N.css" }) {
        // A key is the file's path under the page directory with a leading slash added.
        auto const bytes = table.lookup(std::string("/") + relative);
        ASSERT_TRUE(bytes) << relative;
        EXPECT_EQ(*bytes, read_fixture(relative)) << relative;
    }
    EXPECT_TRUE(table.lookup("/index.html")->starts_with("<!doctype html>"));
}

TEST(EmbeddedAssetTable, KeysMatchExactlyOrNotAtAll)
{
    auto const& table = embedded_asset_table();
    // Each near miss differs from a real key only in letter case, a missing or extra slash, or
    // being a prefix or other path; none may match, so keys are compared byte for byte with no
    // normalisation.
    for (auto key : { "index.html", "/INDEX.HTML", "/index.html/", "/dashboard", "/assets/index-cjpe05xx.js",
             "/assets", "/", "", "//index.html" }) {
        EXPECT_FALSE(table.lookup(key)) << key;
    }
    // Twelve bytes: the real key plus a trailing NUL; it must not match, so keys are compared with
    // their full length and not as C strings.
    EXPECT_FALSE(table.lookup(std::string_view("/index.html\0", 12)));
}

TEST(EmbeddedAssetTable, TwoLookupsGiveEqualIndependentBuffers)
{
    auto const& table = embedded_asset_table();
    auto first = table.lookup("/assets/index-xKRCLr7N.css");
    auto const second = table.lookup("/assets/index-xKRCLr7N.css");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second);
    (*first)[0] = '#';
    EXPECT_NE(*first, *second);
    EXPECT_EQ(*table.lookup("/assets/index-xKRCLr7N.css"), *second);
}

TEST(EmbeddedAssetTable, StreamsAreBrotliWithATwentyTwoBitWindow)
{
    for (auto const& entry : embedded_asset_table().entries()) {
        ASSERT_FALSE(entry.data.empty());
        // WBITS: a set first bit, then 5 in the next three bits (LSB first) means 17 + 5 = 22.
        EXPECT_EQ(entry.data[0] & 0x0f, 0x0b) << entry.key;
    }
}

// Runs a one-call Brotli decode into a buffer one byte larger than the expected output, so only a
// stream that decodes within that size counts as success; it shows the damaged stream below is
// rejected by the library itself, not only by the table.
bool one_shot_decodes(std::string const& stream, std::size_t decoded_size)
{
    std::string out(decoded_size + 1, '\0');
    std::size_t size = out.size();
    return BrotliDecoderDecompress(stream.size(), reinterpret_cast<std::uint8_t const*>(stream.data()), &size,
               reinterpret_cast<std::uint8_t*>(out.data()))
        == BROTLI_DECODER_RESULT_SUCCESS;
}

TEST(EmbeddedAssetTable, DamagedOrCutStreamGivesNothing)
{
    auto const script = read_fixture("assets/index-CJpe05xx.js");
    // A table of its own, so that streams can be replaced; the script fixture makes a stream long
    // enough to span several of the decoder's input pieces.
    test_support::TestTable built({ { "/index.html", "<!doctype html>\n" }, { "/app.js", script } });
    auto const whole = built.stream("/app.js");
    // The cut points include piece boundaries of the decoder's 4,096-byte input.
    ASSERT_GT(whole.size(), 2 * 4096u);
    ASSERT_EQ(*built.table()->lookup("/app.js"), script);

    // Lengths 0 and 1 leave the header incomplete; 4096 and 4097 end exactly at and one byte past
    // the first input piece; half and all but one byte cut the data. Each must give no value
    // rather than a partial file.
    for (std::size_t length : { std::size_t { 0 }, std::size_t { 1 }, std::size_t { 4096 },
             std::size_t { 4097 }, whole.size() / 2, whole.size() - 1 }) {
        built.replace_stream("/app.js", whole.substr(0, length));
        EXPECT_FALSE(built.table()->lookup("/app.js")) << "cut to " << length << " bytes";
    }

    // A window-size code that the format reserves.
    std::string damaged = whole;
    damaged[0] = '\x11';
    // The library itself rejects these bytes, so the failure below comes from the stream and not
    // from how the table reads it.
    ASSERT_FALSE(one_shot_decodes(damaged, script.size()));
    built.replace_stream("/app.js", damaged);
    EXPECT_FALSE(built.table()->lookup("/app.js"));
    // The other entry still decodes, so a bad stream fails only its own lookup.
    EXPECT_TRUE(built.table()->lookup("/index.html"));
}

TEST(EmbeddedAssetTable, GlobalHashIsTheScriptsSha256AsAHashSource)
{
    auto const& table = embedded_asset_table();
    auto const script = table.lookup("/assets/index-CJpe05xx.js");
    ASSERT_TRUE(script);
    // The page has one global hash, a script hash for its single script file.
    ASSERT_EQ(table.global_hashes().size(), 1u);
    auto const& hash = table.global_hashes()[0];
    EXPECT_EQ(hash.kind, CspHashKind::Script);
    // The expected source is computed from the decompressed script, so it follows whatever the
    // fixture script holds.
    EXPECT_EQ(hash.text, csp_source_of(*script));
    EXPECT_EQ(hash.text.size(), 53u);
}

TEST(EmbeddedAssetTable, HashesForPageAddThePagesOwnToTheGlobalOnes)
{
    // The program's per-page table is empty: every page gets the global hashes alone.
    auto const& table = embedded_asset_table();
    for (auto page : { "/index.html", "/other.html", "" }) {
        auto const hashes = table.hashes_for_page(page);
        EXPECT_EQ(hashes, std::vector<CspHash>(table.global_hashes().begin(), table.global_hashes().end()))
            << page;
    }

    CspHash const global[] = { { CspHashKind::Script, "'sha256-global'" } };
    CspHash const own[] = { { CspHashKind::Style, "'sha256-own'" } };
    std::vector<std::string> const page_keys { "/index.html" };
    auto const layout = find_perfect_hash(page_keys, 9);
    ASSERT_TRUE(layout);
    PageCspHashes const pages[] = { { "/index.html", own } };
    // An empty asset index with a page-hash index over that layout: /index.html gets the global
    // script hash followed by its own style hash, any other page gets the global hash alone, and
    // no page bytes are served.
    EmbeddedAssetTable const with_page_hashes { AssetIndex {}, global,
        PageHashIndex { layout->hash_key, layout->displacements, pages } };
    EXPECT_EQ(with_page_hashes.hashes_for_page("/index.html"), (std::vector<CspHash> { global[0], own[0] }));
    EXPECT_EQ(with_page_hashes.hashes_for_page("/dashboard"), (std::vector<CspHash> { global[0] }));
    EXPECT_FALSE(with_page_hashes.lookup("/index.html"));
}

} // namespace

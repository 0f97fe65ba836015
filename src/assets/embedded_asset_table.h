#pragma once

// The page's files as compiled into the program: each file's bytes as one Brotli stream, found by
// its AssetPath through a perfect-hash table, plus the content-security hashes of its scripts.

#include "assets/perfect_hash.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::assets {

struct EmbeddedAsset {
    std::string_view key;
    // One complete Brotli stream.
    std::span<std::uint8_t const> data;
};

enum class CspHashKind { Script, Style };

// A content-security-policy hash source, e.g. 'sha256-<Base64 digest>'.
struct CspHash {
    CspHashKind kind { CspHashKind::Script };
    std::string_view text;
    bool operator==(CspHash const&) const = default;
};

// The hashes that belong to one HTML page only, keyed by the page's AssetPath.
struct PageCspHashes {
    std::string_view key;
    std::span<CspHash const> hashes;
};

using AssetIndex = PerfectHashTable<EmbeddedAsset>;
using PageHashIndex = PerfectHashTable<PageCspHashes>;

// Immutable after construction; every member refers to constant data that outlives the table, so
// lookups may run on any thread at the same time.
class EmbeddedAssetTable {
public:
    EmbeddedAssetTable(AssetIndex assets, std::span<CspHash const> global_hashes, PageHashIndex page_hashes);

    // The decompressed bytes of the entry with exactly this key, as a new buffer. Nothing for any
    // other key and for an entry whose stream does not decode to its end.
    std::optional<std::string> lookup(std::string_view key) const;

    // The global hashes followed by those the per-page table holds for this page.
    std::vector<CspHash> hashes_for_page(std::string_view page_key) const;

    std::span<EmbeddedAsset const> entries() const { return m_assets.entries; }
    std::span<CspHash const> global_hashes() const { return m_global_hashes; }

private:
    AssetIndex m_assets;
    std::span<CspHash const> m_global_hashes;
    PageHashIndex m_page_hashes;
};

// Decodes one whole Brotli stream; nothing when it is damaged or cut short.
std::optional<std::string> decompress_brotli_stream(std::span<std::uint8_t const> stream);

} // namespace kestrova::assets

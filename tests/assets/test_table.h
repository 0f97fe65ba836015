/*
 * Compresses each in-memory file with Brotli at a 22-bit window and places keys and streams in
 * slot order using find_perfect_hash. It then wraps views of those streams in a shared
 * EmbeddedAssetTable. replace_stream swaps one stored stream and rebuilds the table, so the real
 * decoder can be fed damaged or cut data while lookups still reach that slot.
 */
#pragma once

// Builds an EmbeddedAssetTable at run time from in-memory files, the way the build step lays one
// out, so tests can use tables that the real page never has (damaged streams, missing entries).

#include "assets/embedded_asset_table.h"

#include <brotli/encode.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kestrova::assets::test_support {

// Uses the default quality and a 22-bit window, the window that the embedded streams are checked
// for; the buffer is the encoder's stated bound plus slack, then shrunk to the size written.
inline std::string brotli_compress(std::string const& bytes)
{
    std::string output(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
    std::size_t size = output.size();
    if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, 22, BROTLI_MODE_GENERIC, bytes.size(),
            reinterpret_cast<std::uint8_t const*>(bytes.data()), &size,
            reinterpret_cast<std::uint8_t*>(output.data())))
        throw std::runtime_error("compression failed");
    output.resize(size);
    return output;
}

class TestTable {
public:
    using Files = std::vector<std::pair<std::string, std::string>>;

    explicit TestTable(Files const& files, std::vector<CspHash> global_hashes = {})
        : m_global_hashes(std::move(global_hashes))
    {
        std::vector<std::string> keys;
        for (auto const& file : files)
            keys.push_back(file.first);
        // Throws for duplicate keys, since find_perfect_hash refuses them.
        auto layout = find_perfect_hash(keys, 0x5eed);
        if (!layout)
            throw std::runtime_error("no layout");
        m_hash_key = layout->hash_key;
        m_displacements = layout->displacements;
        m_keys.resize(files.size());
        m_streams.resize(files.size());
        // File i goes to the slot that the layout gave it, so entries line up with what
        // perfect_hash_slot computes for each key.
        for (std::size_t i = 0; i < files.size(); ++i) {
            m_keys[layout->slot_of_key[i]] = files[i].first;
            m_streams[layout->slot_of_key[i]] = brotli_compress(files[i].second);
        }
        rebuild();
    }

    // A key that matches no slot changes nothing but still rebuilds; the new stream may be empty
    // or not Brotli at all.
    void replace_stream(std::string const& key, std::string stream)
    {
        for (std::size_t slot = 0; slot < m_keys.size(); ++slot) {
            if (m_keys[slot] == key)
                m_streams[slot] = std::move(stream);
        }
        rebuild();
    }

    // Returns the compressed stream as stored, for tests that cut or damage it; throws
    // std::out_of_range for an unknown key.
    std::string const& stream(std::string const& key) const
    {
        for (std::size_t slot = 0; slot < m_keys.size(); ++slot) {
            if (m_keys[slot] == key)
                return m_streams[slot];
        }
        throw std::out_of_range(key);
    }

    // Each rebuild replaces this pointer, so fetch it again after replace_stream instead of
    // keeping an older one.
    std::shared_ptr<EmbeddedAssetTable const> const& table() const { return m_table; }

private:
    // Each entry's data is a pointer and size into m_streams, so those strings must stay alive and
    // unchanged while the table is used, and every change to them is followed by a rebuild; the
    // page-hash index is left empty.
    void rebuild()
    {
        m_entries.clear();
        for (std::size_t slot = 0; slot < m_keys.size(); ++slot) {
            m_entries.push_back({ m_keys[slot],
                { reinterpret_cast<std::uint8_t const*>(m_streams[slot].data()), m_streams[slot].size() } });
        }
        m_table = std::make_shared<EmbeddedAssetTable const>(
            AssetIndex { m_hash_key, m_displacements, m_entries }, m_global_hashes,
            PageHashIndex { 0, {}, {} });
    }

    std::uint64_t m_hash_key { 0 };
    std::vector<Displacement> m_displacements;
    std::vector<std::string> m_keys;
    std::vector<std::string> m_streams;
    std::vector<EmbeddedAsset> m_entries;
    std::vector<CspHash> m_global_hashes;
    std::shared_ptr<EmbeddedAssetTable const> m_table;
};

} // namespace kestrova::assets::test_support

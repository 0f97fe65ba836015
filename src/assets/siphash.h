#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kestrova::assets {

// The two 64-bit halves of a 128-bit SipHash output, in output order.
struct SipHash128 {
    std::uint64_t first { 0 };
    std::uint64_t second { 0 };
    bool operator==(SipHash128 const&) const = default;
};

struct SipHashRounds {
    int compression { 1 };
    int finalization { 3 };
};

// SipHash with 128-bit output over the bytes as given: no length prefix, no terminator.
SipHash128 siphash_128(
    std::span<std::uint8_t const> bytes, std::uint64_t k0, std::uint64_t k1, SipHashRounds rounds = {});

// The table hash: SipHash-1-3 with 128-bit output over the text's UTF-8 bytes.
inline SipHash128 siphash13_128(std::string_view text, std::uint64_t k0, std::uint64_t k1)
{
    return siphash_128({ reinterpret_cast<std::uint8_t const*>(text.data()), text.size() }, k0, k1);
}

} // namespace kestrova::assets

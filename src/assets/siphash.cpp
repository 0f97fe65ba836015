/*
 * Computes SipHash with 128-bit output. The four state words start from the two keys, and each
 * full 8-byte little-endian word is absorbed with the compression rounds. A final word carries the
 * 0 to 7 leftover bytes, plus the input length's low 8 bits in its top byte. Two finalization
 * passes then each yield one 64-bit half, the XOR of all four state words.
 */
#include "assets/siphash.h"

#include <bit>

namespace kestrova::assets {

namespace {

struct SipState {
    std::uint64_t v0;
    std::uint64_t v1;
    std::uint64_t v2;
    std::uint64_t v3;

    void round()
    {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }

    void rounds(int count)
    {
        for (int i = 0; i < count; ++i)
            round();
    }

    // The word enters v3 before the rounds and v0 after them.
    void absorb(std::uint64_t word, int compression_rounds)
    {
        v3 ^= word;
        rounds(compression_rounds);
        v0 ^= word;
    }
};

std::uint64_t load_little_endian(std::uint8_t const* bytes, std::size_t count)
{
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < count; ++i)
        word |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    return word;
}

} // namespace

SipHash128 siphash_128(
    std::span<std::uint8_t const> bytes, std::uint64_t k0, std::uint64_t k1, SipHashRounds rounds)
{
    SipState state {
        k0 ^ 0x736f6d6570736575ULL,
        k1 ^ 0x646f72616e646f6dULL ^ 0xee,
        k0 ^ 0x6c7967656e657261ULL,
        k1 ^ 0x7465646279746573ULL,
    };

    std::size_t const full_words = bytes.size() / 8;
    for (std::size_t i = 0; i < full_words; ++i)
        state.absorb(load_little_endian(bytes.data() + 8 * i, 8), rounds.compression);

    std::size_t const tail = bytes.size() % 8;
    // Example: 11 bytes give one full word and a 3-byte tail, so last holds bytes 8 to 10 and 11
    // << 56. Empty input reads nothing and absorbs a single 0 word.
    std::uint64_t const last = load_little_endian(bytes.data() + 8 * full_words, tail)
        | (static_cast<std::uint64_t>(bytes.size() & 0xff) << 56);
    state.absorb(last, rounds.compression);

    state.v2 ^= 0xee;
    state.rounds(rounds.finalization);
    SipHash128 result;
    result.first = state.v0 ^ state.v1 ^ state.v2 ^ state.v3;

    // The second half runs the finalization rounds again on the state left by the first, so it
    // depends on the first.
    state.v1 ^= 0xdd;
    state.rounds(rounds.finalization);
    result.second = state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
    return result;
}

} // namespace kestrova::assets

/*
 * Checks the 128-bit SipHash in three ways. The 2-4 variant must reproduce the published 128-bit
 * test vectors. The default variant must agree with OpenSSL's SipHash MAC set to one compression
 * round and three finalization rounds. The table hash key must send known asset paths to their
 * known slots. Messages are the bytes 0, 1, 2 and so on up to the tested length, and outputs are
 * compared as lowercase hex, each 64-bit word written low byte first.
 */
#include "assets/perfect_hash.h"
#include "assets/siphash.h"

#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <string>
#include <vector>

namespace {

using kestrova::assets::SipHash128;
using kestrova::assets::siphash_128;

// Example: a first word of 0x0706050403020100 gives "0001020304050607", followed by the 16 digits
// of the second word; the 3-byte buffer holds two digits and the NUL.
std::string output_hex(SipHash128 hash)
{
    // The 128-bit output is the first word's bytes in little-endian order, then the second's.
    std::string hex;
    for (auto word : { hash.first, hash.second }) {
        for (int i = 0; i < 8; ++i) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned>((word >> (8 * i)) & 0xff));
            hex += digits;
        }
    }
    return hex;
}

// A message whose byte i is i; lengths up to 64 stay below 256, so no byte wraps.
std::vector<std::uint8_t> counting_message(std::size_t length)
{
    std::vector<std::uint8_t> message(length);
    for (std::size_t i = 0; i < length; ++i)
        message[i] = static_cast<std::uint8_t>(i);
    return message;
}

// The reference key bytes 00 to 0f, read as two little-endian words.
constexpr std::uint64_t REFERENCE_K0 = 0x0706050403020100ULL;
constexpr std::uint64_t REFERENCE_K1 = 0x0f0e0d0c0b0a0908ULL;

// The published SipHash-2-4 test vectors with 128-bit output: key 00 01 .. 0f, message i bytes
// 00 01 .. (i-1).
constexpr char const* REFERENCE_VECTORS_2_4_128[] = {
    "a3817f04ba25a8e66df67214c7550293",
    "da87c1d86b99af44347659119b22fc45",
    "8177228da4a45dc7fca38bdef60affe4",
    "9c70b60c5267a94e5f33b6b02985ed51",
    "f88164c12d9c8faf7d0f6e7c7bcd5579",
    "1368875980776f8854527a07690e9627",
    "14eeca338b208613485ea0308fd7a15e",
    "a1f1ebbed8dbc153c0b84aa61ff08239",
    "3b62a9ba6258f5610f83e264f31497b4",
    "264499060ad9baabc47f8b02bb6d71ed",
    "00110dc378146956c95447d3f3d0fbba",
    "0151c568386b6677a2b4dc6f81e5dc18",
    "d626b266905ef35882634df68532c125",
    "9869e247e9c08b10d029934fc4b952f7",
    "31fcefac66d7de9c7ec7485fe4494902",
    "5493e99933b0a8117e08ec0f97cfc3d9",
    "6ee2a4ca67b054bbfd3315bf85230577",
    "473d06e8738db89854c066c47ae47740",
    "a426e5e423bf4885294da481feaef723",
    "78017731cf65fab074d5208952512eb1",
    "9e25fc833f2290733e9344a5e83839eb",
    "568e495abe525a218a2214cd3e071d12",
    "4a29b54552d16b9a469c10528eff0aae",
    "c9d184ddd5a9f5e0cf8ce29a9abf691c",
    "2db479ae78bd50d8882a8a178a6132ad",
    "8ece5f042d5e447b5051b9eacb8d8f6f",
    "9c0b53b4b3c307e87eaee08678141f66",
    "abf248af69a6eae4bfd3eb2f129eeb94",
    "0664da1668574b88b935f3027358aef4",
    "aa4b9dc4bf337de90cd4fd3c467c6ab7",
    "ea5c7f471faf6bde2b1ad7d4686d2287",
    "2939b0183223fafc1723de4f52c43d35",
    "7c3956ca5eeafc3e363e9d556546eb68",
    "77c6077146f01c32b6b69d5f4ea9ffcf",
    "37a6986cb8847edf0925f0f1309b54de",
    "a705f0e69da9a8f907241a2e923c8cc8",
    "3dc47d1f29c448461e9e76ed904f6711",
    "0d62bf01e6fc0e1a0d3c4751c5d3692b",
    "8c03468bca7c669ee4fd5e084bbee7b5",
    "528a5bb93baf2c9c4473cce5d0d22bd9",
    "df6a301e95c95dad97ae0cc8c6913bd8",
    "801189902c857f39e73591285e70b6db",
    "e617346ac9c231bb3650ae34ccca0c5b",
    "27d93437efb721aa401821dcec5adf89",
    "89237d9ded9c5e78d8b1c9b166cc7342",
    "4a6d8091bf5e7d651189fa94a250b14c",
    "0e33f96055e7ae893ffc0e3dcf492902",
    "e61c432b720b19d18ec8d84bdc63151b",
    "f7e5aef549f782cf379055a608269b16",
    "438d030fd0b7a54fa837f2ad201a6403",
    "a590d3ee4fbf04e3247e0d27f286423f",
    "5fe2c1a172fe93c4b15cd37caef9f538",
    "2c97325cbd06b36eb2133dd08b3a017c",
    "92c814227a6bca949ff0659f002ad39e",
    "dce850110bd8328cfbd50841d6911d87",
    "67f14984c7da791248e32bb5922583da",
    "1938f2cf72d54ee97e94166fa91d2a36",
    "74481e9646ed49fe0f6224301604698e",
    "57fca5de98a9d6d8006438d0583d8a1d",
    "9fecde1cefdc1cbed4763674d9575359",
    "e3040c00eb28f15366ca73cbd872e740",
    "7697009a6a831dfecca91c5993670f7a",
    "5853542321f567a005d547a4f04759bd",
    "5150d1772f50834a503e069a973fbd7c",
};

TEST(SipHash, ReproducesThePublishedTwoFourVectors)
{
    // Vector i belongs to a message of i bytes, so the index is also the length; the 64 vectors
    // cover lengths 0 to 63.
    for (std::size_t length = 0; length < std::size(REFERENCE_VECTORS_2_4_128); ++length) {
        auto const message = counting_message(length);
        // The { 2, 4 } argument picks two compression rounds and four finalization rounds; without
        // it, siphash_128 runs the variant that the next test compares with OpenSSL's one-three
        // setting.
        EXPECT_EQ(output_hex(siphash_128(message, REFERENCE_K0, REFERENCE_K1, { 2, 4 })),
            REFERENCE_VECTORS_2_4_128[length])
            << "message length " << length;
    }
}

// OpenSSL's SipHash takes its round counts as parameters, which gives an independent check of
// the one-three variant that the tables use.
std::string openssl_siphash_hex(std::vector<std::uint8_t> const& message, std::uint64_t k0, std::uint64_t k1,
    unsigned compression, unsigned finalization)
{
    // OpenSSL takes the key as 16 bytes: the bytes of k0 low first, then those of k1.
    std::array<unsigned char, 16> key {};
    for (int i = 0; i < 8; ++i) {
        key[i] = static_cast<unsigned char>(k0 >> (8 * i));
        key[8 + i] = static_cast<unsigned char>(k1 >> (8 * i));
    }
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "SIPHASH", nullptr);
    EVP_MAC_CTX* context = EVP_MAC_CTX_new(mac);
    std::size_t size = 16;
    // These settings apply at init: a 16-byte output and the compression and finalization round
    // counts.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_size_t(OSSL_MAC_PARAM_SIZE, &size),
        OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_C_ROUNDS, &compression),
        OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_D_ROUNDS, &finalization),
        OSSL_PARAM_construct_end(),
    };
    std::array<unsigned char, 16> out {};
    std::size_t out_size = 0;
    // The && chain stops at the first call that fails, and the context and MAC are freed either
    // way before the result is checked.
    bool const ok = EVP_MAC_init(context, key.data(), key.size(), params)
        && EVP_MAC_update(context, message.data(), message.size())
        && EVP_MAC_final(context, out.data(), &out_size, out.size());
    EVP_MAC_CTX_free(context);
    EVP_MAC_free(mac);
    // On failure the result is a string that no hex output can equal, so the test fails visibly
    // instead of comparing empty strings.
    if (!ok || out_size != 16)
        return "openssl failed";
    std::string hex;
    for (auto byte : out) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        hex += digits;
    }
    return hex;
}

TEST(SipHash, OneThreeVariantAgreesWithOpenSsl)
{
    struct Key {
        std::uint64_t k0;
        std::uint64_t k1;
    };
    // The keys include the reference key and a split with k0 zero and k1 the table hash key, the
    // split the slot test below uses; lengths 0 to 64 cover several whole 8-byte blocks and every
    // tail length from 0 to 7.
    for (auto key : { Key { REFERENCE_K0, REFERENCE_K1 }, Key { 0, 0xd6a93334aeb97f8dULL }, Key { 0, 0 } }) {
        for (std::size_t length = 0; length <= 64; ++length) {
            auto const message = counting_message(length);
            EXPECT_EQ(output_hex(siphash_128(message, key.k0, key.k1)),
                openssl_siphash_hex(message, key.k0, key.k1, 1, 3))
                << "message length " << length;
        }
    }
}

TEST(SipHash, TableKeyLandsTheKnownKeysOnTheirSlots)
{
    using kestrova::assets::Displacement;
    using kestrova::assets::perfect_hash_slot;
    constexpr std::uint64_t HASH_KEY = 0xd6a93334aeb97f8dULL;
    constexpr Displacement PAIRS[] = { { 0, 0 } };

    struct Case {
        char const* key;
        std::size_t slot;
    };
    // The first three keys are the embedded page's assets on slots 0 to 2; /dashboard is not in
    // the table yet also lands on slot 2, which is why find must compare the stored key after
    // finding the slot.
    constexpr Case CASES[] = {
        { "/assets/index-CJpe05xx.js", 0 },
        { "/assets/index-xKRCLr7N.css", 1 },
        { "/index.html", 2 },
        { "/dashboard", 2 },
    };
    for (auto const& test : CASES) {
        EXPECT_EQ(perfect_hash_slot(test.key, HASH_KEY, PAIRS, 3), test.slot) << test.key;
        // With the pair (0, 0) the slot is the low half of the second output word modulo 3.
        auto const hash = kestrova::assets::siphash13_128(test.key, 0, HASH_KEY);
        // The cast keeps only the low 32 bits before the modulo; reducing the full 64-bit word
        // could give a different slot.
        EXPECT_EQ(static_cast<std::uint32_t>(hash.second) % 3, test.slot) << test.key;
    }
}

} // namespace

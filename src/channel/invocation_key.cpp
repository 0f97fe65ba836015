/*
 * Makes the run's invocation key: generate() takes 16 random bytes and from_bytes() turns them
 * into text through z85_encode. The encoder reads each 4 bytes as a big-endian 32-bit number and
 * writes it as five base-85 digits, so 16 bytes give 20 characters.
 */
#include "channel/invocation_key.h"

#include "base/random.h"

#include <stdexcept>
#include <system_error>

namespace kestrova {

namespace {

constexpr std::string_view Z85_ALPHABET
    = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

} // namespace

std::string z85_encode(std::span<std::uint8_t const> bytes)
{
    // Refused before any output, so no partial text is returned.
    if (bytes.size() % 4 != 0)
        throw std::invalid_argument("Z85 needs a multiple of 4 bytes");
    std::string text;
    text.reserve(bytes.size() / 4 * 5);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        std::uint32_t value = (std::uint32_t { bytes[i] } << 24) | (std::uint32_t { bytes[i + 1] } << 16)
            | (std::uint32_t { bytes[i + 2] } << 8) | std::uint32_t { bytes[i + 3] };
        char group[5];
        // Each remainder is the least significant digit, so the group is filled from its last
        // character back. 85^5 exceeds 2^32, so five digits hold any 4-byte group.
        for (int digit = 4; digit >= 0; --digit) {
            group[digit] = Z85_ALPHABET[value % 85];
            value /= 85;
        }
        text.append(group, 5);
    }
    return text;
}

InvocationKey InvocationKey::generate()
{
    Bytes bytes {};
    fill_random(bytes);
    return from_bytes(bytes);
}

InvocationKey InvocationKey::from_bytes(Bytes const& bytes)
{
    return InvocationKey(z85_encode(bytes));
}

} // namespace kestrova

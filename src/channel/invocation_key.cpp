#include "channel/invocation_key.h"

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <sys/random.h>
#include <system_error>

namespace kestrova {

namespace {

constexpr std::string_view Z85_ALPHABET
    = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

bool fill_from_getrandom(InvocationKey::Bytes& bytes, int& error)
{
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        auto count = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        filled += static_cast<std::size_t>(count);
    }
    return true;
}

bool fill_from_urandom(InvocationKey::Bytes& bytes)
{
    std::FILE* file = std::fopen("/dev/urandom", "rbe");
    if (!file)
        return false;
    bool complete = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    std::fclose(file);
    return complete;
}

} // namespace

std::string z85_encode(std::span<std::uint8_t const> bytes)
{
    if (bytes.size() % 4 != 0)
        throw std::invalid_argument("Z85 needs a multiple of 4 bytes");
    std::string text;
    text.reserve(bytes.size() / 4 * 5);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        std::uint32_t value = (std::uint32_t { bytes[i] } << 24) | (std::uint32_t { bytes[i + 1] } << 16)
            | (std::uint32_t { bytes[i + 2] } << 8) | std::uint32_t { bytes[i + 3] };
        char group[5];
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
    int error = 0;
    if (!fill_from_getrandom(bytes, error) && !fill_from_urandom(bytes))
        throw std::system_error(error, std::generic_category(), "getrandom");
    return from_bytes(bytes);
}

InvocationKey InvocationKey::from_bytes(Bytes const& bytes)
{
    return InvocationKey(z85_encode(bytes));
}

} // namespace kestrova

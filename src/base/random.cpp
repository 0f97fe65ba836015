/*
 * Takes random bytes from getrandom and, when that fails, from a single read of /dev/urandom. If
 * both fail, it throws with getrandom's error. random_uuid draws 16 bytes and sets the version and
 * variant bits before formatting them.
 */
#include "base/random.h"

#include <cerrno>
#include <cstdio>
#include <sys/random.h>
#include <system_error>

namespace kestrova {

namespace {

bool fill_from_getrandom(std::span<std::uint8_t> bytes, int& error)
{
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // getrandom may fill less than asked, so the loop continues from the count filled; EINTR
        // retries.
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

bool fill_from_urandom(std::span<std::uint8_t> bytes)
{
    // The "e" mode flag opens the file close-on-exec.
    std::FILE* file = std::fopen("/dev/urandom", "rbe");
    if (!file)
        return false;
    bool complete = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    std::fclose(file);
    return complete;
}

} // namespace

void fill_random(std::span<std::uint8_t> bytes)
{
    int error = 0;
    if (!fill_from_getrandom(bytes, error) && !fill_from_urandom(bytes))
        throw std::system_error(error, std::generic_category(), "getrandom");
}

std::string random_uuid()
{
    std::uint8_t bytes[16];
    fill_random(bytes);
    // The high nibble of byte 6 becomes 4, the version; the top two bits of byte 8 become 10, the
    // variant.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
    constexpr char HEX[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (int i = 0; i < 16; ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 hex digits.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += HEX[bytes[i] >> 4];
        text += HEX[bytes[i] & 0x0f];
    }
    return text;
}

} // namespace kestrova

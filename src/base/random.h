#pragma once

// The operating system's random source, the one every part of the program draws from.

#include <cstdint>
#include <span>
#include <string>

namespace kestrova {

// Fills `bytes` from getrandom(2), or once from /dev/urandom when that call fails. Throws
// std::system_error with getrandom's error when neither source answers.
void fill_random(std::span<std::uint8_t> bytes);

// A random version-4 UUID in the 36-character hyphenated lower-case form.
std::string random_uuid();

} // namespace kestrova

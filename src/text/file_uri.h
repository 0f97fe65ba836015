#pragma once

#include <string_view>

namespace kestrova::text {

// Whether `address` is a file: address that names a file on this machine: one with no host, an empty
// host or "localhost" (in any letter case). A file: address with any other host names a file on that
// host, whatever its path says. Decoding the path is left to the caller.
bool is_local_file_address(std::string_view address);

} // namespace kestrova::text

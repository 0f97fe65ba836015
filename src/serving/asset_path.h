#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrova::serving {

// Every "%" with two hexadecimal digits becomes that byte; anything else stays. The bytes are kept as
// they are: a path that decodes to bytes no file name of ours holds (not UTF-8, a NUL) must reach a
// scope as such and be refused, not be repaired into some other name.
std::string percent_decode_bytes(std::string_view text);

// The same, with the bytes then read as UTF-8, invalid sequences becoming U+FFFD.
std::string percent_decode_lossy(std::string_view text);

// The text of `address` after `origin` (its scheme in any letter case) and the port that may follow
// it (":" and digits); nothing when the address does not begin with the origin.
std::optional<std::string_view> text_after_origin(std::string_view address, std::string_view origin);

// The AssetRequestPath of a scheme-form address: query and fragment cut, the origin
// (`scheme_prefix`) with its port removed, one trailing "/" removed, percent-decoded, the first character
// dropped; "index.html" for an empty path. An address that does not begin with the prefix counts as empty.
std::string asset_request_path(std::string_view address, std::string_view scheme_prefix);

// The AssetPath (table key form) of a text: one leading "/", components split at "/" and "\",
// empty and "." components dropped, ".." kept. A leading Windows path prefix (drive, network share,
// device or verbatim form) stays in front as written, without a root, so it never names an asset.
std::string asset_path_from_text(std::string_view text);

} // namespace kestrova::serving

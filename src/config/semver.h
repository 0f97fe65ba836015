#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrova {

// A Semantic Versioning 2.0.0 version. Pre-release and build stay as written (without their
// leading "-" and "+").
struct SemanticVersion {
    std::uint64_t major { 0 };
    std::uint64_t minor { 0 };
    std::uint64_t patch { 0 };
    std::string pre_release;
    std::string build;

    bool operator==(SemanticVersion const&) const = default;
    std::string to_string() const;
};

struct VersionParseError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// Throws VersionParseError naming what is wrong with `text`.
SemanticVersion parse_semantic_version(std::string_view text);

} // namespace kestrova

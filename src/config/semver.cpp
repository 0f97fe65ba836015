/*
 * Parses and prints Semantic Versioning versions. parse_semantic_version cuts off build metadata
 * at the first '+', then a pre-release at the first '-' of what remains. It checks each of these
 * with check_identifiers and reads the three-part core with parse_number. Every failure throws
 * VersionParseError.
 */
#include "config/semver.h"

#include <charconv>
#include <vector>

namespace kestrova {

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_identifier_char(char c)
{
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

std::uint64_t parse_number(std::string_view part, char const* what)
{
    if (part.empty())
        throw VersionParseError(std::string("empty string, expected a semver version: missing ") + what);
    for (char c : part) {
        if (!is_digit(c))
            throw VersionParseError(
                std::string("unexpected character '") + c + "' in " + what + " version number");
    }
    // A single "0" is allowed but "01" is not.
    if (part.size() > 1 && part.front() == '0')
        throw VersionParseError(std::string("invalid leading zero in ") + what + " version number");
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    // The digits were already checked, so from_chars fails here only on overflow, as with a
    // component of 18446744073709551616.
    if (error != std::errc() || end != part.data() + part.size())
        throw VersionParseError(std::string("value of ") + what + " version number exceeds u64::MAX");
    return value;
}

std::vector<std::string_view> split_dots(std::string_view text)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        auto dot = text.find('.', start);
        // Every dot ends a part, so "a..b" yields "a", "", "b", and an empty text yields one empty
        // part. Callers rely on those empty parts to reject a stray or trailing dot, or an empty
        // pre-release or build.
        parts.push_back(
            text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos)
            return parts;
        start = dot + 1;
    }
}

void check_identifiers(std::string_view text, char const* what, bool numeric_without_leading_zero)
{
    for (auto identifier : split_dots(text)) {
        if (identifier.empty())
            throw VersionParseError(std::string("empty identifier segment in ") + what);
        bool numeric = true;
        for (char c : identifier) {
            if (!is_identifier_char(c))
                throw VersionParseError(std::string("unexpected character '") + c + "' in " + what);
            numeric = numeric && is_digit(c);
        }
        // Leading zeros are checked only on all-digit identifiers and only when asked. So
        // pre-release "01" fails, while pre-release "0a" and build metadata "01" pass.
        if (numeric_without_leading_zero && numeric && identifier.size() > 1 && identifier.front() == '0')
            throw VersionParseError(std::string("invalid leading zero in ") + what + " identifier");
    }
}

} // namespace

SemanticVersion parse_semantic_version(std::string_view text)
{
    if (text.empty())
        throw VersionParseError("empty string, expected a semver version");

    SemanticVersion version;
    // Cutting the build off first means that a '-' inside it, as in "1.2.3+b-1", is not taken for
    // a pre-release marker.
    auto plus = text.find('+');
    if (plus != std::string_view::npos) {
        version.build = std::string(text.substr(plus + 1));
        check_identifiers(version.build, "build metadata", false);
        text = text.substr(0, plus);
    }
    auto dash = text.find('-');
    if (dash != std::string_view::npos) {
        version.pre_release = std::string(text.substr(dash + 1));
        check_identifiers(version.pre_release, "pre-release", true);
        text = text.substr(0, dash);
    }

    auto core = split_dots(text);
    if (core.size() != 3)
        throw VersionParseError("expected exactly three numbers (major.minor.patch)");
    version.major = parse_number(core[0], "major");
    version.minor = parse_number(core[1], "minor");
    version.patch = parse_number(core[2], "patch");
    return version;
}

std::string SemanticVersion::to_string() const
{
    auto text = std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
    if (!pre_release.empty())
        text += '-' + pre_release;
    if (!build.empty())
        text += '+' + build;
    return text;
}

} // namespace kestrova

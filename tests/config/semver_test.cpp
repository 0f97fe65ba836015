/*
 * Table-driven tests for parse_semantic_version. Each valid text must parse into the expected
 * fields and print back unchanged through to_string. Each malformed text must throw
 * VersionParseError.
 */
#include "config/semver.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

struct ValidCase {
    char const* text;
    SemanticVersion expected;
};

TEST(SemanticVersion, ParsesValidVersions)
{
    // The cases cover prerelease identifiers with hyphens and numeric parts, build metadata whose
    // leading zeros are allowed, and a major equal to the largest 64-bit unsigned value.
    ValidCase const cases[] = {
        { "1.0.0", { 1, 0, 0, "", "" } },
        { "0.0.0", { 0, 0, 0, "", "" } },
        { "10.20.30", { 10, 20, 30, "", "" } },
        { "1.0.0-alpha", { 1, 0, 0, "alpha", "" } },
        { "1.0.0-alpha.1", { 1, 0, 0, "alpha.1", "" } },
        { "1.0.0-0.3.7", { 1, 0, 0, "0.3.7", "" } },
        { "1.0.0-x-y-z.--", { 1, 0, 0, "x-y-z.--", "" } },
        { "1.0.0+20130313144700", { 1, 0, 0, "", "20130313144700" } },
        { "1.0.0-beta+exp.sha.5114f85", { 1, 0, 0, "beta", "exp.sha.5114f85" } },
        { "1.0.0+001", { 1, 0, 0, "", "001" } },
        { "18446744073709551615.0.0", { 18446744073709551615ull, 0, 0, "", "" } },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.text);
        auto version = parse_semantic_version(test.text);
        EXPECT_EQ(version, test.expected);
        // The round trip holds only because every case is already in canonical form, so build
        // metadata such as 001 must keep its zeros.
        EXPECT_EQ(version.to_string(), test.text);
    }
}

TEST(SemanticVersion, RefusesInvalidTexts)
{
    // The refusals cover missing or extra parts, and leading zeros in numeric parts and numeric
    // prerelease identifiers. They also cover an empty prerelease, build or identifier, characters
    // outside the allowed set, a prefix or surrounding spaces, a sign, and a major one past the
    // 64-bit maximum.
    char const* const cases[] = {
        "",
        "1",
        "1.0",
        "1.0.0.0",
        "01.0.0",
        "1.00.0",
        "1.0.0-",
        "1.0.0+",
        "1.0.0-01",
        "1.0.0-alpha..1",
        "1.0.0-al$pha",
        "v1.0.0",
        " 1.0.0",
        "1.0.0 ",
        "1.-1.0",
        "18446744073709551616.0.0",
    };
    for (auto const* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_THROW(parse_semantic_version(text), VersionParseError);
    }
}

} // namespace
} // namespace kestrova

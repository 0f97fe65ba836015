/*
 * Tests the JSON reader. parse returns an ordered_json value or a fault, and describe turns a
 * fault and the parsed text into a message with a line and column. Two suites pin the message and
 * position for malformed texts. The plain tests cover member order, escapes, number kinds,
 * duplicate keys and the nesting limit. read_members is driven through a recording MemberChecker
 * to show which calls it makes for the outermost members and where a checker's refusal is placed.
 */
#include "channel/json_reader.h"

#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace kestrova::json {
namespace {

using Json = nlohmann::ordered_json;

// A malformed text and the full description describe must give for its fault.
struct FaultCase {
    std::string text;
    std::string described;
};

std::ostream& operator<<(std::ostream& stream, FaultCase const& fault)
{
    return stream << fault.text;
}

class ReaderFaults : public ::testing::TestWithParam<FaultCase> { };

TEST_P(ReaderFaults, DescribesTheFaultAndItsPosition)
{
    auto result = parse(GetParam().text);
    ASSERT_FALSE(result.ok);
    // The expected strings fix the reader's wording and its column counting together, so changing
    // either breaks these cases.
    EXPECT_EQ(describe(result.error, GetParam().text), GetParam().described);
}

INSTANTIATE_TEST_SUITE_P(Grammar, ReaderFaults,
    ::testing::Values(FaultCase { "", "EOF while parsing a value at line 1 column 0" },
        FaultCase { "  \t", "EOF while parsing a value at line 1 column 3" },
        FaultCase { "{", "EOF while parsing an object at line 1 column 1" },
        FaultCase { R"({"a")", "EOF while parsing an object at line 1 column 4" },
        FaultCase { R"({"a" 1})", "expected `:` at line 1 column 6" },
        FaultCase { R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8" },
        FaultCase { R"({"a":1,})", "trailing comma at line 1 column 8" },
        FaultCase { R"({1:2})", "key must be a string at line 1 column 2" },
        FaultCase { "[1,]", "trailing comma at line 1 column 4" },
        FaultCase { "[1 2]", "expected `,` or `]` at line 1 column 4" },
        FaultCase { "[1", "EOF while parsing a list at line 1 column 2" },
        FaultCase { R"("abc)", "EOF while parsing a string at line 1 column 4" },
        FaultCase { "\"a\nb\"",
            "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0" },
        FaultCase { R"("\x")", "invalid escape at line 1 column 3" },
        FaultCase { R"("\u12g4")", "invalid escape at line 1 column 6" },
        FaultCase { R"("\ud800")", "lone leading surrogate in hex escape at line 1 column 7" },
        FaultCase { R"("\ud800\u0041")", "lone leading surrogate in hex escape at line 1 column 13" },
        FaultCase { R"("\udc00")", "lone trailing surrogate in hex escape at line 1 column 7" },
        FaultCase { "\"\xff\"", "invalid UTF-8 in string at line 1 column 2" },
        FaultCase { "\"\xed\xa0\x80\"", "invalid UTF-8 in string at line 1 column 2" },
        FaultCase { "\"\xc0\xaf\"", "invalid UTF-8 in string at line 1 column 2" },
        FaultCase { "01", "invalid number at line 1 column 2" },
        FaultCase { "-", "EOF while parsing a value at line 1 column 1" },
        FaultCase { "-a", "invalid number at line 1 column 2" },
        FaultCase { "1.", "EOF while parsing a value at line 1 column 2" },
        FaultCase { "1.e5", "invalid number at line 1 column 3" },
        FaultCase { "1e+", "EOF while parsing a value at line 1 column 3" },
        FaultCase { "1e400", "number out of range at line 1 column 5" },
        FaultCase { "-1e400", "number out of range at line 1 column 6" },
        FaultCase { "tru", "EOF while parsing a value at line 1 column 3" },
        FaultCase { "trux", "expected ident at line 1 column 4" },
        FaultCase { "x", "expected value at line 1 column 1" },
        FaultCase { "1 2", "trailing characters at line 1 column 3" },
        FaultCase { "[\n  1,\n  x]", "expected value at line 3 column 3" },
        // A column counts characters, not bytes.
        FaultCase { "\"\xc3\xa9\" x", "trailing characters at line 1 column 5" }));

// Where the library's lexer reads past the faulty byte, or splits a token, the fault stays at the byte.
INSTANTIATE_TEST_SUITE_P(Placement, ReaderFaults,
    ::testing::Values(FaultCase { R"("\ud800)", "lone leading surrogate in hex escape at line 1 column 7" },
        FaultCase { R"("\ud800\x")", "lone leading surrogate in hex escape at line 1 column 7" },
        FaultCase { R"("\ud800\u00)", "EOF while parsing a string at line 1 column 11" },
        FaultCase { "\"\xe2\x82\"", "invalid UTF-8 in string at line 1 column 2" },
        FaultCase { "\"\xc3\xa9\xf0\x9f\x98", "invalid UTF-8 in string at line 1 column 3" },
        FaultCase { "\"\xf4\x90\x80\x80\"", "invalid UTF-8 in string at line 1 column 2" },
        FaultCase { "[01]", "invalid number at line 1 column 3" },
        FaultCase { R"({"a":-01})", "invalid number at line 1 column 8" },
        FaultCase { "[1e400]", "number out of range at line 1 column 6" },
        FaultCase { "[1 true]", "expected `,` or `]` at line 1 column 4" },
        FaultCase { R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8" },
        FaultCase { R"({"a":1, 2})", "key must be a string at line 1 column 9" },
        FaultCase { R"({"a" :})", "expected value at line 1 column 7" },
        FaultCase { "fals", "EOF while parsing a value at line 1 column 4" },
        FaultCase { "\xef\xbb\xbf{}", "expected value at line 1 column 1" },
        // NUL is the end of the text to the lexer, and an ordinary byte here.
        FaultCase { std::string("[1]\0", 4), "trailing characters at line 1 column 4" },
        FaultCase { std::string("[1,\0]", 5), "expected value at line 1 column 4" },
        FaultCase { std::string("\"a\0\"", 4),
            "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3" }));

TEST(Reader, KeepsTheOrderOfMembersAndTheKindOfEachValue)
{
    // Whitespace around the value is allowed, and the members keep their input order because the
    // value is an ordered_json.
    auto result = parse(R"( {"z": [true, false, null], "a": {"y": "x", "b": -1.5}, "m": 7} )");
    ASSERT_TRUE(result.ok) << describe(result.error, "");
    EXPECT_EQ(result.value.dump(), R"({"z":[true,false,null],"a":{"y":"x","b":-1.5},"m":7})");
}

TEST(Reader, DecodesEscapesAndSurrogatePairs)
{
    auto result = parse(R"("\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00\u0000")");
    ASSERT_TRUE(result.ok);
    // The explicit length 15 keeps the trailing NUL in the expected string: eight one-byte
    // escapes, then two bytes, then four bytes, then the NUL.
    EXPECT_EQ(result.value.get<std::string>(), std::string("\"\\/\b\f\n\r\t\xc3\xa9\xf0\x9f\x98\x80\0", 15));
}

TEST(Reader, TakesRawUtf8AsIs)
{
    // Raw multi-byte characters pass through unchanged; they are only checked for validity, as the
    // invalid UTF-8 fault cases show.
    auto result = parse("\"\xe2\x82\xac \xf0\x9f\x98\x80\"");
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.value.get<std::string>(), "\xe2\x82\xac \xf0\x9f\x98\x80");
}

TEST(Reader, ReadsNumbersAsUnsignedSignedOrFloat)
{
    struct NumberCase {
        std::string text;
        Json::value_t type;
        std::string dumped;
    };
    // A non-negative integer that fits becomes number_unsigned, and a negative one that fits
    // becomes number_integer. Anything outside both ranges, or with a fraction or exponent,
    // becomes number_float. So one below the signed minimum and one above the unsigned maximum
    // both turn into floats. 1e-400 underflows to 0.0, while 1e400 fails as out of range.
    for (auto const& [text, type, dumped] : {
             NumberCase { "0", Json::value_t::number_unsigned, "0" },
             NumberCase { "18446744073709551615", Json::value_t::number_unsigned, "18446744073709551615" },
             NumberCase { "-9223372036854775808", Json::value_t::number_integer, "-9223372036854775808" },
             NumberCase { "-9223372036854775809", Json::value_t::number_float, "-9.223372036854776e+18" },
             NumberCase { "18446744073709551616", Json::value_t::number_float, "1.8446744073709552e+19" },
             NumberCase { "1.5e3", Json::value_t::number_float, "1500.0" },
             NumberCase { "2E-2", Json::value_t::number_float, "0.02" },
             NumberCase { "1e-400", Json::value_t::number_float, "0.0" },
         }) {
        auto result = parse(text);
        ASSERT_TRUE(result.ok) << text;
        EXPECT_EQ(result.value.type(), type) << text;
        EXPECT_EQ(result.value.dump(), dumped) << text;
    }
}

TEST(Reader, LaterDuplicateKeyWinsAtTheFirstPosition)
{
    // The later value wins but keeps the first position: a becomes 3 and still comes before b.
    auto small = parse(R"({"a":1,"b":2,"a":3})");
    ASSERT_TRUE(small.ok);
    EXPECT_EQ(small.value.dump(), R"({"a":3,"b":2})");

    // Past the size where the key index takes over.
    std::string text = "{";
    // Builds members k0 to k99, then repeats k5 and k70 with new values.
    for (int i = 0; i < 100; ++i)
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    text += R"("k5":"again","k70":"again"})";
    auto large = parse(text);
    ASSERT_TRUE(large.ok);
    // Still 100 members: the repeats replace values and add none.
    ASSERT_EQ(large.value.size(), 100u);
    EXPECT_EQ(large.value["k5"], "again");
    EXPECT_EQ(large.value["k70"], "again");
    EXPECT_EQ(large.value.items().begin().key(), "k0");
    // k70 stays the 71st member, at the place it first appeared.
    EXPECT_EQ(std::next(large.value.items().begin(), 70).key(), "k70");
}

TEST(Reader, RefusesNestingDeeperThanTheLimit)
{
    std::string at_limit = std::string(MAX_DEPTH, '[') + std::string(MAX_DEPTH, ']');
    // Exactly MAX_DEPTH nested arrays are accepted, so the limit is inclusive.
    EXPECT_TRUE(parse(at_limit).ok);

    // One object inside MAX_DEPTH arrays is one level too many. The expected column 129 is the
    // position of that brace, so this case holds only while MAX_DEPTH is 128.
    std::string beyond = std::string(MAX_DEPTH, '[') + "{\"a\":" + std::string(MAX_DEPTH, ']');
    auto result = parse(beyond);
    ASSERT_FALSE(result.ok);
    EXPECT_EQ(describe(result.error, beyond), "recursion limit exceeded at line 1 column 129");

    // Far deeper than any stack would take if the limit were missing.
    std::string hostile(1'000'000, '[');
    EXPECT_FALSE(parse(hostile).ok);
}

// Writes down each call and answers with a fault where the test asks for one.
class RecordingChecker final : public MemberChecker {
public:
    // Every checker call in order, each followed by a semicolon.
    std::string calls;
    // The recorded call text that gets refused; when it is empty, no call is refused.
    std::string fault_at;

    std::string key(std::string const& key) override { return record("key " + key); }
    std::string value(std::string&& key, Json&& value) override
    {
        return record("value " + key + "=" + value.dump());
    }
    std::string end() override { return record("end"); }
    std::string other(Json const& value) override { return record("other " + value.dump()); }

private:
    std::string record(std::string call)
    {
        calls += call + ";";
        // An empty string means accept; any other string becomes the fault's description, placed
        // by read_members.
        return call == fault_at ? "refused " + call : std::string();
    }
};

TEST(ReadMembers, HandsOverTheOutermostMembersInOrderAndNothingInside)
{
    RecordingChecker checker;
    // Only the outermost object's members reach the checker. The nested object arrives whole as
    // one value, and the repeated key a is reported twice rather than merged.
    auto fault = read_members(R"( {"a": {"b": [1, {"c": 2}]}, "d": "e", "a": null} )", checker);
    EXPECT_FALSE(fault.has_value()) << fault->description;
    EXPECT_EQ(checker.calls, R"(key a;value a={"b":[1,{"c":2}]};key d;value d="e";key a;value a=null;end;)");

    RecordingChecker other;
    // A top-level value that is not an object goes to other once, with no key or end call, and
    // trailing whitespace is allowed.
    EXPECT_FALSE(read_members("[{\"a\":1}] ", other).has_value());
    EXPECT_EQ(other.calls, R"(other [{"a":1}];)");
}

TEST(ReadMembers, PlacesTheCheckersFaultAndStopsThere)
{
    struct Case {
        std::string text;
        std::string fault_at;
        std::string described;
    };
    // A refusal is placed at the last character read when the check ran. For key, that is the
    // colon after the key; for a value, its final character; for end, the closing brace. The
    // refusal stops reading, so the later syntax fault is never reported. A key is checked only
    // once its colon is read, so a missing colon is reported first.
    for (auto const& [text, fault_at, described] : {
             // Each fault comes before the syntax fault that follows it.
             Case { R"({"a" : 1, x)", "key a", "refused key a at line 1 column 6" },
             Case { R"({"a":12 , x)", "value a=12", "refused value a=12 at line 1 column 7" },
             Case { R"({"a":[1] x)", "value a=[1]", "refused value a=[1] at line 1 column 8" },
             Case { "{\"a\":1}\n x", "end", "refused end at line 1 column 7" },
             Case { R"("s" x)", "other \"s\"", "refused other \"s\" at line 1 column 3" },
             Case { "12", "other 12", "refused other 12 at line 1 column 2" },
             // A syntax fault inside the value comes first.
             Case { R"({"a":[1 2]})", "value a=[1]", "expected `,` or `]` at line 1 column 9" },
             Case { R"([1 2])", "other [1]", "expected `,` or `]` at line 1 column 4" },
             Case { R"({"a" 1})", "key a", "expected `:` at line 1 column 6" },
             Case { R"({"a":1} x)", "", "trailing characters at line 1 column 9" },
         }) {
        RecordingChecker checker;
        checker.fault_at = fault_at;
        auto fault = read_members(text, checker);
        ASSERT_TRUE(fault.has_value()) << text;
        EXPECT_EQ(describe(*fault, text), described) << text;
    }
}

TEST(ReadMembers, CountsTheOutermostObjectTowardsTheDepth)
{
    RecordingChecker checker;
    // The object is the first level, so MAX_DEPTH arrays inside it exceed the limit. The fault is
    // at column 133: five characters for the object's opening, plus 128 brackets.
    std::string beyond = "{\"a\":" + std::string(MAX_DEPTH, '[');
    auto fault = read_members(beyond, checker);
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(describe(*fault, beyond), "recursion limit exceeded at line 1 column 133");
}

} // namespace
} // namespace kestrova::json

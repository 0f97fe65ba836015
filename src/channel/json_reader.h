#pragma once

// A strict JSON reader (RFC 8259) that reports where a fault lies, by line and column, and keeps the
// members of each object in the order of the text. The grammar is the JSON library's; this reader
// builds the values, limits the depth and words the faults.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kestrova::json {

// Deeper nesting is refused, so that no later walk over a value (writing, copying, comparing it) can
// exhaust the stack.
inline constexpr std::size_t MAX_DEPTH = 128;

struct TextPosition {
    std::size_t line { 1 };
    // Characters consumed on that line: 0 before the first one.
    std::size_t column { 0 };
};

// Position after the first `consumed` bytes of `text`; a UTF-8 sequence counts as one character.
TextPosition position_after(std::string_view text, std::size_t consumed);

struct ReadError {
    std::string description;
    // Bytes of the text consumed when the fault was found (the offending byte included).
    std::size_t consumed { 0 };
};

// Parses a whole text as one value followed by nothing but whitespace.
struct ParseResult {
    nlohmann::ordered_json value;
    bool ok { false };
    ReadError error;
};
ParseResult parse(std::string_view text);

// Takes the members of the outermost object as they are read, for a caller that checks them as they
// come. Each call returns the description of a fault, which ends the reading, or an empty text.
class MemberChecker {
public:
    virtual ~MemberChecker() = default;
    // A key, once its colon is read; a fault lies just past the colon.
    virtual std::string key(std::string const& key) = 0;
    // That key's value, once it is complete; a fault lies just past the value.
    virtual std::string value(std::string&& key, nlohmann::ordered_json&& value) = 0;
    // The closing brace; a fault lies just past it.
    virtual std::string end() = 0;
    // The whole value of a text that holds something other than an object; a fault lies just past it.
    virtual std::string other(nlohmann::ordered_json const& value) = 0;
};

// Reads a whole text as one value followed by nothing but whitespace, handing the members of an
// outermost object to `checker`. Returns the first fault, the reader's or the checker's.
std::optional<ReadError> read_members(std::string_view text, MemberChecker& checker);

// Adds or replaces a member, keeping the first position of a key. Objects with many members get a
// key index so a text with thousands of keys does not read in quadratic time.
class ObjectBuilder {
public:
    explicit ObjectBuilder(nlohmann::ordered_json& object);
    void set(std::string&& key, nlohmann::ordered_json&& value) { slot(std::move(key)) = std::move(value); }
    // The value of the member `key`, new and null or the one it has so far.
    nlohmann::ordered_json& slot(std::string&& key);

private:
    static constexpr std::size_t INDEX_THRESHOLD = 32;
    nlohmann::ordered_json::object_t* m_object;
    std::unordered_map<std::string, std::size_t> m_index;
};

// "fault at line L column C", the wording shown to the page.
std::string describe(ReadError const& error, std::string_view text);

} // namespace kestrova::json

#pragma once

// A strict JSON reader (RFC 8259) that reports where a fault lies, by line and column, and keeps the
// members of each object in the order of the text.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kestrova::json {

// Deeper nesting is refused, so hostile input cannot exhaust the stack.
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

// Reads values from one text. After a fault, error() holds it and the reader stays failed.
class Reader {
public:
    explicit Reader(std::string_view text)
        : m_text(text)
    { }

    bool read_value(nlohmann::ordered_json& value);

    // Reading an object member by member, for callers that check members as they come. begin_object
    // expects "{" after blanks; next_member reads the separator and the key, or the closing "}".
    enum class MemberStep { Member, End, Fault };
    bool begin_object();
    MemberStep next_member(std::string& key);

    // Only whitespace may remain.
    bool finish();

    void skip_whitespace();
    bool at_end() const { return m_offset >= m_text.size(); }
    char peek() const { return m_text[m_offset]; }
    std::size_t offset() const { return m_offset; }
    std::string_view text() const { return m_text; }

    // Records a fault found after `consumed` bytes; always returns false.
    bool fail(std::string description, std::size_t consumed);
    // Records a fault at the byte under the cursor, counting that byte as consumed.
    bool fail_here(std::string description) { return fail(std::move(description), m_offset + 1); }
    ReadError const& error() const { return m_error; }

private:
    struct ObjectFrame {
        bool first { true };
    };

    bool read_string(std::string& out);
    bool read_number(nlohmann::ordered_json& value);
    bool read_literal(std::string_view word);
    bool read_array(nlohmann::ordered_json& value);
    bool read_object(nlohmann::ordered_json& value);
    bool read_hex_escape(unsigned& code_unit);
    MemberStep next_member(ObjectFrame&, std::string& key);

    std::string_view m_text;
    std::size_t m_offset { 0 };
    std::size_t m_depth { 0 };
    ObjectFrame m_top_object;
    ReadError m_error;
};

// Parses a whole text as one value followed by nothing but whitespace.
struct ParseResult {
    nlohmann::ordered_json value;
    bool ok { false };
    ReadError error;
};
ParseResult parse(std::string_view text);

// Adds or replaces a member, keeping the first position of a key. Objects with many members get a
// key index so a text with thousands of keys does not read in quadratic time.
class ObjectBuilder {
public:
    explicit ObjectBuilder(nlohmann::ordered_json& object);
    void set(std::string&& key, nlohmann::ordered_json&& value);

private:
    static constexpr std::size_t INDEX_THRESHOLD = 32;
    nlohmann::ordered_json::object_t& m_object;
    std::unordered_map<std::string, std::size_t> m_index;
};

// "fault at line L column C", the wording shown to the page.
std::string describe(ReadError const& error, std::string_view text);

} // namespace kestrova::json

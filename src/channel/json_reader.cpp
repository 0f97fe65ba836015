#include "channel/json_reader.h"

#include <array>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace kestrova::json {

namespace {

using Json = nlohmann::ordered_json;

bool is_whitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// How far the library's lexer has read. It reports a position only with a fault, and then one past the
// token it could not use; from this and from where the last good token ended, the handler puts each
// fault at the byte that is wrong.
struct Progress {
    char const* read { nullptr };
    bool reached_end { false };
};

// The text as the library reads it, byte by byte, leaving behind how far it got.
class TrackedChar {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = char const*;
    using reference = char const&;

    TrackedChar() = default;
    TrackedChar(char const* at, Progress* progress)
        : m_at(at)
        , m_progress(progress)
    { }

    char const& operator*() const { return *m_at; }
    TrackedChar& operator++()
    {
        m_progress->read = ++m_at;
        return *this;
    }
    TrackedChar operator++(int)
    {
        auto before = *this;
        ++*this;
        return before;
    }
    // The lexer compares with the end before each byte it takes; equality there means it has tried to
    // read past the last byte.
    friend bool operator==(TrackedChar const& a, TrackedChar const& b)
    {
        bool equal = a.m_at == b.m_at;
        if (equal && a.m_progress)
            a.m_progress->reached_end = true;
        return equal;
    }

private:
    char const* m_at { nullptr };
    Progress* m_progress { nullptr };
};

// The lexer's wording of a fault inside a string, and ours.
struct StringFault {
    std::string_view lexer;
    std::string_view description;
};
constexpr std::array STRING_FAULTS {
    StringFault { "invalid string: control character",
        "control character (\\u0000-\\u001F) found while parsing a string" },
    StringFault { "invalid string: ill-formed UTF-8 byte", "invalid UTF-8 in string" },
    StringFault { "invalid string: '\\u' must be followed by 4 hex digits", "invalid escape" },
    StringFault { "invalid string: forbidden character after backslash", "invalid escape" },
    StringFault { "invalid string: surrogate U+D800..U+DBFF", "lone leading surrogate in hex escape" },
    StringFault { "invalid string: surrogate U+DC00..U+DFFF", "lone trailing surrogate in hex escape" },
    StringFault { "invalid string: missing closing quote", "EOF while parsing a string" },
};

// Bytes in a UTF-8 sequence with this first byte, 0 for a byte that cannot start one.
std::size_t sequence_length(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Builds the values from the library's events, in the order of the text.
class Handler {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    Handler(std::string_view text, MemberChecker* checker)
        : m_text(text)
        , m_checker(checker)
    { }

    // Returns whether the text holds one good value.
    bool run()
    {
        // The library would skip a byte order mark; the channel takes none.
        if (!m_text.empty() && m_text.front() == '\xEF')
            return fail("expected value", 1);
        m_progress.read = m_text.data();
        TrackedChar first(m_text.data(), &m_progress);
        TrackedChar last(m_text.data() + m_text.size(), &m_progress);
        if (!Json::sax_parse(first, last, this))
            return false;
        // The lexer takes a NUL byte between tokens for the end of the text.
        if (!m_progress.reached_end)
            return fail("trailing characters", skip_whitespace(m_mark) + 1);
        return true;
    }

    Json& value() { return m_root; }
    ReadError& error() { return m_error; }

    bool null() { return scalar(nullptr); }
    bool boolean(bool value) { return scalar(value); }
    bool number_integer(number_integer_t value) { return number(value); }
    bool number_unsigned(number_unsigned_t value) { return number(value); }
    bool number_float(number_float_t value, string_t const&) { return number(value); }
    bool string(string_t& value) { return scalar(std::move(value)); }
    // Only the binary formats have these.
    bool binary(binary_t&) { return false; }

    bool start_object(std::size_t)
    {
        if (!open())
            return false;
        m_expect = Expect::KeyOrEnd;
        if (m_checker && m_frames.empty() && !m_in_members) {
            m_in_members = true;
            return true;
        }
        auto& target = place();
        target = Json::object();
        m_frames.push_back(Frame { .object = ObjectBuilder(target) });
        return true;
    }

    bool key(string_t& key)
    {
        m_mark = offset();
        m_expect = Expect::Colon;
        if (!m_frames.empty()) {
            auto& frame = m_frames.back();
            frame.slot = &frame.object->slot(std::move(key));
            return true;
        }
        m_key = std::move(key);
        // The colon is the lexer's next token; without one the parser reports the fault itself.
        auto colon = skip_whitespace(m_mark);
        if (colon == m_text.size() || m_text[colon] != ':')
            return true;
        return check(m_checker->key(m_key), colon + 1);
    }

    bool end_object()
    {
        m_mark = offset();
        if (m_frames.empty()) {
            m_in_members = false;
            m_expect = Expect::Nothing;
            return check(m_checker->end(), m_mark);
        }
        m_frames.pop_back();
        return value_done();
    }

    bool start_array(std::size_t)
    {
        if (!open())
            return false;
        m_expect = Expect::Value;
        auto& target = place();
        target = Json::array();
        m_frames.push_back(Frame { .array = &target.get_ref<Json::array_t&>() });
        return true;
    }

    bool end_array()
    {
        m_mark = offset();
        m_frames.pop_back();
        return value_done();
    }

    bool parse_error(std::size_t position, std::string const&, nlohmann::detail::exception const& fault)
    {
        return place_fault(position, fault);
    }

private:
    // An array or object being read. The outermost object of a checked text has none: its members go
    // to the checker one by one.
    struct Frame {
        // Null for an object.
        Json::array_t* array { nullptr };
        std::optional<ObjectBuilder> object {};
        // Where the value of the object's last key goes.
        Json* slot { nullptr };
    };

    // What the text should hold after the last good token.
    enum class Expect { Value, KeyOrEnd, Colon, CommaOrEndOfObject, CommaOrEndOfArray, Nothing };

    bool fail(std::string description, std::size_t consumed)
    {
        // The first fault is the one reported.
        if (m_error.description.empty())
            m_error = ReadError { std::move(description), consumed };
        return false;
    }

    bool check(std::string verdict, std::size_t consumed)
    {
        return verdict.empty() || fail(std::move(verdict), consumed);
    }

    std::size_t offset() const { return static_cast<std::size_t>(m_progress.read - m_text.data()); }

    std::size_t skip_whitespace(std::size_t at) const
    {
        while (at < m_text.size() && is_whitespace(m_text[at]))
            ++at;
        return at;
    }

    bool open()
    {
        m_mark = offset();
        if (m_frames.size() + (m_in_members ? 1 : 0) >= MAX_DEPTH)
            return fail("recursion limit exceeded", m_mark);
        return true;
    }

    // Where the next value goes.
    Json& place()
    {
        if (m_frames.empty())
            return m_in_members ? m_member : m_root;
        auto& frame = m_frames.back();
        return frame.array ? frame.array->emplace_back() : *frame.slot;
    }

    template<typename Value> bool scalar(Value&& value)
    {
        m_mark = offset();
        place() = std::forward<Value>(value);
        return value_done();
    }

    template<typename Value> bool number(Value value)
    {
        // The lexer looks one byte past a number, unless the text ends there.
        m_mark = offset() - (m_progress.reached_end ? 0 : 1);
        // The lexer ends a number at a second digit after a leading zero.
        if (m_mark < m_text.size() && is_digit(m_text[m_mark]))
            return fail("invalid number", m_mark + 1);
        place() = value;
        return value_done();
    }

    bool value_done()
    {
        if (!m_frames.empty()) {
            m_expect = m_frames.back().array ? Expect::CommaOrEndOfArray : Expect::CommaOrEndOfObject;
            return true;
        }
        if (m_in_members) {
            m_expect = Expect::CommaOrEndOfObject;
            return check(m_checker->value(std::move(m_key), std::move(m_member)), m_mark);
        }
        m_expect = Expect::Nothing;
        return !m_checker || check(m_checker->other(m_root), m_mark);
    }

    // The library stopped at a token it could not take; `position` is its count of bytes read.
    bool place_fault(std::size_t position, nlohmann::detail::exception const& fault)
    {
        auto at = skip_whitespace(m_mark);
        bool at_end = at == m_text.size();
        switch (m_expect) {
        case Expect::Value:
            return value_fault(at, position, fault);
        case Expect::KeyOrEnd:
            return key_fault(at, position, fault);
        case Expect::Colon:
            if (at_end)
                return fail("EOF while parsing an object", at);
            if (m_text[at] != ':')
                return fail("expected `:`", at + 1);
            return value_fault(skip_whitespace(at + 1), position, fault);
        case Expect::CommaOrEndOfObject: {
            if (at_end)
                return fail("EOF while parsing an object", at);
            if (m_text[at] != ',')
                return fail("expected `,` or `}`", at + 1);
            auto next = skip_whitespace(at + 1);
            if (next < m_text.size() && m_text[next] == '}')
                return fail("trailing comma", next + 1);
            return key_fault(next, position, fault);
        }
        case Expect::CommaOrEndOfArray: {
            if (at_end)
                return fail("EOF while parsing a list", at);
            if (m_text[at] != ',')
                return fail("expected `,` or `]`", at + 1);
            auto next = skip_whitespace(at + 1);
            if (next < m_text.size() && m_text[next] == ']')
                return fail("trailing comma", next + 1);
            return value_fault(next, position, fault);
        }
        case Expect::Nothing:
            break;
        }
        return fail("trailing characters", at + 1);
    }

    bool key_fault(std::size_t at, std::size_t position, nlohmann::detail::exception const& fault)
    {
        if (at == m_text.size())
            return fail("EOF while parsing an object", at);
        if (m_text[at] != '"')
            return fail("key must be a string", at + 1);
        return string_fault(position, fault);
    }

    // A fault in the token that starts at `at`, where a value should be.
    bool value_fault(std::size_t at, std::size_t position, nlohmann::detail::exception const& fault)
    {
        // The lexer counts the end of the text as one more byte read.
        bool past_end = position > m_text.size();
        if (at == m_text.size())
            return fail("EOF while parsing a value", at);
        switch (m_text[at]) {
        case '"':
            return string_fault(position, fault);
        case 't':
        case 'f':
        case 'n':
            if (past_end)
                return fail("EOF while parsing a value", m_text.size());
            return fail("expected ident", position);
        default:
            break;
        }
        if (m_text[at] != '-' && !is_digit(m_text[at]))
            return fail("expected value", at + 1);
        // Out of range is reported from a lexer token that is whole, so the position is its end.
        if (fault.id == 406)
            return fail("number out of range", position);
        if (past_end)
            return fail("EOF while parsing a value", m_text.size());
        return fail("invalid number", position);
    }

    bool string_fault(std::size_t position, nlohmann::detail::exception const& fault)
    {
        std::string_view message = fault.what();
        auto separator = message.find(" - ");
        message.remove_prefix(separator == std::string_view::npos ? message.size() : separator + 3);
        std::string_view description = "invalid string";
        for (auto const& known : STRING_FAULTS) {
            if (message.starts_with(known.lexer)) {
                description = known.description;
                break;
            }
        }
        if (description == "invalid UTF-8 in string")
            return fail(std::string(description), utf8_fault_start(position - 1) + 1);
        if (description == "lone leading surrogate in hex escape")
            return fail(std::string(description), leading_surrogate_end(position));
        // The lexer counts the end of the text as one more byte read.
        if (position > m_text.size() || description == "EOF while parsing a string")
            return fail("EOF while parsing a string", m_text.size());
        return fail(std::string(description), position);
    }

    // The lexer stops at the first byte that does not fit; the fault is placed at the start of the
    // sequence that byte belongs to.
    std::size_t utf8_fault_start(std::size_t stop) const
    {
        for (std::size_t back = 1; back <= 3 && back <= stop; ++back) {
            auto byte = static_cast<unsigned char>(m_text[stop - back]);
            if ((byte & 0xC0) == 0x80)
                continue;
            return sequence_length(byte) > back ? stop - back : stop;
        }
        return stop;
    }

    // A leading surrogate's fault lies just past its own escape, or past the escape that should have
    // been its pair.
    std::size_t leading_surrogate_end(std::size_t position) const
    {
        if (m_text[position - 6] == '\\' && m_text[position - 5] == 'u')
            return position;
        // The lexer read a backslash and one byte more, or just one byte.
        return m_text[position - 2] == '\\' ? position - 2 : position - 1;
    }

    std::string_view m_text;
    MemberChecker* m_checker;
    Progress m_progress;
    Json m_root;
    std::vector<Frame> m_frames;
    // Inside the outermost object of a checked text: the key and value of the member being read.
    bool m_in_members { false };
    std::string m_key;
    Json m_member;
    // Bytes up to the end of the last good token.
    std::size_t m_mark { 0 };
    Expect m_expect { Expect::Value };
    ReadError m_error;
};

} // namespace

TextPosition position_after(std::string_view text, std::size_t consumed)
{
    TextPosition position;
    for (std::size_t i = 0; i < consumed && i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++position.line;
            position.column = 0;
        } else if ((c & 0xC0) != 0x80) {
            ++position.column;
        }
    }
    return position;
}

std::string describe(ReadError const& error, std::string_view text)
{
    auto position = position_after(text, error.consumed);
    return error.description + " at line " + std::to_string(position.line) + " column "
        + std::to_string(position.column);
}

ParseResult parse(std::string_view text)
{
    Handler handler(text, nullptr);
    ParseResult result;
    result.ok = handler.run();
    if (result.ok)
        result.value = std::move(handler.value());
    else
        result.error = std::move(handler.error());
    return result;
}

std::optional<ReadError> read_members(std::string_view text, MemberChecker& checker)
{
    Handler handler(text, &checker);
    if (handler.run())
        return std::nullopt;
    return std::move(handler.error());
}

ObjectBuilder::ObjectBuilder(nlohmann::ordered_json& object)
    : m_object(&object.get_ref<nlohmann::ordered_json::object_t&>())
{ }

nlohmann::ordered_json& ObjectBuilder::slot(std::string&& key)
{
    // A repeated key takes the later value, as JSON.parse does.
    if (m_object->size() < INDEX_THRESHOLD) {
        for (auto& member : *m_object) {
            if (member.first == key)
                return member.second;
        }
        auto& added = m_object->emplace_back(std::move(key), nullptr).second;
        if (m_object->size() == INDEX_THRESHOLD) {
            for (std::size_t i = 0; i < m_object->size(); ++i)
                m_index.emplace((m_object->begin() + static_cast<std::ptrdiff_t>(i))->first, i);
        }
        return added;
    }
    auto [slot, inserted] = m_index.try_emplace(key, m_object->size());
    if (!inserted)
        return (m_object->begin() + static_cast<std::ptrdiff_t>(slot->second))->second;
    return m_object->emplace_back(std::move(key), nullptr).second;
}

} // namespace kestrova::json

#include "channel/json_reader.h"

#include "text/utf8.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

namespace kestrova::json {

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_whitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void append_utf8(std::string& out, std::uint32_t code_point)
{
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

// For a literal outside double's range: whether it is too large rather than too small, from the
// decimal exponent of its first significant digit.
bool is_too_large(std::string_view literal)
{
    long long magnitude = 0;
    bool seen_nonzero = false, after_point = false;
    std::size_t i = 0;
    for (; i < literal.size() && literal[i] != 'e' && literal[i] != 'E'; ++i) {
        char c = literal[i];
        if (c == '.') {
            after_point = true;
        } else if (is_digit(c)) {
            seen_nonzero = seen_nonzero || c != '0';
            if (seen_nonzero && !after_point)
                ++magnitude;
            else if (!seen_nonzero && after_point)
                --magnitude;
        }
    }
    long long exponent = 0;
    bool exponent_negative = false;
    if (i < literal.size()) {
        ++i;
        if (literal[i] == '+' || literal[i] == '-')
            exponent_negative = literal[i++] == '-';
        // Saturates: beyond this every literal is out of range anyway.
        for (; i < literal.size(); ++i)
            exponent = std::min<long long>(exponent * 10 + (literal[i] - '0'), 1'000'000'000'000LL);
    }
    return magnitude + (exponent_negative ? -exponent : exponent) > 0;
}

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

bool Reader::fail(std::string description, std::size_t consumed)
{
    // The first fault is the one reported.
    if (m_error.description.empty())
        m_error = ReadError { std::move(description), consumed };
    return false;
}

void Reader::skip_whitespace()
{
    while (m_offset < m_text.size() && is_whitespace(m_text[m_offset]))
        ++m_offset;
}

bool Reader::finish()
{
    skip_whitespace();
    if (!at_end())
        return fail_here("trailing characters");
    return true;
}

bool Reader::read_value(nlohmann::ordered_json& value)
{
    skip_whitespace();
    if (at_end())
        return fail("EOF while parsing a value", m_offset);
    switch (peek()) {
    case '{':
        return read_object(value);
    case '[':
        return read_array(value);
    case '"': {
        std::string text;
        if (!read_string(text))
            return false;
        value = std::move(text);
        return true;
    }
    case 't':
        if (!read_literal("true"))
            return false;
        value = true;
        return true;
    case 'f':
        if (!read_literal("false"))
            return false;
        value = false;
        return true;
    case 'n':
        if (!read_literal("null"))
            return false;
        value = nullptr;
        return true;
    default:
        if (peek() == '-' || is_digit(peek()))
            return read_number(value);
        return fail_here("expected value");
    }
}

bool Reader::read_literal(std::string_view word)
{
    for (char expected : word) {
        if (at_end())
            return fail("EOF while parsing a value", m_offset);
        if (peek() != expected)
            return fail_here("expected ident");
        ++m_offset;
    }
    return true;
}

bool Reader::read_number(nlohmann::ordered_json& value)
{
    std::size_t start = m_offset;
    bool negative = false;
    if (peek() == '-') {
        negative = true;
        ++m_offset;
    }
    auto expect_digit = [&] {
        if (at_end())
            return fail("EOF while parsing a value", m_offset);
        if (!is_digit(peek()))
            return fail_here("invalid number");
        return true;
    };
    if (!expect_digit())
        return false;

    // Whole numbers are gathered on the way; one that does not fit 64 bits is read as a float.
    std::uint64_t magnitude = 0;
    bool overflow = false;
    auto add_digit = [&](char c) {
        auto digit = static_cast<std::uint64_t>(c - '0');
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            overflow = true;
        else
            magnitude = magnitude * 10 + digit;
    };
    if (peek() == '0') {
        ++m_offset;
        if (!at_end() && is_digit(peek()))
            return fail_here("invalid number");
    } else {
        while (!at_end() && is_digit(peek()))
            add_digit(m_text[m_offset++]);
    }

    bool is_float = false;
    if (!at_end() && peek() == '.') {
        is_float = true;
        ++m_offset;
        if (!expect_digit())
            return false;
        while (!at_end() && is_digit(peek()))
            ++m_offset;
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
        is_float = true;
        ++m_offset;
        if (!at_end() && (peek() == '+' || peek() == '-'))
            ++m_offset;
        if (!expect_digit())
            return false;
        while (!at_end() && is_digit(peek()))
            ++m_offset;
    }

    if (!is_float && !overflow) {
        if (!negative) {
            value = magnitude;
            return true;
        }
        constexpr auto most_negative_magnitude
            = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
        if (magnitude <= most_negative_magnitude) {
            value = magnitude == most_negative_magnitude ? std::numeric_limits<std::int64_t>::min()
                                                         : -static_cast<std::int64_t>(magnitude);
            return true;
        }
    }

    double number = 0;
    char const* first = m_text.data() + start;
    char const* last = m_text.data() + m_offset;
    auto [end, error] = std::from_chars(first, last, number);
    if (error == std::errc::result_out_of_range) {
        // Too small to hold is zero, as in every JSON reader that uses doubles; too large is a fault.
        if (is_too_large({ first, static_cast<std::size_t>(last - first) }))
            return fail("number out of range", m_offset);
        number = negative ? -0.0 : 0.0;
    } else if (error != std::errc {} || end != last) {
        return fail("invalid number", m_offset);
    }
    value = number;
    return true;
}

bool Reader::read_hex_escape(unsigned& code_unit)
{
    code_unit = 0;
    for (int i = 0; i < 4; ++i) {
        if (at_end())
            return fail("EOF while parsing a string", m_offset);
        int digit = text::hex_digit_value(peek());
        if (digit < 0)
            return fail_here("invalid escape");
        code_unit = code_unit * 16 + static_cast<unsigned>(digit);
        ++m_offset;
    }
    return true;
}

bool Reader::read_string(std::string& out)
{
    ++m_offset; // the opening quote
    while (true) {
        // Plain runs are copied in one step.
        std::size_t run_start = m_offset;
        while (m_offset < m_text.size()) {
            auto c = static_cast<unsigned char>(m_text[m_offset]);
            if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
                break;
            ++m_offset;
        }
        out.append(m_text.data() + run_start, m_offset - run_start);
        if (at_end())
            return fail("EOF while parsing a string", m_offset);

        auto c = static_cast<unsigned char>(peek());
        if (c == '"') {
            ++m_offset;
            return true;
        }
        if (c < 0x20)
            return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
        if (c >= 0x80) {
            std::size_t length = text::valid_utf8_sequence_length(m_text, m_offset);
            if (length == 0)
                return fail_here("invalid UTF-8 in string");
            out.append(m_text.data() + m_offset, length);
            m_offset += length;
            continue;
        }

        ++m_offset; // the backslash
        if (at_end())
            return fail("EOF while parsing a string", m_offset);
        char escape = peek();
        switch (escape) {
        case '"':
        case '\\':
        case '/':
            out += escape;
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            ++m_offset;
            unsigned unit;
            if (!read_hex_escape(unit))
                return false;
            std::uint32_t code_point = unit;
            if (unit >= 0xDC00 && unit <= 0xDFFF)
                return fail("lone trailing surrogate in hex escape", m_offset);
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                if (m_offset + 1 >= m_text.size() || m_text[m_offset] != '\\' || m_text[m_offset + 1] != 'u')
                    return fail("lone leading surrogate in hex escape", m_offset);
                m_offset += 2;
                unsigned low;
                if (!read_hex_escape(low))
                    return false;
                if (low < 0xDC00 || low > 0xDFFF)
                    return fail("lone leading surrogate in hex escape", m_offset);
                code_point = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            }
            append_utf8(out, code_point);
            continue;
        }
        default:
            return fail_here("invalid escape");
        }
        ++m_offset;
    }
}

bool Reader::read_array(nlohmann::ordered_json& value)
{
    if (++m_depth > MAX_DEPTH)
        return fail_here("recursion limit exceeded");
    ++m_offset;
    value = nlohmann::ordered_json::array();
    auto& elements = value.get_ref<nlohmann::ordered_json::array_t&>();
    skip_whitespace();
    if (!at_end() && peek() == ']') {
        ++m_offset;
        --m_depth;
        return true;
    }
    while (true) {
        nlohmann::ordered_json element;
        if (!read_value(element))
            return false;
        elements.push_back(std::move(element));
        skip_whitespace();
        if (at_end())
            return fail("EOF while parsing a list", m_offset);
        if (peek() == ']') {
            ++m_offset;
            --m_depth;
            return true;
        }
        if (peek() != ',')
            return fail_here("expected `,` or `]`");
        ++m_offset;
        skip_whitespace();
        if (!at_end() && peek() == ']')
            return fail_here("trailing comma");
    }
}

Reader::MemberStep Reader::next_member(ObjectFrame& frame, std::string& key)
{
    skip_whitespace();
    if (at_end()) {
        fail("EOF while parsing an object", m_offset);
        return MemberStep::Fault;
    }
    if (frame.first) {
        frame.first = false;
        if (peek() == '}') {
            ++m_offset;
            return MemberStep::End;
        }
    } else {
        if (peek() == '}') {
            ++m_offset;
            return MemberStep::End;
        }
        if (peek() != ',') {
            fail_here("expected `,` or `}`");
            return MemberStep::Fault;
        }
        ++m_offset;
        skip_whitespace();
        if (at_end()) {
            fail("EOF while parsing an object", m_offset);
            return MemberStep::Fault;
        }
        if (peek() == '}') {
            fail_here("trailing comma");
            return MemberStep::Fault;
        }
    }
    if (peek() != '"') {
        fail_here("key must be a string");
        return MemberStep::Fault;
    }
    key.clear();
    if (!read_string(key))
        return MemberStep::Fault;
    skip_whitespace();
    if (at_end()) {
        fail("EOF while parsing an object", m_offset);
        return MemberStep::Fault;
    }
    if (peek() != ':') {
        fail_here("expected `:`");
        return MemberStep::Fault;
    }
    ++m_offset;
    return MemberStep::Member;
}

bool Reader::read_object(nlohmann::ordered_json& value)
{
    if (++m_depth > MAX_DEPTH)
        return fail_here("recursion limit exceeded");
    ++m_offset;
    value = nlohmann::ordered_json::object();
    ObjectBuilder builder(value);
    ObjectFrame frame;
    std::string key;
    while (true) {
        switch (next_member(frame, key)) {
        case MemberStep::Fault:
            return false;
        case MemberStep::End:
            --m_depth;
            return true;
        case MemberStep::Member: {
            nlohmann::ordered_json member;
            if (!read_value(member))
                return false;
            builder.set(std::move(key), std::move(member));
            break;
        }
        }
    }
}

bool Reader::begin_object()
{
    skip_whitespace();
    if (at_end())
        return fail("EOF while parsing a value", m_offset);
    if (peek() != '{')
        return false;
    ++m_depth;
    ++m_offset;
    m_top_object = ObjectFrame {};
    return true;
}

Reader::MemberStep Reader::next_member(std::string& key)
{
    auto step = next_member(m_top_object, key);
    if (step == MemberStep::End)
        --m_depth;
    return step;
}

ParseResult parse(std::string_view text)
{
    ParseResult result;
    Reader reader(text);
    result.ok = reader.read_value(result.value) && reader.finish();
    if (!result.ok) {
        result.error = reader.error();
        result.value = nullptr;
    }
    return result;
}

ObjectBuilder::ObjectBuilder(nlohmann::ordered_json& object)
    : m_object(object.get_ref<nlohmann::ordered_json::object_t&>())
{ }

void ObjectBuilder::set(std::string&& key, nlohmann::ordered_json&& value)
{
    // A repeated key takes the later value, as JSON.parse does.
    if (m_object.size() < INDEX_THRESHOLD) {
        for (auto& member : m_object) {
            if (member.first == key) {
                member.second = std::move(value);
                return;
            }
        }
        m_object.emplace_back(std::move(key), std::move(value));
        if (m_object.size() == INDEX_THRESHOLD) {
            for (std::size_t i = 0; i < m_object.size(); ++i)
                m_index.emplace((m_object.begin() + static_cast<std::ptrdiff_t>(i))->first, i);
        }
        return;
    }
    auto [slot, inserted] = m_index.try_emplace(key, m_object.size());
    if (!inserted) {
        (m_object.begin() + static_cast<std::ptrdiff_t>(slot->second))->second = std::move(value);
        return;
    }
    m_object.emplace_back(std::move(key), std::move(value));
}

} // namespace kestrova::json

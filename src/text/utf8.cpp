/*
 * Validates, decodes and repairs UTF-8, all on top of valid_utf8_sequence_length. That function
 * measures one well-formed sequence at a position, or reports how many bytes of a broken one to
 * skip. is_valid_utf8 and utf8_code_points stop at the first broken sequence, while repair_utf8
 * puts one U+FFFD in place of each broken run and carries on.
 */
#include "text/utf8.h"

#include <cstdint>

namespace kestrova::text {

namespace {

constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";

} // namespace

std::size_t valid_utf8_sequence_length(
    std::string_view bytes, std::size_t position, std::size_t* invalid_length)
{
    std::size_t ignored = 0;
    std::size_t& invalid = invalid_length ? *invalid_length : ignored;
    // A position past the end yields -1, which fails every range test, so a sequence cut off by
    // the end of the text counts as broken.
    auto byte_at = [&](std::size_t offset) -> int {
        return position + offset < bytes.size() ? static_cast<std::uint8_t>(bytes[position + offset]) : -1;
    };
    int const lead = byte_at(0);
    std::size_t length = 0;
    int low = 0x80;
    int high = 0xBF;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // Narrowed second-byte ranges refuse overlong forms after E0 and F0, surrogates after ED,
        // and values above U+10FFFF after F4.
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        invalid = 1;
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        int const next = byte_at(i);
        bool const allowed = i == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
        if (!allowed) {
            // `invalid` counts the bytes that were valid so far, lead included, so the bad byte
            // starts the next scan. For E2 82 41 it is 2, and 41 is read afresh.
            invalid = i;
            return 0;
        }
    }
    return length;
}

int hex_digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool is_valid_utf8(std::string_view bytes)
{
    std::size_t position = 0;
    while (position < bytes.size()) {
        std::size_t invalid_length = 0;
        auto const length = valid_utf8_sequence_length(bytes, position, &invalid_length);
        if (length == 0)
            return false;
        position += length;
    }
    return true;
}

std::optional<std::u32string> utf8_code_points(std::string_view bytes)
{
    std::u32string code_points;
    std::size_t position = 0;
    while (position < bytes.size()) {
        auto const length = valid_utf8_sequence_length(bytes, position);
        if (length == 0)
            return std::nullopt;
        // The lead byte keeps 7, 5, 4 or 3 bits; each continuation byte 6.
        static constexpr std::uint8_t LEAD_MASKS[] = { 0, 0x7F, 0x1F, 0x0F, 0x07 };
        // For example, C3 A9 has length 2: 0xC3 & 0x1F = 3, then (3 << 6) | 0x29 = 0xE9.
        char32_t code_point = static_cast<std::uint8_t>(bytes[position]) & LEAD_MASKS[length];
        for (std::size_t i = 1; i < length; ++i)
            code_point = (code_point << 6) | (static_cast<std::uint8_t>(bytes[position + i]) & 0x3F);
        code_points.push_back(code_point);
        position += length;
    }
    return code_points;
}

std::string repair_utf8(std::string_view bytes)
{
    std::string result;
    result.reserve(bytes.size());
    std::size_t position = 0;
    while (position < bytes.size()) {
        std::size_t invalid_length = 0;
        auto const length = valid_utf8_sequence_length(bytes, position, &invalid_length);
        if (length == 0) {
            result += REPLACEMENT_CHARACTER;
            // invalid_length is always at least 1 here, so the loop always advances.
            position += invalid_length;
        } else {
            result.append(bytes.substr(position, length));
            position += length;
        }
    }
    return result;
}

} // namespace kestrova::text

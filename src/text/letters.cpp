/*
 * Character tests for names, plus ASCII case helpers that ignore the locale; only
 * is_letter_or_digit consults ICU, through u_isalnum.
 */
#include "text/letters.h"

#include <unicode/uchar.h>

namespace kestrova::text {

bool is_letter_or_digit(char32_t code_point)
{
    return u_isalnum(static_cast<UChar32>(code_point));
}

bool is_name_punctuation(char32_t code_point)
{
    return code_point == '-' || code_point == '/' || code_point == ':' || code_point == '_';
}

bool is_ascii_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_ascii_digit(char c)
{
    return c >= '0' && c <= '9';
}

char ascii_lower(char c)
{
    // Only A to Z change, so the bytes of UTF-8 sequences pass through untouched.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string ascii_lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = ascii_lower(c);
    return lower;
}

std::string ascii_upper(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

} // namespace kestrova::text

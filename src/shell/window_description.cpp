/*
 * Turns a WindowSpec into a platform WindowDescription, or into the first WindowValueError found.
 * Each number goes through window_extent or window_coordinate and is unpacked by take, which keeps
 * only the earliest failure. Area, title and user-agent checks follow in a fixed order, and flags
 * are copied only after every check has passed. The user agent is matched against the User-Agent
 * header grammar by a small scanner of products and parenthesised comments.
 */
#include "shell/window_description.h"

#include <optional>
#include <string_view>

namespace kestrova {

namespace {

bool is_token_character(char c)
{
    // The HTTP token characters are ASCII letters and digits plus the fifteen listed marks. Space,
    // "/", "(" and every non-ASCII byte end a token.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// One character at `at` as the engine reads a header's bytes: ASCII, or U+0080 to U+00FF (the
// header's obsolete text, two bytes of UTF-8). Anything else is none.
std::optional<unsigned> header_character(std::string_view text, std::size_t& at)
{
    auto const first = static_cast<unsigned char>(text[at]);
    if (first < 0x80) {
        ++at;
        return first;
    }
    // Only lead bytes 0xC2 and 0xC3 give 0x80 to 0xFF; for example, C3 A9 yields (0x03 << 6) |
    // 0x29 = 0xE9. A lead at the last byte, or one without a continuation byte, yields nothing and
    // leaves `at` unchanged.
    if ((first == 0xC2 || first == 0xC3) && at + 1 < text.size()) {
        auto const second = static_cast<unsigned char>(text[at + 1]);
        if ((second & 0xC0) == 0x80) {
            at += 2;
            return ((first & 0x1F) << 6) | (second & 0x3F);
        }
    }
    return std::nullopt;
}

// A product, `name` or `name/version`, both tokens.
bool skip_product(std::string_view text, std::size_t& at)
{
    auto skip_token = [&] {
        auto const start = at;
        while (at < text.size() && is_token_character(text[at]))
            ++at;
        return at > start;
    };
    // A version needs at least one token character after the slash, so "Name/" fails while "Name"
    // alone passes.
    if (!skip_token())
        return false;
    if (at < text.size() && text[at] == '/') {
        ++at;
        return skip_token();
    }
    return true;
}

// A comment in parentheses, which may nest and may quote a character with a backslash.
bool skip_comment(std::string_view text, std::size_t& at)
{
    // This is called with `at` on an opening parenthesis, so the first pass raises depth to one
    // and the loop ends on the matching close. Running out of text first fails.
    std::size_t depth = 0;
    do {
        if (at >= text.size())
            return false;
        if (text[at] == '(') {
            ++depth;
            ++at;
        } else if (text[at] == ')') {
            --depth;
            ++at;
        } else if (text[at] == '\\') {
            ++at;
            if (at >= text.size())
                return false;
            auto const quoted = header_character(text, at);
            // The quoted character must pass the same test as plain text: a tab, printable ASCII
            // or U+0080 to U+00FF, and never another control character or DEL.
            if (!quoted || (*quoted < 0x20 && *quoted != '\t') || *quoted == 0x7F)
                return false;
        } else {
            auto const character = header_character(text, at);
            if (!character || (*character < 0x20 && *character != '\t') || *character == 0x7F)
                return false;
        }
    } while (depth > 0);
    return true;
}

// The engine takes a user agent only as a User-Agent header's value (products and comments, with
// white space between them but not after the last) and otherwise ignores it with an assertion on
// standard error. An empty text is its own default.
bool is_user_agent_header(std::string_view text)
{
    if (text.empty())
        return true;
    std::size_t at = 0;
    // The text must open with a product, so leading white space or an opening comment is refused.
    if (!skip_product(text, at))
        return false;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
            ++at;
        // Trailing white space is refused, so "Name/1.0 " fails. White space between items is
        // optional, so "Name/1.0(x)" passes.
        if (at == text.size())
            return false;
        if (!(text[at] == '(' ? skip_comment(text, at) : skip_product(text, at)))
            return false;
    }
    return true;
}

// Unpacks a checked value into `target`, or keeps the first error.
template<typename Target>
bool take(std::variant<int, WindowValueError> result, Target& target, std::optional<WindowValueError>& error)
{
    if (auto const* failure = std::get_if<WindowValueError>(&result)) {
        if (!error)
            error = *failure;
        return false;
    }
    target = std::get<int>(result);
    return true;
}

} // namespace

std::variant<platform::WindowDescription, WindowValueError> window_description(WindowSpec const& spec)
{
    platform::WindowDescription description;
    std::optional<WindowValueError> error;

    // Every field is tried even after a failure, so the error reported is the first in field
    // order: a bad width hides a bad height.
    take(window_extent(spec.width, "width"), description.inner_size.width, error);
    take(window_extent(spec.height, "height"), description.inner_size.height, error);
    if (auto size = window_min_size(spec)) {
        platform::PixelSize pixels;
        // The && stops at a bad minWidth and leaves minHeight unchecked. The pair is set only when
        // both halves are valid.
        if (take(window_extent(size->width, "minWidth"), pixels.width, error)
            && take(window_extent(size->height, "minHeight"), pixels.height, error))
            description.min_size = pixels;
    }
    if (auto size = window_max_size(spec)) {
        platform::PixelSize pixels;
        if (take(window_extent(size->width, "maxWidth"), pixels.width, error)
            && take(window_extent(size->height, "maxHeight"), pixels.height, error))
            description.max_size = pixels;
    }
    if (auto position = window_position(spec)) {
        platform::PixelPoint point;
        if (take(window_coordinate(position->x, "x"), point.x, error)
            && take(window_coordinate(position->y, "y"), point.y, error))
            description.position = point;
    }
    // Numeric errors come before area, title and user-agent errors, whatever fields those concern.
    if (error)
        return *error;
    if (auto area_error
        = window_area_error(description.inner_size.width, description.inner_size.height, "size"))
        return *area_error;
    if (description.min_size) {
        if (auto area_error
            = window_area_error(description.min_size->width, description.min_size->height, "minimum size"))
            return *area_error;
    }
    if (auto title_error = window_title_error(spec.title))
        return *title_error;
    // The engine takes the user agent as a C string.
    if (spec.userAgent && spec.userAgent->find('\0') != std::string::npos)
        return WindowValueError {
            "invalid window userAgent: it holds U+0000, where the web view would cut it"
        };
    if (spec.userAgent && spec.userAgent->find_first_of("\r\n") != std::string::npos)
        return WindowValueError {
            "invalid window userAgent: it holds a line break, which a request header cannot carry"
        };
    // This is reached only without U+0000 or line breaks, so those more specific messages win
    // first.
    if (spec.userAgent && !is_user_agent_header(*spec.userAgent))
        return WindowValueError { "invalid window userAgent: the web view takes only products such as "
                                  "`Name/1.0` and comments in parentheses, separated by spaces" };

    description.title = spec.title;
    description.center = spec.center;
    description.resizable = spec.resizable;
    description.maximizable = spec.maximizable;
    description.minimizable = spec.minimizable;
    description.closable = spec.closable;
    description.decorations = spec.decorations;
    description.always_on_top = spec.alwaysOnTop;
    description.skip_taskbar = spec.skipTaskbar;
    description.maximized = spec.maximized;
    description.fullscreen = spec.fullscreen;
    description.transparent = spec.transparent;
    description.visible = spec.visible;
    // Without a theme in the spec, the description keeps its default theme.
    if (spec.theme)
        description.theme
            = *spec.theme == Theme::Dark ? platform::WindowTheme::Dark : platform::WindowTheme::Light;
    description.user_agent = spec.userAgent;
    return description;
}

} // namespace kestrova

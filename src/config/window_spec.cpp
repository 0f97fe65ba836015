/*
 * Reads a window's settings from a JSON object into a WindowSpec. window_spec_from_json walks the
 * keys in document order, maps hyphenated spellings to field names and rejects any field seen
 * twice. It hands each value to apply_field, whose readers check the JSON type and throw
 * std::invalid_argument. That error is rethrown as a WindowSpecError tagged with the key as
 * written. The position and size helpers pair up optional fields for callers.
 */
#include "config/window_spec.h"

#include "text/json_value_kind.h"
#include "text/url_scheme.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>

namespace kestrova {

using json = nlohmann::ordered_json;

std::optional<Position> window_position(WindowSpec const& spec)
{
    // Both coordinates must be set; a spec with only x gives no position at all.
    if (spec.x && spec.y)
        return Position { *spec.x, *spec.y };
    return std::nullopt;
}

std::optional<Size> window_min_size(WindowSpec const& spec)
{
    // Only a full pair counts, as with position; window_max_size follows the same rule.
    if (spec.minWidth && spec.minHeight)
        return Size { *spec.minWidth, *spec.minHeight };
    return std::nullopt;
}

std::optional<Size> window_max_size(WindowSpec const& spec)
{
    if (spec.maxWidth && spec.maxHeight)
        return Size { *spec.maxWidth, *spec.maxHeight };
    return std::nullopt;
}

namespace {

struct Alias {
    std::string_view hyphenated;
    std::string_view field;
};

// Each hyphenated spelling maps to the camel-case field that apply_field tests. Keys that are not
// listed, camel-case or otherwise, pass through unchanged.
constexpr std::array ALIASES {
    Alias { "user-agent", "userAgent" },
    Alias { "file-drop-enabled", "fileDropEnabled" },
    Alias { "min-width", "minWidth" },
    Alias { "min-height", "minHeight" },
    Alias { "max-width", "maxWidth" },
    Alias { "max-height", "maxHeight" },
    Alias { "always-on-top", "alwaysOnTop" },
    Alias { "content-protected", "contentProtected" },
    Alias { "skip-taskbar", "skipTaskbar" },
    Alias { "title-bar-style", "titleBarStyle" },
    Alias { "hidden-title", "hiddenTitle" },
    Alias { "accept-first-mouse", "acceptFirstMouse" },
    Alias { "tabbing-identifier", "tabbingIdentifier" },
    Alias { "additional-browser-args", "additionalBrowserArgs" },
};

std::string_view field_name(std::string_view key)
{
    for (auto const& alias : ALIASES) {
        if (alias.hyphenated == key)
            return alias.field;
    }
    return key;
}

// Every reader uses this, so messages read alike, e.g. "invalid type: string "a", expected a
// boolean"; the caller adds the key.
[[noreturn]] void invalid_type(json const& value, std::string_view expected)
{
    throw std::invalid_argument(
        "invalid type: " + describe_value_kind(value) + ", expected " + std::string(expected));
}

bool read_bool(json const& value)
{
    if (!value.is_boolean())
        invalid_type(value, "a boolean");
    return value.get<bool>();
}

double read_number(json const& value)
{
    // Integers and floats are both accepted and widened to double, so a width of 800 reads as
    // 800.0; the name "f64" appears only in the message.
    if (!value.is_number())
        invalid_type(value, "f64");
    return value.get<double>();
}

std::string read_text(json const& value)
{
    if (!value.is_string())
        invalid_type(value, "a string");
    return value.get<std::string>();
}

template<typename T, typename Read> std::optional<T> read_optional(json const& value, Read read)
{
    // JSON null clears an optional field, so "x": null leaves no x. Null for a required field such
    // as "width" fails that reader's type check instead.
    if (value.is_null())
        return std::nullopt;
    return read(value);
}

WindowUrl read_url(json const& value)
{
    // Any non-string, null included, fails with this one fixed message.
    if (!value.is_string())
        throw std::invalid_argument("data did not match any variant of untagged enum WindowUrl");
    auto text = value.get<std::string>();
    // A text that begins with a scheme is an absolute web address.
    if (kestrova::text::url_scheme(text))
        return WebUrl { std::move(text) };
    return AppPath { std::move(text) };
}

Theme read_theme(json const& value)
{
    auto text = read_text(value);
    if (text == "light")
        return Theme::Light;
    if (text == "dark")
        return Theme::Dark;
    // Matching is case-sensitive, so "Dark" is an unknown variant.
    throw std::invalid_argument("unknown variant `" + text + "`, expected `light` or `dark`");
}

TitleBarStyle read_title_bar_style(json const& value)
{
    auto text = read_text(value);
    if (text == "Visible")
        return TitleBarStyle::Visible;
    if (text == "Transparent")
        return TitleBarStyle::Transparent;
    if (text == "Overlay")
        return TitleBarStyle::Overlay;
    throw std::invalid_argument(
        "unknown variant `" + text + "`, expected one of `Visible`, `Transparent`, `Overlay`");
}

void apply_field(WindowSpec& spec, std::string_view field, json const& value)
{
    auto number = [](json const& v) { return read_number(v); };
    auto text = [](json const& v) { return read_text(v); };

    // Fields are matched by their camel-case name after field_name has mapped any hyphenated key.
    // A field that no key sets keeps its WindowSpec default.
    if (field == "label")
        spec.label = read_text(value);
    else if (field == "url")
        spec.url = read_url(value);
    else if (field == "userAgent")
        spec.userAgent = read_optional<std::string>(value, text);
    else if (field == "fileDropEnabled")
        spec.fileDropEnabled = read_bool(value);
    else if (field == "center")
        spec.center = read_bool(value);
    else if (field == "x")
        spec.x = read_optional<double>(value, number);
    else if (field == "y")
        spec.y = read_optional<double>(value, number);
    else if (field == "width")
        spec.width = read_number(value);
    else if (field == "height")
        spec.height = read_number(value);
    else if (field == "minWidth")
        spec.minWidth = read_optional<double>(value, number);
    else if (field == "minHeight")
        spec.minHeight = read_optional<double>(value, number);
    else if (field == "maxWidth")
        spec.maxWidth = read_optional<double>(value, number);
    else if (field == "maxHeight")
        spec.maxHeight = read_optional<double>(value, number);
    else if (field == "resizable")
        spec.resizable = read_bool(value);
    else if (field == "maximizable")
        spec.maximizable = read_bool(value);
    else if (field == "minimizable")
        spec.minimizable = read_bool(value);
    else if (field == "closable")
        spec.closable = read_bool(value);
    else if (field == "title")
        spec.title = read_text(value);
    else if (field == "fullscreen")
        spec.fullscreen = read_bool(value);
    else if (field == "focus")
        spec.focus = read_bool(value);
    else if (field == "transparent")
        spec.transparent = read_bool(value);
    else if (field == "maximized")
        spec.maximized = read_bool(value);
    else if (field == "visible")
        spec.visible = read_bool(value);
    else if (field == "decorations")
        spec.decorations = read_bool(value);
    else if (field == "alwaysOnTop")
        spec.alwaysOnTop = read_bool(value);
    else if (field == "contentProtected")
        spec.contentProtected = read_bool(value);
    else if (field == "skipTaskbar")
        spec.skipTaskbar = read_bool(value);
    else if (field == "theme")
        spec.theme = read_optional<Theme>(value, read_theme);
    else if (field == "titleBarStyle")
        spec.titleBarStyle = read_title_bar_style(value);
    else if (field == "hiddenTitle")
        spec.hiddenTitle = read_bool(value);
    else if (field == "acceptFirstMouse")
        spec.acceptFirstMouse = read_bool(value);
    else if (field == "tabbingIdentifier")
        spec.tabbingIdentifier = read_optional<std::string>(value, text);
    else if (field == "additionalBrowserArgs")
        spec.additionalBrowserArgs = read_optional<std::string>(value, text);
    // Keys that name no field are ignored.
}

} // namespace

WindowSpec window_spec_from_json(json const& object)
{
    // An array, a string or null is refused before any key is read, e.g. "invalid type: sequence,
    // expected struct WindowConfig", with an empty key.
    if (!object.is_object())
        throw WindowSpecError(
            {}, "invalid type: " + describe_value_kind(object) + ", expected struct WindowConfig");

    WindowSpec spec;
    // Holds the mapped field names, so "min-width" and "minWidth" in one object collide. The views
    // point into ALIASES or at the object's own keys, and both stay alive for the whole loop.
    std::vector<std::string_view> seen;
    for (auto const& [key, value] : object.items()) {
        auto field = field_name(key);
        // The duplicate is reported on its second occurrence, with an empty key rather than either
        // spelling.
        if (std::ranges::find(seen, field) != seen.end())
            throw WindowSpecError({}, "duplicate field `" + std::string(field) + "`");
        seen.push_back(field);
        try {
            apply_field(spec, field, value);
        } catch (std::invalid_argument const& error) {
            // Only std::invalid_argument from the readers is wrapped. The key passed on is the one
            // as written, such as "min-width", not the field name.
            throw WindowSpecError(key, error.what());
        }
    }
    return spec;
}

} // namespace kestrova

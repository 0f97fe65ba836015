#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

namespace kestrova {

// An absolute web address, opened as it is.
struct WebUrl {
    std::string text;
    bool operator==(WebUrl const&) const = default;
};

// A path taken relative to the application origin.
struct AppPath {
    std::string text;
    bool operator==(AppPath const&) const = default;
};

using WindowUrl = std::variant<AppPath, WebUrl>;

enum class Theme { Light, Dark };
enum class TitleBarStyle { Visible, Transparent, Overlay };

inline constexpr char DEFAULT_WINDOW_TITLE[] = "Kestrova Window";

// One window of the configuration. The field names are those of the text form.
struct WindowSpec {
    std::string label { "main" };
    WindowUrl url { AppPath { "index.html" } };
    std::optional<std::string> userAgent;
    bool fileDropEnabled { true };
    bool center { false };
    std::optional<double> x;
    std::optional<double> y;
    double width { 800 };
    double height { 600 };
    std::optional<double> minWidth;
    std::optional<double> minHeight;
    std::optional<double> maxWidth;
    std::optional<double> maxHeight;
    bool resizable { true };
    bool maximizable { true };
    bool minimizable { true };
    bool closable { true };
    std::string title { DEFAULT_WINDOW_TITLE };
    bool fullscreen { false };
    bool focus { true };
    bool transparent { false };
    bool maximized { false };
    bool visible { true };
    bool decorations { true };
    bool alwaysOnTop { false };
    bool contentProtected { false };
    bool skipTaskbar { false };
    std::optional<Theme> theme;
    TitleBarStyle titleBarStyle { TitleBarStyle::Visible };
    bool hiddenTitle { false };
    bool acceptFirstMouse { false };
    std::optional<std::string> tabbingIdentifier;
    std::optional<std::string> additionalBrowserArgs;

    bool operator==(WindowSpec const&) const = default;
};

struct Position {
    double x;
    double y;
};

struct Size {
    double width;
    double height;
};

// The pairs rule: each of these applies only when both of its values are present.
std::optional<Position> window_position(WindowSpec const&);
std::optional<Size> window_min_size(WindowSpec const&);
std::optional<Size> window_max_size(WindowSpec const&);

// A bad value in the text form: `key` is the key as written, empty when the whole object is at fault.
struct WindowSpecError : std::invalid_argument {
    WindowSpecError(std::string key_, std::string const& message)
        : std::invalid_argument(message)
        , key(std::move(key_))
    { }
    std::string key;
};

// Parses the text form. Throws WindowSpecError on a bad value.
WindowSpec window_spec_from_json(nlohmann::ordered_json const&);

} // namespace kestrova

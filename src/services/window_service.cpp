/*
 * Serves the window module. "manage" runs one sub-command on a labelled window, and
 * "createWebview" opens a new window from a configuration. manage looks the sub-command up in
 * SUB_COMMANDS on the calling thread, so an unknown type is refused before any move. It then posts
 * to the event-loop thread, where the native window and the window layer are fetched by label.
 * There an entry's query answers a value, or its action acts and the answer is null. The payload
 * readers check values against the window system's ranges and throw ServiceError, which the posted
 * task turns into the rejection.
 */
#include "config/window_range.h"
#include "config/window_spec.h"
#include "services/modules.h"

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace kestrova::services {

namespace {

// What a sub-command of "manage" acts on, on the event-loop thread.
struct ManagedWindow {
    // References fetched inside the posted task on the loop thread and used only while that task
    // runs.
    platform::NativeWindow& native;
    // Holds the visible and minimised flags: whatever changes them goes through it.
    AppWindow& layer;
    // The sub-command, {"type", "payload"?}; a setter reads its value from the payload.
    Arguments const& command;
};

// The payload readers. Numbers are checked against the window system's range.

bool flag(ManagedWindow& window)
{
    // The payload is required: a missing or null payload fails as missing, not as the wrong type.
    auto const& value = window.command.required("payload");
    if (!value.is_boolean())
        window.command.fail_type("payload", value, "a boolean");
    return value.get<bool>();
}

// Unwraps a range check from window_range: an error is raised with its message, otherwise the int
// is returned.
int checked(std::variant<int, WindowValueError> value)
{
    if (auto const* error = std::get_if<WindowValueError>(&value))
        throw ServiceError(error->message);
    return std::get<int>(value);
}

platform::PixelSize size_of(Arguments const& size)
{
    // The raw double goes to set_window_extent, since Arguments::number lets NaN and the
    // infinities through and leaves the range to the caller.
    return { checked(set_window_extent(size.number("width"), "width")),
        checked(set_window_extent(size.number("height"), "height")) };
}

platform::PixelPoint point_of(Arguments const& point)
{
    return { checked(window_coordinate(point.number("x"), "x")),
        checked(window_coordinate(point.number("y"), "y")) };
}

// A size the window is drawn at, or at least at: the engine must be able to draw it, in the screen's
// pixels.
platform::PixelSize drawable(ManagedWindow& window, platform::PixelSize size, std::string_view name)
{
    // The scale factor is rounded to the nearest integer, half away from zero, for the area check.
    // For example, 1.5 gives 2 and 1.25 gives 1.
    auto const scale = static_cast<int>(std::lround(window.native.scale_factor()));
    if (auto error = window_area_error(size.width, size.height, name, scale))
        throw ServiceError(error->message);
    return size;
}

platform::PixelSize size(ManagedWindow& window)
{
    // setSize needs a payload, and its area is checked under the name "size".
    return drawable(window, size_of(window.command.object("payload")), "size");
}

std::optional<platform::PixelSize> optional_size(ManagedWindow& window)
{
    auto const size = window.command.optional_object("payload");
    // A missing or null payload means no limit. setMaxSize takes this result directly, without the
    // drawable check that min_size adds.
    return size ? std::optional(size_of(*size)) : std::nullopt;
}

std::optional<platform::PixelSize> min_size(ManagedWindow& window)
{
    auto size = optional_size(window);
    // A minimum size is checked for area under the name "minimum size"; an absent one stays
    // absent.
    return size ? std::optional(drawable(window, *size, "minimum size")) : std::nullopt;
}

platform::PixelPoint point(ManagedWindow& window)
{
    return point_of(window.command.object("payload"));
}

std::string title(ManagedWindow& window)
{
    // The title text is refused with window_title_error's message if that check finds fault.
    auto text = window.command.string("payload");
    if (auto error = window_title_error(text))
        throw ServiceError(error->message);
    return text;
}

Icon icon(ManagedWindow& window)
{
    auto const payload = window.command.object("payload");
    // Read as u64, so a negative width or height is refused as the wrong type before any size
    // check.
    auto const width = payload.unsigned_integer("width");
    auto const height = payload.unsigned_integer("height");
    auto const& rgba = payload.required("rgba");
    if (!rgba.is_array())
        payload.fail_type("rgba", rgba, "a sequence of bytes");
    Icon icon;
    // Each element is checked to lie from 0 to 255 before the narrowing cast, so 256, -1 or 1.5
    // fails as "a byte".
    for (auto const& byte : rgba) {
        if (!byte.is_number_integer() || byte.get<std::int64_t>() < 0 || byte.get<std::int64_t>() > 255)
            payload.fail_type("rgba", byte, "a byte");
        icon.rgba.push_back(static_cast<std::uint8_t>(byte.get<std::int64_t>()));
    }
    // The side limits are checked before the products below, so those products are computed only
    // from bounded sides.
    if (width == 0 || height == 0 || width > MAX_WINDOW_ICON_SIDE || height > MAX_WINDOW_ICON_SIDE)
        throw ServiceError(
            "invalid icon: width and height must be from 1 to " + std::to_string(MAX_WINDOW_ICON_SIDE));
    if (width * height > MAX_WINDOW_ICON_PIXELS)
        throw ServiceError("invalid icon: " + std::to_string(width) + "x" + std::to_string(height)
            + " pixels, more than the " + std::to_string(MAX_WINDOW_ICON_PIXELS)
            + " the window system takes");
    // Four bytes per pixel: a 16x16 icon needs exactly 1024 bytes, and 1023 or 1025 is refused.
    if (width * height * 4 != icon.rgba.size())
        throw ServiceError("invalid icon: " + std::to_string(width) + "x" + std::to_string(height)
            + " pixels need " + std::to_string(width * height * 4) + " bytes of RGBA, got "
            + std::to_string(icon.rgba.size()));
    icon.width = static_cast<std::uint32_t>(width);
    icon.height = static_cast<std::uint32_t>(height);
    return icon;
}

std::optional<platform::UserAttention> attention(ManagedWindow& window)
{
    // No payload, or a null payload, passes no attention kind on to request_user_attention.
    auto const kind = window.command.optional_string("payload");
    if (!kind)
        return std::nullopt;
    if (*kind == "critical")
        return platform::UserAttention::Critical;
    if (*kind == "informational")
        return platform::UserAttention::Informational;
    // fail throws, so an unknown kind such as "urgent" never returns from here.
    window.command.fail(
        "payload", "unknown variant `" + *kind + "`, expected one of `critical`, `informational`");
}

// Turns the error text of a platform setter into a refusal; no text means success.
void or_throw(std::optional<std::string> error)
{
    if (error)
        throw ServiceError(*error);
}

// The answers.

Json point_json(platform::PixelPoint point)
{
    return { { "x", point.x }, { "y", point.y } };
}

Json size_json(platform::PixelSize size)
{
    return { { "width", size.width }, { "height", size.height } };
}

Json monitor_json(std::optional<platform::MonitorInfo> const& monitor)
{
    if (!monitor)
        return nullptr;
    // A monitor without a name is answered with "name": null.
    return { { "name", monitor->name ? Json(*monitor->name) : Json(nullptr) },
        { "position", point_json(monitor->position) }, { "size", size_json(monitor->size) },
        { "scaleFactor", monitor->scale_factor } };
}

void toggle_maximize(ManagedWindow& window)
{
    if (window.native.is_maximized())
        window.native.unmaximize();
    else
        window.native.maximize();
}

// Used by the "__toggleMaximize" entry, which differs from "toggleMaximize" only by the resizable
// check.
void drag_region_toggle_maximize(ManagedWindow& window)
{
    // A window the user may not resize keeps its size, maximise included.
    if (window.native.is_resizable())
        toggle_maximize(window);
}

// Either answers what it reads or acts and answers null; both throw ServiceError to refuse.
struct SubCommandEntry {
    std::string_view type;
    // Each entry in the table sets one of query and action, and manage calls query if it is set,
    // otherwise action.
    Json (*query)(ManagedWindow&) = nullptr;
    void (*action)(ManagedWindow&) = nullptr;
    // Wayland keeps window and pointer positions from programs.
    bool needs_positions { false };
};

// The size 53 must equal the number of entries listed. Extra initialisers fail to compile, while
// missing ones would leave entries with an empty type and no handlers. Lookup is linear and the
// first match wins.
constexpr std::array<SubCommandEntry, 53> SUB_COMMANDS { {
    { .type = "scaleFactor", .query = [](ManagedWindow& w) -> Json { return w.native.scale_factor(); } },
    { .type = "innerPosition",
        .query = [](ManagedWindow& w) -> Json { return point_json(w.native.inner_position()); },
        .needs_positions = true },
    { .type = "outerPosition",
        .query = [](ManagedWindow& w) -> Json { return point_json(w.native.outer_position()); },
        .needs_positions = true },
    { .type = "innerSize",
        .query = [](ManagedWindow& w) -> Json { return size_json(w.native.inner_size()); } },
    { .type = "outerSize",
        .query = [](ManagedWindow& w) -> Json { return size_json(w.native.outer_size()); } },
    { .type = "isFullscreen", .query = [](ManagedWindow& w) -> Json { return w.native.is_fullscreen(); } },
    { .type = "isMinimized", .query = [](ManagedWindow& w) -> Json { return w.native.is_minimized(); } },
    { .type = "isMaximized", .query = [](ManagedWindow& w) -> Json { return w.native.is_maximized(); } },
    { .type = "isFocused", .query = [](ManagedWindow& w) -> Json { return w.native.is_focused(); } },
    { .type = "isDecorated", .query = [](ManagedWindow& w) -> Json { return w.native.is_decorated(); } },
    { .type = "isResizable", .query = [](ManagedWindow& w) -> Json { return w.native.is_resizable(); } },
    { .type = "isMaximizable", .query = [](ManagedWindow& w) -> Json { return w.native.is_maximizable(); } },
    { .type = "isMinimizable", .query = [](ManagedWindow& w) -> Json { return w.native.is_minimizable(); } },
    { .type = "isClosable", .query = [](ManagedWindow& w) -> Json { return w.native.is_closable(); } },
    { .type = "isVisible", .query = [](ManagedWindow& w) -> Json { return w.native.is_visible(); } },
    { .type = "title", .query = [](ManagedWindow& w) -> Json { return w.native.title(); } },
    { .type = "theme",
        .query = [](ManagedWindow& w) -> Json {
            // Any theme other than Dark is answered as "light".
            return w.native.theme() == platform::WindowTheme::Dark ? "dark" : "light";
        } },
    { .type = "currentMonitor",
        .query = [](ManagedWindow& w) -> Json { return monitor_json(w.native.current_monitor()); } },
    { .type = "primaryMonitor",
        .query = [](ManagedWindow& w) -> Json { return monitor_json(w.native.primary_monitor()); } },
    { .type = "availableMonitors",
        .query = [](ManagedWindow& w) -> Json {
            // With no monitors reported, the answer is an empty list.
            auto list = Json::array();
            for (auto const& monitor : w.native.available_monitors())
                list.push_back(monitor_json(monitor));
            return list;
        } },
    { .type = "center", .action = [](ManagedWindow& w) { w.native.center(); } },
    { .type = "requestUserAttention",
        .action = [](ManagedWindow& w) { w.native.request_user_attention(attention(w)); } },
    { .type = "setResizable", .action = [](ManagedWindow& w) { w.native.set_resizable(flag(w)); } },
    { .type = "setMaximizable", .action = [](ManagedWindow& w) { w.native.set_maximizable(flag(w)); } },
    { .type = "setMinimizable", .action = [](ManagedWindow& w) { w.native.set_minimizable(flag(w)); } },
    { .type = "setClosable", .action = [](ManagedWindow& w) { w.native.set_closable(flag(w)); } },
    { .type = "setTitle", .action = [](ManagedWindow& w) { w.native.set_title(title(w)); } },
    { .type = "maximize", .action = [](ManagedWindow& w) { w.native.maximize(); } },
    { .type = "unmaximize", .action = [](ManagedWindow& w) { w.native.unmaximize(); } },
    { .type = "toggleMaximize", .action = toggle_maximize },
    { .type = "__toggleMaximize", .action = drag_region_toggle_maximize },
    { .type = "minimize", .action = [](ManagedWindow& w) { w.layer.minimize(); } },
    { .type = "unminimize", .action = [](ManagedWindow& w) { w.layer.unminimize(); } },
    { .type = "show", .action = [](ManagedWindow& w) { w.layer.show(); } },
    { .type = "hide", .action = [](ManagedWindow& w) { w.layer.hide(); } },
    // Destroyed at once: unlike the close button, this asks no close-request listener.
    { .type = "close", .action = [](ManagedWindow& w) { w.native.destroy(); } },
    { .type = "setDecorations", .action = [](ManagedWindow& w) { w.native.set_decorations(flag(w)); } },
    { .type = "setAlwaysOnTop", .action = [](ManagedWindow& w) { w.native.set_always_on_top(flag(w)); } },
    { .type = "setContentProtected",
        .action = [](ManagedWindow& w) { w.native.set_content_protected(flag(w)); } },
    { .type = "setSize", .action = [](ManagedWindow& w) { w.native.set_size(size(w)); } },
    { .type = "setMinSize", .action = [](ManagedWindow& w) { w.native.set_min_size(min_size(w)); } },
    { .type = "setMaxSize", .action = [](ManagedWindow& w) { w.native.set_max_size(optional_size(w)); } },
    { .type = "setPosition",
        .action = [](ManagedWindow& w) { w.native.set_position(point(w)); },
        .needs_positions = true },
    { .type = "setFullscreen", .action = [](ManagedWindow& w) { w.native.set_fullscreen(flag(w)); } },
    // The system's focus request also shows and un-minimises a window, so it is the layer's to make.
    { .type = "setFocus", .action = [](ManagedWindow& w) { w.layer.focus(); } },
    { .type = "setIcon", .action = [](ManagedWindow& w) { w.native.set_icon(icon(w)); } },
    { .type = "setSkipTaskbar", .action = [](ManagedWindow& w) { w.native.set_skip_taskbar(flag(w)); } },
    { .type = "setCursorGrab",
        .action = [](ManagedWindow& w) { or_throw(w.native.set_cursor_grab(flag(w))); } },
    { .type = "setCursorVisible", .action = [](ManagedWindow& w) { w.native.set_cursor_visible(flag(w)); } },
    { .type = "setCursorIcon",
        .action = [](ManagedWindow& w) { or_throw(w.native.set_cursor_icon(w.command.string("payload"))); } },
    { .type = "setCursorPosition",
        .action = [](ManagedWindow& w) { or_throw(w.native.set_cursor_position(point(w))); },
        .needs_positions = true },
    { .type = "setIgnoreCursorEvents",
        .action = [](ManagedWindow& w) { w.native.set_ignore_cursor_events(flag(w)); } },
    { .type = "startDragging", .action = [](ManagedWindow& w) { w.native.start_dragging(); } },
} };

// A type that matches no entry gives null, which manage turns into a refusal.
SubCommandEntry const* find_sub_command(std::string_view type)
{
    for (auto const& entry : SUB_COMMANDS) {
        if (entry.type == type)
            return &entry;
    }
    return nullptr;
}

void manage(ServiceCall& call)
{
    auto const data = call.arguments.object("data");
    // Without a label, the calling window's own label is used. It is read here, before the
    // invocation moves.
    auto label = data.optional_string("label").value_or(call.invocation.window().label());
    auto const sub_command = data.object("cmd");
    auto const type = sub_command.string("type");
    auto const* entry = find_sub_command(type);
    if (!entry)
        throw ServiceError("unknown window command `" + type + "`");
    post_to_loop(call.state, std::move(call.invocation),
        [label = std::move(label), entry, sub_command = sub_command.json(), command = call.command](
            ServiceState& state, CommandInvocation& invocation) {
            // On Wayland, entries that need positions are refused before any window lookup.
            if (entry->needs_positions
                && state.host.platform.window_system() == platform::WindowSystem::Wayland)
                throw ServiceError("`" + std::string(entry->type) + "` is not available on Wayland");
            // Both lookups must succeed: a destroyed window gives null from either one, and the
            // call is refused.
            auto* native = state.host.native_window(label);
            auto* layer = state.host.app_window(label);
            if (!native || !layer)
                throw ServiceError("window not found: `" + label + "`");
            // A new reader over the copied JSON. The prefix "data.cmd." makes errors name keys
            // such as "data.cmd.payload".
            Arguments const arguments(sub_command, command, "data.cmd.");
            ManagedWindow window { *native, *layer, arguments };
            Json answer;
            // An action leaves answer as a default Json, which is null.
            if (entry->query)
                answer = entry->query(window);
            else
                entry->action(window);
            std::move(invocation).sendReply(answer);
        });
}

void create_webview(ServiceCall& call)
{
    auto const data = call.arguments.object("data");
    // Every key may be left out, the label too: the shell refuses a label that is taken.
    WindowSpec spec;
    try {
        // A spec error with no key is blamed on "data" as a whole; one with a key is named under
        // "data.". Both fail calls throw, so spec is used only if parsing succeeded.
        spec = window_spec_from_json(data.json());
    } catch (WindowSpecError const& error) {
        if (error.key.empty())
            call.arguments.fail("data", error.what());
        data.fail(error.key, error.what());
    }
    post_to_loop(call.state, std::move(call.invocation),
        [spec = std::move(spec)](ServiceState& state, CommandInvocation& invocation) {
            // Labels are checked by create_window on the loop thread. Its error text, such as for
            // a label already taken, becomes the rejection.
            if (auto error = state.host.create_window(spec))
                throw ServiceError(*error);
            std::move(invocation).sendReply(nullptr);
        });
}

} // namespace

void run_window_service(ServiceCall& call)
{
    // Any command other than "manage" and "createWebview" is refused with the module's
    // unknown-command text.
    if (call.command == "manage")
        manage(call);
    else if (call.command == "createWebview")
        create_webview(call);
    else
        throw ServiceError(unknown_command_rejection(call.module, call.command));
}

} // namespace kestrova::services

#pragma once

// The events the shell itself sends to pages, and the scripts that carry events and listeners into
// a page. Every text from outside goes into a script as a JSON literal, so no event name, label or
// payload can change what a script does.

#include "services/service_host.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova::services {

inline constexpr std::string_view CLOSE_REQUESTED_EVENT = "kestrova://close-requested";
inline constexpr std::string_view FILE_DROP_EVENT = "kestrova://file-drop";
// A drag of files over a window: its paths as it enters, and null when it leaves without a drop.
inline constexpr std::string_view FILE_DROP_HOVER_EVENT = "kestrova://file-drop-hover";
inline constexpr std::string_view FILE_DROP_CANCELLED_EVENT = "kestrova://file-drop-cancelled";

// What happens to a window, sent about that window with the payload of each maker below.
inline constexpr std::string_view MOVE_EVENT = "kestrova://move";
inline constexpr std::string_view RESIZE_EVENT = "kestrova://resize";
inline constexpr std::string_view FOCUS_EVENT = "kestrova://focus";
inline constexpr std::string_view BLUR_EVENT = "kestrova://blur";
inline constexpr std::string_view SCALE_CHANGE_EVENT = "kestrova://scale-change";
inline constexpr std::string_view THEME_CHANGED_EVENT = "kestrova://theme-changed";
inline constexpr std::string_view DESTROYED_EVENT = "kestrova://destroyed";

// {"x", "y"}: the outer position.
nlohmann::ordered_json moved_payload(platform::PixelPoint outer_position);
// {"width", "height"}: the inner size.
nlohmann::ordered_json resized_payload(platform::PixelSize inner_size);
// {"scaleFactor", "size": {"width", "height"}}: the new factor and the inner size under it.
nlohmann::ordered_json scale_change_payload(double scale_factor, platform::PixelSize inner_size);
// "light" or "dark"; a window that follows the system reads as light.
nlohmann::ordered_json theme_payload(platform::WindowTheme theme);

// Letters, digits, "-", "/", ":" and "_", at least one.
bool is_valid_event_name(std::string_view event);

// Hands one event to the listeners of the page it runs in, through the bridge script's event entry;
// does nothing in a page without it.
std::string event_delivery_script(EventNames const& names, std::string_view event,
    std::optional<std::string> const& window_label, nlohmann::ordered_json const& payload);

// Adds a listener record to the page's listeners, through the same entry. `handler` is a callback id
// of the page's registrar.
std::string listen_script(EventNames const& names, std::string_view event, std::uint64_t listener_id,
    std::optional<std::string> const& window_label, std::uint64_t handler);

std::string unlisten_script(EventNames const& names, std::string_view event, std::uint64_t listener_id);

} // namespace kestrova::services

#pragma once

// System-wide shortcuts that pages register: the accelerator texts pages write, and which window's
// page each registered shortcut calls.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestrova::services {

struct ShortcutError {
    std::string message;
};

// "CommandOrControl+Shift+K" in GTK's accelerator form, "<Control><Shift>k": modifiers and one key
// joined by "+", case-insensitive, the modifiers in a fixed order so that every spelling of one
// shortcut gives the same text. The error names the shortcut.
std::variant<std::string, ShortcutError> gtk_accelerator(std::string_view shortcut);

// The shortcuts registered through the services, by the platform's chord of their GTK accelerator:
// every spelling of one chord is one registration, as it is one grab. Event-loop thread only.
struct ShortcutRegistrations {
    struct Owner {
        std::string window_label;
        // As the page wrote it: the handler gets it back.
        std::string shortcut;
        std::uint64_t handler;
    };
    std::map<std::string, Owner> by_chord;

    // The chords of the window's shortcuts, taken out of the registrations.
    std::vector<std::string> take_window(std::string const& window_label);
};

// Calls the page's handler with the shortcut text; nothing when the page no longer has it.
std::string shortcut_pressed_script(std::uint64_t handler, std::string_view shortcut);

} // namespace kestrova::services

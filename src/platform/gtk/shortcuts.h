#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kestrova::platform {

// System-wide key grabs through keybinder, X11 only. Event-loop thread only.
class GlobalShortcuts {
public:
    GlobalShortcuts() = default;
    ~GlobalShortcuts();
    GlobalShortcuts(GlobalShortcuts const&) = delete;
    GlobalShortcuts& operator=(GlobalShortcuts const&) = delete;

    // The error text when the accelerator cannot be parsed, is taken, or the session is not X11.
    std::optional<std::string> add(std::string const& accelerator, std::function<void()> pressed);
    // Any spelling of the chord.
    void remove(std::string const& accelerator);
    // The chord that keybinder grabs for the accelerator, in GTK's form; the accelerator itself when
    // none can be grabbed.
    std::string chord(std::string const& accelerator) const;

private:
    struct Binding {
        // The chord, as keybinder knows it.
        std::string accelerator;
        std::function<void()> pressed;
    };

    static void on_pressed(char const* keystring, void* binding);

    bool m_initialized { false };
    // By chord, so that every spelling of one chord is one binding.
    std::map<std::string, std::unique_ptr<Binding>> m_bindings;
};

} // namespace kestrova::platform

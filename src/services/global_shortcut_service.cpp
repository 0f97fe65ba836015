/*
 * Turns a page's shortcut texts such as "CmdOrCtrl+Shift+K" into GTK accelerators and grabs them
 * system-wide through the platform, which these commands require to be X11. Each command parses
 * its text on the calling thread, then posts to the loop, where the state's shortcuts.by_chord
 * maps each platform chord to the window, shortcut text and handler that own it. A press reaches
 * pressed through a weak reference to the state; it looks the chord up and runs a script calling
 * the handler in the owning window's page. Registering a list is all or nothing, and a window can
 * give back only its own shortcuts.
 */
#include "services/global_shortcuts.h"
#include "services/modules.h"
#include "text/json_literal.h"
#include "text/letters.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace kestrova::services {

namespace {

constexpr std::string_view X11_ONLY = "global shortcuts need an X11 session";

// Bit flags, so a set of modifiers is an OR and a modifier written twice, such as "Ctrl+Control",
// sets its bit once.
enum Modifier : unsigned { CONTROL = 1, SHIFT = 2, ALT = 4, SUPER = 8 };

// Matched against the lower-cased part, so case never matters; several spellings map to one flag.
constexpr std::array<std::pair<std::string_view, Modifier>, 13> MODIFIERS { {
    { "commandorcontrol", CONTROL },
    { "commandorctrl", CONTROL },
    { "cmdorcontrol", CONTROL },
    { "cmdorctrl", CONTROL },
    { "control", CONTROL },
    { "ctrl", CONTROL },
    { "shift", SHIFT },
    { "alt", ALT },
    { "option", ALT },
    // This system has no Command key; the key in its place on other keyboards is Super.
    { "command", SUPER },
    { "cmd", SUPER },
    { "super", SUPER },
    { "meta", SUPER },
} };

// In the order they are written into the accelerator.
constexpr std::array<std::pair<Modifier, std::string_view>, 4> MODIFIER_NAMES { {
    { CONTROL, "<Control>" },
    { SHIFT, "<Shift>" },
    { ALT, "<Alt>" },
    { SUPER, "<Super>" },
} };

// Keys by a page's name for them, in lower case, to GTK's key name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 36> KEYS { {
    { "space", "space" },
    { "tab", "Tab" },
    { "enter", "Return" },
    { "return", "Return" },
    { "backspace", "BackSpace" },
    { "delete", "Delete" },
    { "del", "Delete" },
    { "insert", "Insert" },
    { "escape", "Escape" },
    { "esc", "Escape" },
    { "home", "Home" },
    { "end", "End" },
    { "pageup", "Page_Up" },
    { "pagedown", "Page_Down" },
    { "up", "Up" },
    { "arrowup", "Up" },
    { "down", "Down" },
    { "arrowdown", "Down" },
    { "left", "Left" },
    { "arrowleft", "Left" },
    { "right", "Right" },
    { "arrowright", "Right" },
    { "printscreen", "Print" },
    { "plus", "plus" },
    { "minus", "minus" },
    { ",", "comma" },
    { ".", "period" },
    { "/", "slash" },
    { ";", "semicolon" },
    { "'", "apostrophe" },
    { "[", "bracketleft" },
    { "]", "bracketright" },
    { "\\", "backslash" },
    { "`", "grave" },
    { "=", "equal" },
    { "-", "minus" },
} };

// Strips only the space character from both ends, so "Ctrl + K" splits into "Ctrl" and "K".
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

std::optional<std::string> key_name(std::string_view key)
{
    auto const name = text::ascii_lower(key);
    // A single letter or digit is its own key name in lower case: "K" becomes "k".
    if (name.size() == 1 && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= '0' && name[0] <= '9')))
        return name;
    // Function keys take one or two digits after "f" with no leading zero; "f25" passes this shape
    // but fails the range below, and "f01" never enters, so both go on to the table, which holds
    // neither, and are refused.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f'
        && std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; })
        && name[1] != '0') {
        // At most two digits reach stoi here, so it cannot overflow.
        auto const number = std::stoi(name.substr(1));
        if (number >= 1 && number <= 24)
            return "F" + std::to_string(number);
    }
    // A linear search of the name table; nothing found means the part is no key.
    for (auto [page_name, gtk_name] : KEYS) {
        if (name == page_name)
            return std::string(gtk_name);
    }
    return std::nullopt;
}

std::optional<Modifier> modifier(std::string_view part)
{
    auto const name = text::ascii_lower(part);
    for (auto [page_name, flag] : MODIFIERS) {
        if (name == page_name)
            return flag;
    }
    return std::nullopt;
}

std::string shortcut_literal(std::string_view text)
{
    return text::string_literal(text, text::NonAscii::Escaped);
}

std::string checked_accelerator(std::string const& shortcut)
{
    auto accelerator = gtk_accelerator(shortcut);
    // The parse error's message, which quotes the whole shortcut, becomes the call's rejection.
    if (auto const* error = std::get_if<ShortcutError>(&accelerator))
        throw ServiceError(error->message);
    return std::get<std::string>(std::move(accelerator));
}

// The page's text, kept for messages and for the owner record, paired with the accelerator parsed
// from it.
struct Requested {
    std::string shortcut;
    std::string accelerator;
};

void require_x11(ServiceState const& state)
{
    if (state.host.platform.window_system() != platform::WindowSystem::X11)
        throw ServiceError(std::string(X11_ONLY));
}

// Holds the state only weakly, so a grab the platform still keeps neither keeps the state alive
// nor reaches it once it is gone; a chord unregistered meanwhile finds no entry and the press is
// dropped.
void pressed(std::weak_ptr<ServiceState> const& weak, std::string const& chord) noexcept
{
    try {
        auto state = weak.lock();
        if (!state)
            return;
        auto found = state->shortcuts.by_chord.find(chord);
        if (found == state->shortcuts.by_chord.end())
            return;
        auto const& owner = found->second;
        // A press for a window that no longer exists is dropped.
        if (auto* window = state->host.app_window(owner.window_label))
            window->run_in_app_page(shortcut_pressed_script(owner.handler, owner.shortcut), std::nullopt);
    } catch (...) {
        // A press the page cannot be told of is dropped; nothing may leave the platform's callback.
    }
}

// Registers every one or none: on a refusal the ones this call registered are given back.
void register_shortcuts(ServiceState& state, std::string const& window_label,
    std::vector<Requested> const& requested, std::uint64_t handler)
{
    require_x11(state);
    auto& registrations = state.shortcuts.by_chord;
    // Chords this call has registered so far, so give_back undoes exactly these and leaves other
    // calls' registrations alone.
    std::vector<std::string> done;
    auto give_back = [&] {
        for (auto const& chord : done) {
            state.host.platform.unregister_shortcut(chord);
            registrations.erase(chord);
        }
    };
    for (auto const& [shortcut, accelerator] : requested) {
        // Keyed by the platform's chord, so a shortcut repeated within one list finds its first
        // copy already entered and fails the whole call.
        auto chord = state.host.platform.shortcut_chord(accelerator);
        std::optional<std::string> refusal;
        if (registrations.contains(chord)) {
            refusal = "the shortcut `" + shortcut + "` is already registered";
        } else {
            // shared_from_this needs the state to be owned by a shared_ptr; the callback captures
            // only a weak one and the chord.
            std::weak_ptr<ServiceState> weak = state.shared_from_this();
            if (auto error
                = state.host.platform.register_shortcut(accelerator, [weak, chord] { pressed(weak, chord); }))
                refusal = "the shortcut `" + shortcut + "` cannot be registered: " + *error;
        }
        if (refusal) {
            // The refused shortcut was never added to done, so only the ones before it are given
            // back.
            give_back();
            throw ServiceError(*refusal);
        }
        // Entered only after the platform accepted the grab; the contains check above means this
        // always inserts.
        registrations.insert_or_assign(
            chord, ShortcutRegistrations::Owner { window_label, shortcut, handler });
        done.push_back(std::move(chord));
    }
}

void register_from_page(ServiceCall& call, std::vector<std::string> const& shortcuts)
{
    auto const handler = call.arguments.unsigned_integer("handler");
    std::vector<Requested> requested;
    // Every text is parsed before anything is posted, so one bad shortcut rejects the call with no
    // grab made.
    for (auto const& shortcut : shortcuts)
        requested.push_back({ shortcut, checked_accelerator(shortcut) });
    // Taken now, because the invocation moves into the post.
    auto label = call.invocation.window().label();
    post_to_loop(call.state, std::move(call.invocation),
        [label = std::move(label), requested = std::move(requested), handler](
            ServiceState& state, CommandInvocation& invocation) {
            // The handler lives in the document; a grab must not outlive it.
            if (!invocation.caller_document_shows())
                throw ServiceError(std::string(DOCUMENT_GONE));
            register_shortcuts(state, label, requested, handler);
            std::move(invocation).sendReply(nullptr);
        });
}

} // namespace

std::variant<std::string, ShortcutError> gtk_accelerator(std::string_view shortcut)
{
    // Every failure names the whole shortcut text and the reason.
    auto fail = [&](std::string const& reason) {
        return ShortcutError { "invalid shortcut `" + std::string(shortcut) + "`: " + reason };
    };
    unsigned modifiers = 0;
    std::optional<std::string> key;
    std::size_t start = 0;
    while (true) {
        // Parts split on each '+': "Ctrl++" gives "Ctrl", then an empty part, which is refused.
        auto const end = shortcut.find('+', start);
        auto const part = trimmed(shortcut.substr(start, end == std::string_view::npos ? end : end - start));
        if (part.empty())
            return fail("an empty part; write \"Plus\" for the + key");
        // The key must be the last part: "K+Ctrl" fails on reaching "Ctrl".
        if (key)
            return fail("nothing may follow the key `" + *key + "`");
        // Modifier names are checked before key names.
        if (auto flag = modifier(part)) {
            modifiers |= *flag;
        } else if (auto name = key_name(part)) {
            key = std::move(name);
        } else {
            return fail("unknown key `" + std::string(part) + "`");
        }
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    // "Ctrl+Shift" ends here, having set modifiers and found no key.
    if (!key)
        return fail("no key, only modifiers");
    std::string accelerator;
    // Modifiers are written in the table's fixed order whatever order the text used:
    // "Shift+Ctrl+K" and "CmdOrCtrl+Shift+K" both become "<Control><Shift>k".
    for (auto [flag, name] : MODIFIER_NAMES) {
        if (modifiers & flag)
            accelerator += name;
    }
    return accelerator + *key;
}

std::vector<std::string> ShortcutRegistrations::take_window(std::string const& window_label)
{
    std::vector<std::string> taken;
    // erase returns the next entry, so the loop advances only when it keeps one.
    for (auto it = by_chord.begin(); it != by_chord.end();) {
        if (it->second.window_label == window_label) {
            taken.push_back(it->first);
            it = by_chord.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

std::string shortcut_pressed_script(std::uint64_t handler, std::string_view shortcut)
{
    // The handler id, prefixed with "_", is the name of the window property to call: handler 12
    // calls window["_12"] with the shortcut text as its one argument.
    return "(function(){var handler=window[" + shortcut_literal("_" + std::to_string(handler))
        + "];if(typeof handler===\"function\"){handler(" + shortcut_literal(shortcut) + ");}})();";
}

void run_global_shortcut_service(ServiceCall& call)
{
    auto const& command = call.command;
    auto const& arguments = call.arguments;
    if (command == "register") {
        // A single shortcut goes the same all-or-nothing way as a list of one.
        register_from_page(call, { arguments.string("shortcut") });
    } else if (command == "registerAll") {
        register_from_page(call, arguments.string_list("shortcuts"));
    } else if (command == "unregister" || command == "isRegistered") {
        // Parsed on the calling thread, so an invalid text is rejected before anything is posted.
        auto accelerator = checked_accelerator(arguments.string("shortcut"));
        auto label = call.invocation.window().label();
        bool const query = command == "isRegistered";
        post_to_loop(call.state, std::move(call.invocation),
            [accelerator = std::move(accelerator), label = std::move(label), query](
                ServiceState& state, CommandInvocation& invocation) {
                // Off X11 even the query fails instead of answering false.
                require_x11(state);
                auto& registrations = state.shortcuts.by_chord;
                auto const chord = state.host.platform.shortcut_chord(accelerator);
                auto found = registrations.find(chord);
                if (query) {
                    // Reports a registration by any window, not only the caller's.
                    std::move(invocation).sendReply(found != registrations.end());
                    return;
                }
                // A window gives back only its own shortcuts.
                if (found != registrations.end() && found->second.window_label == label) {
                    // The entry goes first, then the platform grab is released.
                    registrations.erase(found);
                    state.host.platform.unregister_shortcut(chord);
                }
                std::move(invocation).sendReply(nullptr);
            });
    } else if (command == "unregisterAll") {
        auto label = call.invocation.window().label();
        post_to_loop(call.state, std::move(call.invocation),
            [label = std::move(label)](ServiceState& state, CommandInvocation& invocation) {
                require_x11(state);
                // take_window empties the window's entries before their grabs are released one by
                // one.
                for (auto const& chord : state.shortcuts.take_window(label))
                    state.host.platform.unregister_shortcut(chord);
                std::move(invocation).sendReply(nullptr);
            });
    } else {
        throw ServiceError(unknown_command_rejection(call.module, command));
    }
}

} // namespace kestrova::services

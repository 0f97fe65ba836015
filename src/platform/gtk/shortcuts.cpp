#include "platform/gtk/shortcuts.h"

#include "platform/gtk/callback_guard.h"
#include "platform/gtk/idle_task.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <keybinder.h>
#include <string_view>

namespace kestrova::platform {

namespace {

// The chord that keybinder grabs for the key and modifiers: the key code of the key's symbol with
// the modifiers, named by the symbol of the key code's own level. A symbol that only a shifted
// level gives, such as "plus" on the "=" key, is that level's key with Shift, which is what a press
// of it sends, so "<Control>plus" and "<Control><Shift>plus" are one chord. Empty when no key of
// this keyboard gives the symbol, with its name in `missing`.
std::string chord_of(GdkDisplay* display, guint key, GdkModifierType modifiers, std::string& missing)
{
    GdkKeymap* keymap = gdk_keymap_get_for_display(display);
    GdkKeymapKey* entries = nullptr;
    gint count = 0;
    if (!gdk_keymap_get_entries_for_keyval(keymap, key, &entries, &count))
        count = 0;
    std::optional<GdkKeymapKey> shifted;
    bool plain = false;
    for (gint i = 0; i < count; ++i) {
        if (entries[i].group != 0)
            continue;
        if (entries[i].level == 0)
            plain = true;
        else if (entries[i].level == 1 && !shifted)
            shifted = entries[i];
    }
    g_free(entries);
    if (!plain && !shifted) {
        char const* name = gdk_keyval_name(key);
        missing = name ? name : "?";
        return {};
    }
    if (!plain) {
        GdkKeymapKey base { shifted->keycode, 0, 0 };
        key = gdk_keymap_lookup_key(keymap, &base);
        modifiers = static_cast<GdkModifierType>(modifiers | GDK_SHIFT_MASK);
    }
    gchar* name = gtk_accelerator_name(key, modifiers);
    std::string text = name ? name : "";
    g_free(name);
    return text;
}

// keybinder writes a warning when another program holds the grab; the caller answers that itself.
void quiet_failed_binding(gchar const* domain, GLogLevelFlags level, gchar const* message, gpointer)
{
    std::string_view const text = message ? message : "";
    if (text.starts_with("Binding '") && text.ends_with("' failed!"))
        return;
    g_log_default_handler(domain, level, message, nullptr);
}

} // namespace

GlobalShortcuts::~GlobalShortcuts()
{
    for (auto const& [_, binding] : m_bindings)
        keybinder_unbind(binding->accelerator.c_str(), on_pressed);
}

std::optional<std::string> GlobalShortcuts::add(std::string const& accelerator, std::function<void()> pressed)
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display))
        return "global shortcuts need an X11 session";
    guint key = 0;
    GdkModifierType modifiers {};
    gtk_accelerator_parse(accelerator.c_str(), &key, &modifiers);
    if (key == 0)
        return "the shortcut `" + accelerator + "` cannot be parsed";
    std::string missing;
    auto chord = chord_of(display, key, modifiers, missing);
    if (chord.empty())
        return "this keyboard has no `" + missing + "` key";
    // keybinder keeps every binding of one grab and calls them all; unbinding removes its newest. So
    // one grab has one binding here, whatever the spelling.
    if (m_bindings.contains(chord))
        return "the shortcut `" + accelerator + "` is already taken";
    if (!m_initialized) {
        keybinder_init();
        // Matched by key and modifiers as GTK names them: "<Control><Shift>k" is Control, Shift and the
        // K key, where keybinder would otherwise look for the shifted symbol.
        keybinder_set_use_cooked_accelerators(FALSE);
        m_initialized = true;
    }
    auto binding = std::make_unique<Binding>(Binding { chord, std::move(pressed) });
    auto const quiet = g_log_set_handler(nullptr,
        static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
        quiet_failed_binding, nullptr);
    bool const bound = keybinder_bind(chord.c_str(), on_pressed, binding.get());
    g_log_remove_handler(nullptr, quiet);
    // keybinder cannot parse some of what GTK can, but by now a refusal is mostly another program's grab.
    if (!bound)
        return "the shortcut `" + accelerator + "` is already taken";
    m_bindings.emplace(std::move(chord), std::move(binding));
    return std::nullopt;
}

void GlobalShortcuts::remove(std::string const& accelerator)
{
    auto found = m_bindings.find(chord(accelerator));
    if (found == m_bindings.end())
        return;
    keybinder_unbind(found->second->accelerator.c_str(), on_pressed);
    m_bindings.erase(found);
}

std::string GlobalShortcuts::chord(std::string const& accelerator) const
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display))
        return accelerator;
    guint key = 0;
    GdkModifierType modifiers {};
    gtk_accelerator_parse(accelerator.c_str(), &key, &modifiers);
    if (key == 0)
        return accelerator;
    std::string missing;
    auto chord = chord_of(display, key, modifiers, missing);
    return chord.empty() ? accelerator : chord;
}

void GlobalShortcuts::on_pressed(char const*, void* data)
{
    guarded(CallbackKind::Program, [&] {
        // On a later turn of the loop: keybinder goes on walking its bindings after this returns, so
        // the press must not remove one underneath it.
        run_when_idle(static_cast<Binding*>(data)->pressed);
    });
}

} // namespace kestrova::platform

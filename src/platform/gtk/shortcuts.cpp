#include "platform/gtk/shortcuts.h"

#include "platform/gtk/callback_guard.h"
#include "platform/gtk/idle_task.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <keybinder.h>

namespace kestrova::platform {

namespace {

// GTK's name for the accelerator, or none when GTK cannot parse it.
std::optional<std::string> canonical_name(std::string const& accelerator)
{
    guint key = 0;
    GdkModifierType modifiers {};
    gtk_accelerator_parse(accelerator.c_str(), &key, &modifiers);
    if (key == 0)
        return std::nullopt;
    gchar* name = gtk_accelerator_name(key, modifiers);
    std::string text = name ? name : accelerator;
    g_free(name);
    return text;
}

// The accelerator as keybinder can grab it. keybinder grabs the key code of the key's symbol and
// cannot grab a symbol that only a shifted level gives, such as "plus" on the "=" key: that one is
// grabbed as the level's own key with Shift, which is what a press of it sends. Empty when no key
// of this keyboard gives the symbol, with its name in `missing`.
std::string grabbed_accelerator(GdkDisplay* display, std::string const& accelerator, std::string& missing)
{
    guint key = 0;
    GdkModifierType modifiers {};
    gtk_accelerator_parse(accelerator.c_str(), &key, &modifiers);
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
    if (plain)
        return accelerator;
    if (!shifted) {
        char const* name = gdk_keyval_name(key);
        missing = name ? name : accelerator;
        return {};
    }
    GdkKeymapKey base { shifted->keycode, 0, 0 };
    guint base_key = gdk_keymap_lookup_key(keymap, &base);
    gchar* name = gtk_accelerator_name(base_key, static_cast<GdkModifierType>(modifiers | GDK_SHIFT_MASK));
    std::string text = name ? name : accelerator;
    g_free(name);
    return text;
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
    auto name = canonical_name(accelerator);
    if (!name)
        return "the shortcut `" + accelerator + "` cannot be parsed";
    if (m_bindings.contains(*name))
        return "the shortcut `" + accelerator + "` is already taken";
    std::string missing;
    auto grabbed = grabbed_accelerator(display, accelerator, missing);
    if (grabbed.empty())
        return "this keyboard has no `" + missing + "` key";
    if (!m_initialized) {
        keybinder_init();
        // Matched by key and modifiers as GTK names them: "<Control><Shift>k" is Control, Shift and the
        // K key, where keybinder would otherwise look for the shifted symbol.
        keybinder_set_use_cooked_accelerators(FALSE);
        m_initialized = true;
    }
    auto binding = std::make_unique<Binding>(Binding { grabbed, std::move(pressed) });
    // keybinder cannot parse some of what GTK can, but by now a refusal is mostly another program's grab.
    if (!keybinder_bind(grabbed.c_str(), on_pressed, binding.get()))
        return "the shortcut `" + accelerator + "` is already taken";
    m_bindings.emplace(*name, std::move(binding));
    return std::nullopt;
}

void GlobalShortcuts::remove(std::string const& accelerator)
{
    auto name = canonical_name(accelerator);
    auto found = name ? m_bindings.find(*name) : m_bindings.end();
    if (found == m_bindings.end())
        return;
    keybinder_unbind(found->second->accelerator.c_str(), on_pressed);
    m_bindings.erase(found);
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

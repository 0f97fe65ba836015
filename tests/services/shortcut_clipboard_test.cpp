/*
 * Tests the Clipboard module against the fake platform's clipboard string and the GlobalShortcut
 * module against the fake platform's shortcut map. It also tests gtk_accelerator, which turns a
 * page's shortcut text into a GTK accelerator or a ShortcutError. A press is acted out by calling
 * the function stored in the shortcut map. The handler script it produces reaches the registering
 * window only while that window exists. The platform's chords table lets two accelerators name one
 * physical chord, and the service then treats them as one registration.
 */
#include "service_fixture.h"
#include "services/global_shortcuts.h"

namespace kestrova::testing {
namespace {

using ClipboardService = ServiceTest;
using GlobalShortcutService = ServiceTest;

struct Case {
    Json message;
    Answer expected;
};

// An empty clipboard reads as null, not as an empty string. Every refused write below leaves the
// earlier text in place, as the last check confirms.
TEST_F(ClipboardService, WritesAndReadsTextThroughThePlatform)
{
    EXPECT_EQ(ask("Clipboard", { { "cmd", "readText" } }), reply(nullptr));
    EXPECT_EQ(ask("Clipboard", { { "cmd", "writeText" }, { "data", "héllo\n" } }), reply(nullptr));
    EXPECT_EQ(m_platform.clipboard, "héllo\n");
    EXPECT_EQ(ask("Clipboard", { { "cmd", "readText" } }), reply("héllo\n"));

    // The write with an embedded NUL is refused before it reaches the platform, because the system
    // would cut the text at that byte.
    std::vector<Case> const cases {
        { { { "cmd", "writeText" } },
            rejection(
                "invalid args `data` for command `writeText`: command writeText missing required key data") },
        { { { "cmd", "writeText" }, { "data", 5 } },
            rejection("invalid args `data` for command `writeText`: invalid type: integer `5`, expected a "
                      "string") },
        { { { "cmd", "writeText" }, { "data", std::string("a\0b", 3) } },
            rejection("invalid args `data` for command `writeText`: the text holds U+0000, where the system "
                      "would cut it") },
        { { { "cmd", "readImage" } }, rejection("unknown command `readImage` of the `Clipboard` module") },
    };
    for (auto const& c : cases)
        EXPECT_EQ(ask("Clipboard", c.message), c.expected) << c.message.dump();
    EXPECT_EQ(m_platform.clipboard, "héllo\n");
}

// Reading returns every byte, NULs included, while text that is not valid UTF-8 is refused. A
// stray 0xFF, a Latin-1 é, a lead byte with no continuation, and an encoded surrogate (ED A0 80)
// are each invalid UTF-8.
TEST_F(ClipboardService, ReadsTheWholeTextAndRefusesBytesThatAreNotUtf8)
{
    struct Held {
        std::string bytes;
        Answer expected;
    };
    auto const not_utf8 = rejection("the clipboard's text is not valid UTF-8");
    // "a\xFF" and "b" are split into two literals because "\xFFb" would be read as one hex escape.
    for (auto const& [bytes, expected] : std::vector<Held> {
             { std::string("a\0b", 3), reply(std::string("a\0b", 3)) },
             { std::string("\0", 1), reply(std::string("\0", 1)) },
             { "", reply("") },
             { "a\xFF"
               "b",
                 not_utf8 },
             { "caf\xE9", not_utf8 },
             { "\xC3", not_utf8 },
             { "\xED\xA0\x80", not_utf8 },
         }) {
        m_platform.clipboard = bytes;
        EXPECT_EQ(ask("Clipboard", { { "cmd", "readText" } }), expected) << ::testing::PrintToString(bytes);
    }
}

// Modifier names are case-insensitive, may be spaced around the plus signs, and come out in a
// fixed order (Control, Shift, Alt, Super) whatever the input order. CmdOrCtrl and its variants
// become Control, option becomes Alt, and Meta becomes Super. Letters are lowercased, and named
// keys take their GTK names ("Plus" to plus, "," to comma, ArrowUp to Up).
TEST(GlobalShortcutAccelerator, TranslatesThePageFormsToGtkForm)
{
    struct Translation {
        std::string shortcut;
        std::string accelerator;
    };
    std::vector<Translation> const translations {
        { "CommandOrControl+Shift+K", "<Control><Shift>k" },
        { "Shift+CmdOrCtrl+k", "<Control><Shift>k" },
        { "Ctrl+Alt+Delete", "<Control><Alt>Delete" },
        { "Super+F1", "<Super>F1" },
        { "control + option + f24", "<Control><Alt>F24" },
        { "Meta+Space", "<Super>space" },
        { "Alt+Plus", "<Alt>plus" },
        { "Ctrl+,", "<Control>comma" },
        { "Ctrl+ArrowUp", "<Control>Up" },
        { "Ctrl+PageDown", "<Control>Page_Down" },
        { "Esc", "Escape" },
        { "Shift+7", "<Shift>7" },
    };
    for (auto const& t : translations) {
        auto const result = services::gtk_accelerator(t.shortcut);
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << t.shortcut;
        EXPECT_EQ(std::get<std::string>(result), t.accelerator) << t.shortcut;
    }

    // The key must be the last part, and that error quotes the key already lowercased ("k"). An
    // unknown key is quoted as written. Function keys stop at F24 and take no leading zero.
    std::vector<Translation> const refusals {
        { "", "invalid shortcut ``: an empty part; write \"Plus\" for the + key" },
        { "Ctrl++", "invalid shortcut `Ctrl++`: an empty part; write \"Plus\" for the + key" },
        { "Ctrl+Shift", "invalid shortcut `Ctrl+Shift`: no key, only modifiers" },
        { "Ctrl+K+L", "invalid shortcut `Ctrl+K+L`: nothing may follow the key `k`" },
        { "K+Ctrl", "invalid shortcut `K+Ctrl`: nothing may follow the key `k`" },
        { "Ctrl+Hyper", "invalid shortcut `Ctrl+Hyper`: unknown key `Hyper`" },
        { "F25", "invalid shortcut `F25`: unknown key `F25`" },
        { "F01", "invalid shortcut `F01`: unknown key `F01`" },
        { "Ctrl+é", "invalid shortcut `Ctrl+é`: unknown key `é`" },
    };
    for (auto const& t : refusals) {
        auto const result = services::gtk_accelerator(t.shortcut);
        ASSERT_TRUE(std::holds_alternative<services::ShortcutError>(result)) << t.shortcut;
        EXPECT_EQ(std::get<services::ShortcutError>(result).message, t.accelerator);
    }
}

// Handler 77 is the page's callback number: the press script calls window["_77"] with the shortcut
// as it was registered. isRegistered matches any spelling of the same accelerator.
TEST_F(GlobalShortcutService, APressCallsTheHandlerInTheRegisteringWindow)
{
    EXPECT_EQ(ask("GlobalShortcut",
                  { { "cmd", "register" }, { "shortcut", "CmdOrCtrl+Shift+K" }, { "handler", 77 } }),
        reply(nullptr));
    ASSERT_TRUE(m_platform.shortcuts.contains("<Control><Shift>k"));
    EXPECT_EQ(
        ask("GlobalShortcut", { { "cmd", "isRegistered" }, { "shortcut", "Shift+Control+K" } }), reply(true));
    EXPECT_EQ(ask("GlobalShortcut", { { "cmd", "isRegistered" }, { "shortcut", "Ctrl+J" } }), reply(false));

    m_platform.shortcuts.at("<Control><Shift>k")();
    ASSERT_EQ(page_scripts().size(), 1u);
    EXPECT_EQ(page_scripts()[0],
        "(function(){var handler=window[\"_77\"];if(typeof handler===\"function\"){handler("
        "\"CmdOrCtrl+Shift+K\");}})();");

    // A window that is gone hears nothing.
    m_native_alive = false;
    // The second press runs while the window is gone, and no new page script appears.
    m_platform.shortcuts.at("<Control><Shift>k")();
    EXPECT_EQ(page_scripts().size(), 1u);
    m_native_alive = true;

    // Dropping the window's registrations releases its grabs on the platform, and isRegistered
    // then answers false.
    m_services.drop_window_registrations("main");
    EXPECT_TRUE(m_platform.shortcuts.empty());
    EXPECT_EQ(
        ask("GlobalShortcut", { { "cmd", "isRegistered" }, { "shortcut", "Ctrl+Shift+K" } }), reply(false));
}

// Registration happens all or none. When Alt+F4 is already held by another program, Ctrl+1 and
// Ctrl+2 from the same call are not kept either, so the map still holds one entry. Later,
// "Control+1" is refused because it names the same accelerator as Ctrl+1. A shortcut repeated
// within one call is refused, and nothing from that call stays grabbed.
TEST_F(GlobalShortcutService, RegistersAllOrNoneAndUnregisters)
{
    // Taken by another program: the platform refuses it.
    m_platform.shortcuts.emplace("<Alt>F4", [] {});
    EXPECT_EQ(ask("GlobalShortcut",
                  { { "cmd", "registerAll" }, { "shortcuts", { "Ctrl+1", "Ctrl+2", "Alt+F4" } },
                      { "handler", 5 } }),
        rejection("the shortcut `Alt+F4` cannot be registered: the shortcut `<Alt>F4` is already taken"));
    EXPECT_EQ(m_platform.shortcuts.size(), 1u);

    EXPECT_EQ(ask("GlobalShortcut",
                  { { "cmd", "registerAll" }, { "shortcuts", { "Ctrl+1", "Ctrl+2" } }, { "handler", 5 } }),
        reply(nullptr));
    // Taken by this program, in another spelling.
    EXPECT_EQ(ask("GlobalShortcut", { { "cmd", "register" }, { "shortcut", "Control+1" }, { "handler", 6 } }),
        rejection("the shortcut `Control+1` is already registered"));
    EXPECT_EQ(ask("GlobalShortcut",
                  { { "cmd", "registerAll" }, { "shortcuts", { "Ctrl+3", "Ctrl+3" } }, { "handler", 6 } }),
        rejection("the shortcut `Ctrl+3` is already registered"));
    EXPECT_FALSE(m_platform.shortcuts.contains("<Control>3"));

    EXPECT_EQ(ask("GlobalShortcut", { { "cmd", "unregister" }, { "shortcut", "CommandOrControl+1" } }),
        reply(nullptr));
    EXPECT_FALSE(m_platform.shortcuts.contains("<Control>1"));
    EXPECT_TRUE(m_platform.shortcuts.contains("<Control>2"));
    // unregisterAll only releases this program's grabs, so the entry another program holds stays.
    EXPECT_EQ(ask("GlobalShortcut", { { "cmd", "unregisterAll" } }), reply(nullptr));
    EXPECT_EQ(m_platform.shortcuts.size(), 1u);
    EXPECT_TRUE(m_platform.shortcuts.contains("<Alt>F4"));
}

TEST_F(GlobalShortcutService, EverySpellingOfOneChordIsOneRegistration)
{
    // As this keyboard gives them: Plus is Shift and the "=" key.
    m_platform.chords = {
        { "<Control>plus", "<Control><Shift>equal" },
        { "<Control><Shift>plus", "<Control><Shift>equal" },
        { "plus", "<Shift>equal" },
        { "<Shift>plus", "<Shift>equal" },
    };
    struct Spellings {
        std::string first;
        std::string second;
        std::string chord;
    };
    // The ArrowUp and Up row has no chords entry, so there the chord is the accelerator itself.
    for (auto const& [first, second, chord] : std::vector<Spellings> {
             { "Ctrl+Plus", "Ctrl+Shift+Plus", "<Control><Shift>equal" },
             { "Ctrl+Shift+Plus", "Ctrl+Plus", "<Control><Shift>equal" },
             { "Plus", "Shift+Plus", "<Shift>equal" },
             { "Ctrl+Plus", "Ctrl+Shift+=", "<Control><Shift>equal" },
             { "Ctrl+Shift+ArrowUp", "Ctrl+Shift+Up", "<Control><Shift>Up" },
         }) {
        SCOPED_TRACE(first + " then " + second);
        // Returns only the scripts this press added, found by counting the page scripts before it.
        auto press = [&] {
            auto const before = page_scripts().size();
            m_platform.shortcuts.at(chord)();
            auto scripts = page_scripts();
            return std::vector<std::string>(scripts.begin() + before, scripts.end());
        };
        // The expected press script comes from the same function the service uses, so these rows
        // check which handler and spelling are used rather than the script's form.
        auto pressed_script = [](int handler, std::string const& shortcut) {
            return services::shortcut_pressed_script(handler, shortcut);
        };
        // Once the first spelling holds the chord, the second is refused both alone and inside
        // registerAll. isRegistered still says true for it, only one grab exists, and a press
        // reaches handler 1 with the first spelling.
        ASSERT_EQ(ask("GlobalShortcut", { { "cmd", "register" }, { "shortcut", first }, { "handler", 1 } }),
            reply(nullptr));
        EXPECT_EQ(ask("GlobalShortcut", { { "cmd", "register" }, { "shortcut", second }, { "handler", 2 } }),
            rejection("the shortcut `" + second + "` is already registered"));
        EXPECT_EQ(ask("GlobalShortcut",
                      { { "cmd", "registerAll" }, { "shortcuts", { "Ctrl+9", second } }, { "handler", 2 } }),
            rejection("the shortcut `" + second + "` is already registered"));
        EXPECT_EQ(ask("GlobalShortcut", { { "cmd", "isRegistered" }, { "shortcut", second } }), reply(true));
        EXPECT_EQ(m_platform.shortcuts.size(), 1u);
        EXPECT_EQ(press(), std::vector { pressed_script(1, first) });

        // Given back in the other spelling: no grab is left, and the chord is free for it.
        EXPECT_EQ(ask("GlobalShortcut", { { "cmd", "unregister" }, { "shortcut", second } }), reply(nullptr));
        EXPECT_EQ(ask("GlobalShortcut", { { "cmd", "isRegistered" }, { "shortcut", first } }), reply(false));
        EXPECT_TRUE(m_platform.shortcuts.empty());
        ASSERT_EQ(ask("GlobalShortcut", { { "cmd", "register" }, { "shortcut", second }, { "handler", 2 } }),
            reply(nullptr));
        EXPECT_EQ(press(), std::vector { pressed_script(2, second) });
        EXPECT_EQ(ask("GlobalShortcut", { { "cmd", "unregister" }, { "shortcut", first } }), reply(nullptr));
        EXPECT_TRUE(m_platform.shortcuts.empty());

        // Both in one call: none.
        EXPECT_EQ(ask("GlobalShortcut",
                      { { "cmd", "registerAll" }, { "shortcuts", { first, second } }, { "handler", 3 } }),
            rejection("the shortcut `" + second + "` is already registered"));
        EXPECT_TRUE(m_platform.shortcuts.empty());
    }
}

// A bad shortcut inside registerAll fails the whole call, and no refused row leaves a grab behind.
TEST_F(GlobalShortcutService, RefusesBadArgumentsAndSessionsWithoutX11)
{
    std::vector<Case> const cases {
        { { { "cmd", "register" }, { "shortcut", "Ctrl+Nope" }, { "handler", 1 } },
            rejection("invalid shortcut `Ctrl+Nope`: unknown key `Nope`") },
        { { { "cmd", "register" }, { "shortcut", "Ctrl+K" } },
            rejection("invalid args `handler` for command `register`: command register missing required key "
                      "handler") },
        { { { "cmd", "register" }, { "shortcut", 3 }, { "handler", 1 } },
            rejection("invalid args `shortcut` for command `register`: invalid type: integer `3`, expected a "
                      "string") },
        { { { "cmd", "registerAll" }, { "shortcuts", "Ctrl+K" }, { "handler", 1 } },
            rejection("invalid args `shortcuts` for command `registerAll`: invalid type: string \"Ctrl+K\", "
                      "expected a sequence") },
        { { { "cmd", "registerAll" }, { "shortcuts", { "Ctrl+K", "Shift" } }, { "handler", 1 } },
            rejection("invalid shortcut `Shift`: no key, only modifiers") },
        { { { "cmd", "isRegistered" } },
            rejection(
                "invalid args `shortcut` for command `isRegistered`: command isRegistered missing required "
                "key shortcut") },
        { { { "cmd", "unregister" }, { "shortcut", "+" } },
            rejection("invalid shortcut `+`: an empty part; write \"Plus\" for the + key") },
        { { { "cmd", "grab" } }, rejection("unknown command `grab` of the `GlobalShortcut` module") },
    };
    for (auto const& c : cases)
        EXPECT_EQ(ask("GlobalShortcut", c.message), c.expected) << c.message.dump();
    EXPECT_TRUE(m_platform.shortcuts.empty());

    // Under Wayland every command is refused with the same message, isRegistered and unregisterAll
    // included, and nothing is grabbed.
    m_platform.system = platform::WindowSystem::Wayland;
    for (auto const& message : std::vector<Json> {
             { { "cmd", "register" }, { "shortcut", "Ctrl+K" }, { "handler", 1 } },
             { { "cmd", "registerAll" }, { "shortcuts", { "Ctrl+K" } }, { "handler", 1 } },
             { { "cmd", "unregister" }, { "shortcut", "Ctrl+K" } },
             { { "cmd", "unregisterAll" } },
             { { "cmd", "isRegistered" }, { "shortcut", "Ctrl+K" } },
         })
        EXPECT_EQ(ask("GlobalShortcut", message), rejection("global shortcuts need an X11 session"))
            << message.dump();
    EXPECT_TRUE(m_platform.shortcuts.empty());
}

} // namespace
} // namespace kestrova::testing

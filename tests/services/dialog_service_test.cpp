/*
 * Tests the Dialog service through the ServiceTest fixture by sending Dialog commands and driving
 * the fake native layer in m_native. Each test sends a command and lets queued work run with
 * settle(). It then reads the recorded message boxes or file choosers and finishes them by calling
 * their stored completion callbacks. answer(number) stays an empty Answer until that callback
 * runs, so the order is always send, settle, complete, then read. PickingDialogs adds a temporary
 * folder of real files, so picks can be checked against the file-access and local-file-scheme
 * scopes.
 */
#include "service_fixture.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace kestrova::testing {
namespace {

namespace fs = std::filesystem;
using platform::FileChooserMode;
using platform::MessageBoxButtons;
using platform::MessageBoxKind;

using DialogService = ServiceTest;

// The table gives each command, the user's choice and the buttons and reply expected.
// messageDialog answers null whether accepted or not, while confirmDialog and askDialog answer the
// boolean choice.
TEST_F(DialogService, BoxesMapTheirButtonsToTheAnswer)
{
    struct Case {
        std::string command;
        bool accepted;
        MessageBoxButtons buttons;
        Json expected;
    };
    std::vector<Case> const cases {
        { "messageDialog", true, MessageBoxButtons::Ok, nullptr },
        { "messageDialog", false, MessageBoxButtons::Ok, nullptr },
        { "confirmDialog", true, MessageBoxButtons::OkCancel, true },
        { "confirmDialog", false, MessageBoxButtons::OkCancel, false },
        { "askDialog", true, MessageBoxButtons::YesNo, true },
        { "askDialog", false, MessageBoxButtons::YesNo, false },
    };
    // Each pass must leave open_boxes empty, because the next pass asserts exactly one open box.
    for (auto const& c : cases) {
        auto const number = send("Dialog", { { "cmd", c.command }, { "message", "Proceed?" } });
        settle();
        ASSERT_EQ(m_native.open_boxes.size(), 1u) << c.command;
        // A reply may only come once the box's callback runs, so an empty Answer here means the
        // call is still waiting.
        EXPECT_EQ(answer(number), Answer {}) << "answered before the box closed";
        EXPECT_EQ(m_native.message_boxes.back().buttons, c.buttons) << c.command;
        EXPECT_EQ(m_native.message_boxes.back().message, "Proceed?");
        // The callback is moved out and the list cleared before it is called, so the next case
        // starts with no open box.
        auto done = std::move(m_native.open_boxes.back());
        m_native.open_boxes.clear();
        done(c.accepted);
        EXPECT_EQ(answer(number), reply(c.expected)) << c.command << " accepted " << c.accepted;
    }
}

// Covers four cases: no title, a null title, an explicit title with kind "warning", and kind
// "error". A missing or null title both fall back to the application's name, and a missing kind
// gives Info.
TEST_F(DialogService, TitleDefaultsToTheApplicationNameAndKindIsPassedOn)
{
    // A short message with emoji and non-ASCII text passes through unchanged.
    send("Dialog", { { "cmd", "messageDialog" }, { "message", "❌ Error testing n8n: failed" } });
    send("Dialog", { { "cmd", "messageDialog" }, { "message", "m" }, { "title", nullptr } });
    send("Dialog",
        { { "cmd", "askDialog" }, { "message", "m" }, { "title", "Delete" }, { "kind", "warning" } });
    send("Dialog", { { "cmd", "confirmDialog" }, { "message", "m" }, { "kind", "error" } });
    settle();
    ASSERT_EQ(m_native.message_boxes.size(), 4u);
    EXPECT_EQ(m_native.message_boxes[0].title, "Kestrova");
    EXPECT_EQ(m_native.message_boxes[0].message, "❌ Error testing n8n: failed");
    EXPECT_EQ(m_native.message_boxes[0].kind, MessageBoxKind::Info);
    EXPECT_EQ(m_native.message_boxes[1].title, "Kestrova");
    EXPECT_EQ(m_native.message_boxes[2].title, "Delete");
    EXPECT_EQ(m_native.message_boxes[2].kind, MessageBoxKind::Warning);
    EXPECT_EQ(m_native.message_boxes[3].kind, MessageBoxKind::Error);
}

// The bound counts characters, not bytes, and a cut never splits a multibyte sequence. `a` holds
// bound - 1 ASCII characters, so a + "猫" is exactly 3000 characters (3002 bytes) and is shown
// whole. a + "猫猫" is 3001 characters, so it is cut after the first 猫 and "…" is appended. a +
// "é😀\n" is 3002 characters and is cut after é.
TEST_F(DialogService, ABoxShowsAtMostItsBoundOfCharactersCutBetweenTwo)
{
    std::size_t const bound = 3000;
    std::string const a(bound - 1, 'a');
    struct Case {
        std::string message;
        std::string shown;
    };
    std::vector<Case> const cases {
        { std::string(bound, 'a'), std::string(bound, 'a') },
        { std::string(bound + 1, 'a'), std::string(bound, 'a') + "…" },
        { a + "猫", a + "猫" },
        { a + "猫猫", a + "猫…" },
        { a + "é😀\n", a + "é…" },
        { std::string(bound * 1000, 'x'), std::string(bound, 'x') + "…" },
    };
    for (auto const& c : cases) {
        // The same bound holds for all three box commands.
        for (auto const* command : { "messageDialog", "confirmDialog", "askDialog" })
            send("Dialog", { { "cmd", command }, { "message", c.message } });
        settle();
        ASSERT_EQ(m_native.message_boxes.size(), 3u);
        for (auto const& box : m_native.message_boxes)
            EXPECT_EQ(box.message, c.shown) << c.message.size() << " bytes";
        // Both lists are cleared so the next case's count of three sees only its own boxes.
        m_native.message_boxes.clear();
        m_native.open_boxes.clear();
    }
}

// A box waits for its callback without occupying a worker. One pass over the worker queue and the
// posted tasks opens both boxes and leaves the queue empty. A third call is still answered while
// both boxes stay open.
TEST_F(DialogService, AnOpenBoxHoldsNoWorker)
{
    auto const first = send("Dialog", { { "cmd", "messageDialog" }, { "message", "one" } });
    auto const second = send("Dialog", { { "cmd", "messageDialog" }, { "message", "two" } });
    // One pass over the worker queue and the loop: neither task may wait for its box.
    m_platform.run_worker_tasks();
    m_platform.run_posted();
    EXPECT_TRUE(m_platform.worker_tasks.empty());
    ASSERT_EQ(m_native.open_boxes.size(), 2u);
    EXPECT_EQ(answer(first), Answer {});
    EXPECT_EQ(answer(second), Answer {});
    // A third call still finds a worker while both boxes are open.
    EXPECT_EQ(ask("App", { { "cmd", "getAppVersion" } }), reply("1.0.0"));

    // Closing the second box first answers only the second call, which shows that each answer is
    // tied to its own call, not to the order the boxes opened.
    m_native.open_boxes[1](true);
    EXPECT_EQ(answer(second), reply(nullptr));
    EXPECT_EQ(answer(first), Answer {});
    m_native.open_boxes[0](true);
    EXPECT_EQ(answer(first), reply(nullptr));
}

// Dropping the completion without calling it rejects the call with the service's unanswered
// rejection rather than leaving it pending.
TEST_F(DialogService, ABoxDroppedUnansweredRejectsTheCall)
{
    auto const number = send("Dialog", { { "cmd", "confirmDialog" }, { "message", "m" } });
    settle();
    m_native.open_boxes.clear();
    EXPECT_EQ(answer(number), rejection(unanswered_rejection("kestrova:service")));
}

// SetUp builds picked/a.txt, picked/sub/deep.txt, elsewhere/b.txt and single.txt under m_folder,
// each holding its own relative path. TearDown removes the whole tree.
class PickingDialogs : public DialogService {
protected:
    void SetUp() override
    {
        fs::create_directories(m_folder / "picked" / "sub");
        fs::create_directories(m_folder / "elsewhere");
        for (auto const& file : { "picked/a.txt", "picked/sub/deep.txt", "elsewhere/b.txt", "single.txt" })
            std::ofstream(m_folder / file) << file;
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // Sends the chooser call, has the user pick `picked`, and returns the answer.
    Answer pick(std::string const& command, Json options, std::vector<fs::path> picked)
    {
        // EXPECT is used instead of ASSERT because this helper returns a value. With no chooser
        // open it returns an empty Answer, so the caller's comparison fails. The first settle
        // opens the chooser, and the second lets the answer arrive after completion.
        auto const number = send("Dialog", { { "cmd", command }, { "options", std::move(options) } });
        settle();
        EXPECT_EQ(m_native.open_choosers.size(), 1u);
        if (m_native.open_choosers.empty())
            return {};
        auto done = std::move(m_native.open_choosers.back());
        m_native.open_choosers.clear();
        done(std::move(picked));
        settle();
        return answer(number);
    }

    // The two scopes must agree for every path. A mismatch is recorded with the path, and the
    // file-access result is returned.
    bool allowed_in_both(fs::path const& path) const
    {
        auto const in_files = m_scopes.file_access.is_allowed(path);
        EXPECT_EQ(in_files, m_scopes.local_file_scheme.is_allowed(path)) << path;
        return in_files;
    }

    // The process id in the name keeps concurrent test processes from sharing a folder.
    fs::path m_folder = fs::temp_directory_path() / ("kestrova-dialog-" + std::to_string(getpid()));
};

// A save chooser ignores "multiple" and "directory": both reach the chooser as false even when
// sent as true. Null options behave like no options, and any chooser without a title uses the
// application's name.
TEST_F(PickingDialogs, ChooserOptionsReachTheNativeChooser)
{
    pick("openDialog",
        { { "title", "Pick images" }, { "defaultPath", "/home/user" }, { "multiple", true },
            { "filters", { { { "name", "Images" }, { "extensions", { "png", "jpg" } } } } } },
        {});
    pick("saveDialog", { { "defaultPath", "report.txt" }, { "directory", true }, { "multiple", true } }, {});
    pick("openDialog", nullptr, {});
    ASSERT_EQ(m_native.file_choosers.size(), 3u);
    auto const& open = m_native.file_choosers[0];
    EXPECT_EQ(open.mode, FileChooserMode::Open);
    EXPECT_EQ(open.title, "Pick images");
    EXPECT_EQ(open.default_path, fs::path("/home/user"));
    EXPECT_TRUE(open.multiple);
    EXPECT_FALSE(open.directory);
    ASSERT_EQ(open.filters.size(), 1u);
    EXPECT_EQ(open.filters[0].name, "Images");
    EXPECT_EQ(open.filters[0].extensions, (std::vector<std::string> { "png", "jpg" }));
    auto const& save = m_native.file_choosers[1];
    EXPECT_EQ(save.mode, FileChooserMode::Save);
    EXPECT_EQ(save.default_path, fs::path("report.txt"));
    EXPECT_FALSE(save.multiple) << "a save chooser picks one file";
    EXPECT_FALSE(save.directory);
    // Without a title of the page's, as a message box, with the application's name.
    EXPECT_EQ(save.title, "Kestrova");
    EXPECT_EQ(m_native.file_choosers[2].title, "Kestrova");
}

// A filter list of `filters` filters of `extensions` extensions each.
Json filter_list(std::size_t filters, std::size_t extensions, std::string const& name = "Files",
    std::string const& extension = "txt")
{
    // Makes `filters` identical filters, each repeating `extension` `extensions` times; for
    // example filter_list(2, 3) gives two "Files" filters of three "txt" each.
    Json list = Json::array();
    for (std::size_t index = 0; index < filters; ++index)
        list.push_back(
            { { "name", name }, { "extensions", Json(std::vector<std::string>(extensions, extension)) } });
    return list;
}

// The limits are 100 filters, 100 extensions per filter, a 1024-byte filter name and a 255-byte
// extension. A list exactly at every limit is accepted. One over any limit is refused before a
// chooser opens, with a message naming the offending path inside options and the count found, even
// for 20000.
TEST_F(PickingDialogs, ABoundedFilterListReachesTheChooserAndALongerOneIsRefused)
{
    std::string const prefix = "invalid args `options.filters";
    struct Case {
        char const* what;
        Json filters;
        std::string refusal;
    };
    std::vector<Case> const cases {
        { "all at their bounds", filter_list(100, 100, std::string(1024, 'n'), std::string(255, 'e')), "" },
        { "one filter more", filter_list(101, 1),
            prefix + "` for command `openDialog`: 101 filters, more than the 100 a chooser takes" },
        { "20,000 filters", filter_list(20000, 1),
            prefix + "` for command `openDialog`: 20000 filters, more than the 100 a chooser takes" },
        { "one extension more", filter_list(1, 101),
            prefix
                + "[0].extensions` for command `openDialog`: 101 extensions, more than the 100 a filter "
                  "takes" },
        { "a longer name", filter_list(1, 1, std::string(1025, 'n')),
            prefix
                + "[0].name` for command `openDialog`: 1025 bytes, more than the 1024 a filter's name "
                  "takes" },
        { "a longer extension", filter_list(1, 1, "Files", std::string(256, 'e')),
            prefix
                + "[0].extensions` for command `openDialog`: an extension of 256 bytes, more than the 255 a "
                  "file name holds" },
    };
    for (auto const& c : cases) {
        auto const number
            = send("Dialog", { { "cmd", "openDialog" }, { "options", { { "filters", c.filters } } } });
        settle();
        // An empty refusal marks the accepted case: the chooser gets every filter, and completing
        // it with no pick answers null.
        if (c.refusal.empty()) {
            ASSERT_EQ(m_native.open_choosers.size(), 1u) << c.what;
            EXPECT_EQ(m_native.file_choosers.back().filters.size(), c.filters.size()) << c.what;
            m_native.open_choosers.back()({});
            m_native.open_choosers.clear();
            settle();
            EXPECT_EQ(answer(number), reply(nullptr)) << c.what;
        } else {
            EXPECT_TRUE(m_native.open_choosers.empty()) << c.what;
            EXPECT_EQ(answer(number), rejection(c.refusal)) << c.what;
        }
    }
}

// An empty pick answers null whether or not "multiple" was set. A single open or save pick answers
// a string. An open with "multiple" answers an array, even for one path. A save path need not
// exist yet.
TEST_F(PickingDialogs, AnswersNullAPathOrAList)
{
    auto const a = (m_folder / "picked" / "a.txt").string();
    auto const b = (m_folder / "elsewhere" / "b.txt").string();
    EXPECT_EQ(pick("openDialog", Json::object(), {}), reply(nullptr));
    EXPECT_EQ(pick("openDialog", { { "multiple", true } }, {}), reply(nullptr));
    EXPECT_EQ(pick("openDialog", Json::object(), { a }), reply(a));
    EXPECT_EQ(pick("openDialog", { { "multiple", true } }, { a, b }), reply(Json { a, b }));
    EXPECT_EQ(pick("openDialog", { { "multiple", true } }, { a }), reply(Json { a }));
    EXPECT_EQ(pick("saveDialog", Json::object(), {}), reply(nullptr));
    EXPECT_EQ(
        pick("saveDialog", Json::object(), { m_folder / "new.txt" }), reply((m_folder / "new.txt").string()));
}

// Picked paths are allowed in both scopes until the fixture ends. A file pick allows only that
// file. A folder pick allows the folder and its direct children, not deeper entries. A save pick
// allows the new path but not its siblings. A cancelled chooser removes nothing already allowed.
TEST_F(PickingDialogs, PicksWidenBothScopesForTheRestOfTheRun)
{
    auto const single = m_folder / "single.txt";
    EXPECT_FALSE(allowed_in_both(single));
    pick("openDialog", Json::object(), { single });
    EXPECT_TRUE(allowed_in_both(single));
    EXPECT_FALSE(allowed_in_both(m_folder / "picked" / "a.txt"));

    pick("openDialog", { { "directory", true } }, { m_folder / "picked" });
    EXPECT_TRUE(allowed_in_both(m_folder / "picked"));
    EXPECT_TRUE(allowed_in_both(m_folder / "picked" / "a.txt"));
    EXPECT_TRUE(allowed_in_both(m_folder / "picked" / "sub"));
    EXPECT_FALSE(allowed_in_both(m_folder / "picked" / "sub" / "deep.txt"))
        << "a folder is not allowed recursively";
    EXPECT_FALSE(allowed_in_both(m_folder / "elsewhere" / "b.txt"));

    pick("saveDialog", Json::object(), { m_folder / "elsewhere" / "new.txt" });
    EXPECT_TRUE(allowed_in_both(m_folder / "elsewhere" / "new.txt"));
    EXPECT_FALSE(allowed_in_both(m_folder / "elsewhere" / "b.txt"));

    pick("openDialog", Json::object(), {});
    EXPECT_TRUE(allowed_in_both(single)) << "a cancelled chooser takes nothing back";
}

} // namespace
} // namespace kestrova::testing

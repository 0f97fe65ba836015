#include "service_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace kestrova::testing {
namespace {

namespace fs = std::filesystem;

class FsService : public ServiceTest {
protected:
    void SetUp() override
    {
        fs::create_directories(m_folder / "picked" / "sub");
        fs::create_directories(m_folder / "outside");
        write(m_folder / "picked" / "notes.txt", "hello\n");
        write(m_folder / "picked" / "sub" / "deep.txt", "deep");
        write(m_folder / "outside" / "secret.txt", "secret");
        fs::create_symlink(m_folder / "outside" / "secret.txt", m_folder / "picked" / "link-out");
    }
    void TearDown() override { fs::remove_all(m_folder); }

    static void write(fs::path const& path, std::string const& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string read(fs::path const& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    // The folder as the user would pick it in an open dialog.
    void pick_folder()
    {
        send("Dialog", { { "cmd", "openDialog" }, { "options", { { "directory", true } } } });
        settle();
        ASSERT_EQ(m_native.open_choosers.size(), 1u);
        m_native.open_choosers[0]({ m_folder / "picked" });
        settle();
    }

    Answer fs_call(std::string const& command, Json arguments)
    {
        arguments["cmd"] = command;
        return ask("Fs", std::move(arguments));
    }

    std::string in(std::string const& name) const { return (m_folder / "picked" / name).string(); }

    fs::path m_folder = fs::temp_directory_path() / ("kestrova-fs-" + std::to_string(getpid()));
};

TEST_F(FsService, EveryOperationRefusesPathsOutsideTheScope)
{
    pick_folder();
    std::string const secret = (m_folder / "outside" / "secret.txt").string();
    struct Case {
        std::string command;
        Json arguments;
        std::string refused;
    };
    std::vector<Case> const cases {
        { "readFile", { { "path", secret } }, secret },
        { "readTextFile", { { "path", secret } }, secret },
        { "writeFile", { { "path", secret }, { "contents", { 1, 2 } } }, secret },
        { "writeTextFile", { { "path", secret }, { "contents", "x" } }, secret },
        { "readDir", { { "path", (m_folder / "outside").string() } }, (m_folder / "outside").string() },
        // A subfolder is one of the picked folder's entries; its own entries are not.
        { "readDir", { { "path", in("sub") } }, in("sub") },
        { "copyFile", { { "source", secret }, { "destination", in("copy.txt") } }, secret },
        { "copyFile", { { "source", in("notes.txt") }, { "destination", secret } }, secret },
        { "createDir", { { "path", (m_folder / "outside" / "new").string() } },
            (m_folder / "outside" / "new").string() },
        { "removeDir", { { "path", (m_folder / "outside").string() } }, (m_folder / "outside").string() },
        { "removeFile", { { "path", secret } }, secret },
        { "renameFile", { { "source", in("notes.txt") }, { "destination", secret } }, secret },
        { "exists", { { "path", secret } }, secret },
        { "readTextFile", { { "path", in("sub/deep.txt") } }, in("sub/deep.txt") },
        { "readTextFile", { { "path", in("link-out") } }, in("link-out") },
        { "readTextFile", { { "path", in("../outside/secret.txt") } }, in("../outside/secret.txt") },
        { "readTextFile", { { "path", in("sub/../notes.txt") } }, in("sub/../notes.txt") },
        { "readTextFile", { { "path", "picked/notes.txt" } }, "picked/notes.txt" },
        { "readTextFile", { { "path", in("notes.txt") + std::string(1, '\0') } },
            in("notes.txt") + std::string(1, '\0') },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(fs_call(c.command, c.arguments),
            rejection("path not allowed on the configured scope: " + c.refused))
            << c.command << " " << c.arguments.dump();
    }
    // The subfolder's file lies outside; the link is an entry of the folder and would go as one. The
    // whole tree is checked first, so nothing goes.
    EXPECT_EQ(fs_call("removeDir", { { "path", (m_folder / "picked").string() }, { "recursive", true } }),
        rejection("path not allowed on the configured scope: " + in("sub/deep.txt")));
    EXPECT_TRUE(fs::is_symlink(m_folder / "picked" / "link-out"));
    EXPECT_EQ(read(secret), "secret");
    EXPECT_TRUE(fs::exists(m_folder / "picked" / "notes.txt"));
    EXPECT_TRUE(fs::exists(m_folder / "picked" / "sub" / "deep.txt"));
}

TEST_F(FsService, NothingIsAllowedBeforeAPick)
{
    EXPECT_EQ(fs_call("readTextFile", { { "path", in("notes.txt") } }),
        rejection("path not allowed on the configured scope: " + in("notes.txt")));
    pick_folder();
    EXPECT_EQ(fs_call("readTextFile", { { "path", in("notes.txt") } }), reply("hello\n"));
}

TEST_F(FsService, OperationsWorkInsideAPickedFolder)
{
    pick_folder();
    EXPECT_EQ(fs_call("exists", { { "path", in("notes.txt") } }), reply(true));
    EXPECT_EQ(fs_call("exists", { { "path", in("missing.txt") } }), reply(false));
    EXPECT_EQ(
        fs_call("readFile", { { "path", in("notes.txt") } }), reply(Json { 104, 101, 108, 108, 111, 10 }));

    EXPECT_EQ(fs_call("writeFile", { { "path", in("bytes.bin") }, { "contents", { 0, 255, 10 } } }),
        reply(nullptr));
    EXPECT_EQ(read(m_folder / "picked" / "bytes.bin"), std::string("\0\xff\n", 3));
    EXPECT_EQ(
        fs_call("writeTextFile", { { "path", in("text.txt") }, { "contents", "grüße" } }), reply(nullptr));
    EXPECT_EQ(fs_call("readTextFile", { { "path", in("text.txt") } }), reply("grüße"));
    EXPECT_EQ(fs_call("readTextFile", { { "path", in("bytes.bin") } }),
        rejection("failed to read `" + in("bytes.bin") + "`: the file is not UTF-8 text"));

    EXPECT_EQ(fs_call("copyFile", { { "source", in("notes.txt") }, { "destination", in("copy.txt") } }),
        reply(nullptr));
    EXPECT_EQ(read(m_folder / "picked" / "copy.txt"), "hello\n");
    EXPECT_EQ(fs_call("renameFile", { { "source", in("copy.txt") }, { "destination", in("moved.txt") } }),
        reply(nullptr));
    EXPECT_FALSE(fs::exists(m_folder / "picked" / "copy.txt"));
    EXPECT_EQ(read(m_folder / "picked" / "moved.txt"), "hello\n");
    EXPECT_EQ(fs_call("removeFile", { { "path", in("moved.txt") } }), reply(nullptr));
    EXPECT_FALSE(fs::exists(m_folder / "picked" / "moved.txt"));
    EXPECT_EQ(fs_call("removeFile", { { "path", in("moved.txt") } }).kind, AnswerKind::Rejection);

    EXPECT_EQ(fs_call("createDir", { { "path", in("made") } }), reply(nullptr));
    EXPECT_TRUE(fs::is_directory(m_folder / "picked" / "made"));
    EXPECT_EQ(fs_call("removeDir", { { "path", in("made") } }), reply(nullptr));
    EXPECT_FALSE(fs::exists(m_folder / "picked" / "made"));
    EXPECT_EQ(fs_call("removeDir", { { "path", in("sub") } }).kind, AnswerKind::Rejection) << "not empty";
    EXPECT_TRUE(fs::exists(m_folder / "picked" / "sub" / "deep.txt"));

    auto listing = fs_call("readDir", { { "path", (m_folder / "picked").string() } });
    ASSERT_EQ(listing.kind, AnswerKind::Reply);
    std::map<std::string, Json> entries;
    for (auto const& entry : listing.value)
        entries[entry["name"].get<std::string>()] = entry;
    EXPECT_EQ(entries.size(), 5u) << listing.value.dump();
    EXPECT_EQ(entries["sub"],
        (Json { { "name", "sub" }, { "path", in("sub") }, { "isDirectory", true }, { "isFile", false },
            { "isSymlink", false } }));
    EXPECT_EQ(entries["notes.txt"]["isFile"], true);
    EXPECT_EQ(entries["link-out"]["isSymlink"], true);
}

TEST_F(FsService, ALinkSwappedInAfterTheCheckIsNotWrittenThrough)
{
    pick_folder();
    // A dangling link leads nowhere the scope can judge: refused, and the file it names stays unmade.
    fs::create_symlink(m_folder / "outside" / "planted.txt", m_folder / "picked" / "dangling");
    EXPECT_EQ(fs_call("writeTextFile", { { "path", in("dangling") }, { "contents", "x" } }),
        rejection("path not allowed on the configured scope: " + in("dangling")));
    EXPECT_FALSE(fs::exists(m_folder / "outside" / "planted.txt"));
}

} // namespace
} // namespace kestrova::testing

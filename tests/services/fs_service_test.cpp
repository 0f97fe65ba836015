/*
 * Drives the Fs service end to end through the service fixture and checks both each answer and
 * what ends up on disk. Each test first grants access, either by answering a directory open dialog
 * through pick_folder() or by granting paths to the scopes directly. It then sends Fs commands and
 * compares every answer with an exact reply or rejection. The fixture builds a fresh tree per
 * test: a picked folder holding a file, a subfolder and a link pointing out, beside an outside
 * folder with a secret file. The tests expect reach to cover only granted paths and the direct
 * entries of granted folders. A derived fixture mounts a 1 MiB tmpfs so that writes run out of
 * room.
 */
#include "service_fixture.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/mount.h>
#include <unistd.h>

namespace kestrova::testing {
namespace {

namespace fs = std::filesystem;

class FsService : public ServiceTest {
protected:
    void SetUp() override
    {
        // create_directories makes picked and picked/sub in one call; outside is a sibling that is
        // never granted, so anything under it must stay refused.
        fs::create_directories(m_folder / "picked" / "sub");
        fs::create_directories(m_folder / "outside");
        write(m_folder / "picked" / "notes.txt", "hello\n");
        write(m_folder / "picked" / "sub" / "deep.txt", "deep");
        write(m_folder / "outside" / "secret.txt", "secret");
        // link-out is a direct entry of the picked folder whose target lies outside it; tests use
        // it to check that reaching an entry does not reach what it points to.
        fs::create_symlink(m_folder / "outside" / "secret.txt", m_folder / "picked" / "link-out");
    }
    // Removes the whole tree, links included, so the next test's SetUp can create the same names
    // again (create_symlink fails if the link already exists).
    void TearDown() override { fs::remove_all(m_folder); }

    static void write(fs::path const& path, std::string const& bytes)
    {
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // complete before the next line runs.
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
        // The dialog is asked for a directory so that the chosen path is granted as a folder, the
        // way a user's pick would be.
        send("Dialog", { { "cmd", "openDialog" }, { "options", { { "directory", true } } } });
        settle();
        // Exactly one chooser must be pending; its callback is then fed the picked folder as the
        // user's choice, and settle() runs again so the grant is in place before any Fs call.
        ASSERT_EQ(m_native.open_choosers.size(), 1u);
        m_native.open_choosers[0]({ m_folder / "picked" });
        settle();
    }

    Answer fs_call(std::string const& command, Json arguments)
    {
        // Any "cmd" already in the arguments is overwritten, so callers pass only the command's
        // own fields.
        arguments["cmd"] = command;
        return ask("Fs", std::move(arguments));
    }

    // The name is appended without normalising, so "sub/../notes.txt" or "../outside/secret.txt"
    // reach the service exactly as written; rejections echo that same string.
    std::string in(std::string const& name) const { return (m_folder / "picked" / name).string(); }

    // The process id keeps concurrently running test binaries from sharing or deleting each
    // other's tree.
    fs::path m_folder = fs::temp_directory_path() / ("kestrova-fs-" + std::to_string(getpid()));
};

// Each case names the path the service must quote in its refusal, which for copy and rename is
// whichever of source or destination is out of reach.
TEST_F(FsService, EveryOperationRefusesPathsOutsideTheScope)
{
    pick_folder();
    std::string const secret = (m_folder / "outside" / "secret.txt").string();
    struct Case {
        std::string command;
        Json arguments;
        std::string refused;
    };
    // Besides outside paths, the list covers a file one level down in a subfolder, a link leading
    // out, "..", a relative path, and a trailing NUL byte; each must be refused by the scope
    // check, not by a later file error.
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
    // The command and arguments are streamed after a failed expectation so it is clear which case
    // broke.
    for (auto const& c : cases) {
        EXPECT_EQ(fs_call(c.command, c.arguments),
            rejection("path not allowed on the configured scope: " + c.refused))
            << c.command << " " << c.arguments.dump();
    }
    // The subfolder's file lies outside; the link is an entry of the folder and would go as one. The
    // whole tree is checked first, so nothing goes.
    EXPECT_EQ(fs_call("removeDir", { { "path", (m_folder / "picked").string() }, { "recursive", true } }),
        rejection("path not allowed on the configured scope: " + in("sub/deep.txt")));
    // None of the tree is touched by the refused recursive remove: the link, the file it points to
    // and both picked files must all still exist.
    EXPECT_TRUE(fs::is_symlink(m_folder / "picked" / "link-out"));
    EXPECT_EQ(read(secret), "secret");
    EXPECT_TRUE(fs::exists(m_folder / "picked" / "notes.txt"));
    EXPECT_TRUE(fs::exists(m_folder / "picked" / "sub" / "deep.txt"));
}

// A path inside the folder is refused until the dialog grants it, and the identical call then
// succeeds, so the grant alone decides.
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
    // exists answers false for a missing file inside the scope instead of rejecting.
    EXPECT_EQ(fs_call("exists", { { "path", in("notes.txt") } }), reply(true));
    EXPECT_EQ(fs_call("exists", { { "path", in("missing.txt") } }), reply(false));
    // Bytes come back as a JSON array of numbers: "hello\n" becomes 104, 101, 108, 108, 111, 10.
    EXPECT_EQ(
        fs_call("readFile", { { "path", in("notes.txt") } }), reply(Json { 104, 101, 108, 108, 111, 10 }));

    EXPECT_EQ(fs_call("writeFile", { { "path", in("bytes.bin") }, { "contents", { 0, 255, 10 } } }),
        reply(nullptr));
    // The length 3 is passed explicitly because the literal begins with a NUL byte, which would
    // otherwise end the string at once.
    EXPECT_EQ(read(m_folder / "picked" / "bytes.bin"), std::string("\0\xff\n", 3));
    EXPECT_EQ(
        fs_call("writeTextFile", { { "path", in("text.txt") }, { "contents", "grüße" } }), reply(nullptr));
    EXPECT_EQ(fs_call("readTextFile", { { "path", in("text.txt") } }), reply("grüße"));
    // Byte 0xff never occurs in UTF-8, so the bytes written above must fail a text read with this
    // message.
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
    // The file is already gone, so removing it a second time must be rejected.
    EXPECT_EQ(fs_call("removeFile", { { "path", in("moved.txt") } }).kind, AnswerKind::Rejection);

    EXPECT_EQ(fs_call("createDir", { { "path", in("made") } }), reply(nullptr));
    EXPECT_TRUE(fs::is_directory(m_folder / "picked" / "made"));
    EXPECT_EQ(fs_call("removeDir", { { "path", in("made") } }), reply(nullptr));
    EXPECT_FALSE(fs::exists(m_folder / "picked" / "made"));
    // Without "recursive", a folder that still holds deep.txt must not be removed.
    EXPECT_EQ(fs_call("removeDir", { { "path", in("sub") } }).kind, AnswerKind::Rejection) << "not empty";
    EXPECT_TRUE(fs::exists(m_folder / "picked" / "sub" / "deep.txt"));

    auto listing = fs_call("readDir", { { "path", (m_folder / "picked").string() } });
    ASSERT_EQ(listing.kind, AnswerKind::Reply);
    std::map<std::string, Json> entries;
    for (auto const& entry : listing.value)
        entries[entry["name"].get<std::string>()] = entry;
    // Five entries remain: sub, notes.txt and link-out from SetUp, plus bytes.bin and text.txt;
    // copy.txt was renamed, moved.txt and made were removed.
    EXPECT_EQ(entries.size(), 5u) << listing.value.dump();
    EXPECT_EQ(entries["sub"],
        (Json { { "name", "sub" }, { "path", in("sub") }, { "isDirectory", true }, { "isFile", false },
            { "isSymlink", false } }));
    EXPECT_EQ(entries["notes.txt"]["isFile"], true);
    // A link is reported as a link rather than by what it points to.
    EXPECT_EQ(entries["link-out"]["isSymlink"], true);
}

TEST_F(FsService, ALinkSwappedInAfterTheCheckIsNotWrittenThrough)
{
    pick_folder();
    write(m_folder / "picked" / "target.txt", "target");
    auto const secret = m_folder / "outside" / "secret.txt";
    // Between the scope's judgement of the path and its use, the file is replaced by a link out.
    m_scopes.file_access.set_after_check([&](fs::path const& checked) {
        // The hook runs after every check, so it only swaps once per fresh target, replacing the
        // plain file with a link to the secret.
        if (checked.filename() == "target.txt" && !fs::is_symlink(fs::symlink_status(checked))) {
            fs::remove(checked);
            fs::create_symlink(secret, checked);
        }
    });
    struct Case {
        std::string command;
        Json arguments;
    };
    std::vector<Case> const cases {
        { "writeTextFile", { { "path", in("target.txt") }, { "contents", "planted" } } },
        { "writeFile", { { "path", in("target.txt") }, { "contents", { 112, 108 } } } },
        { "copyFile", { { "source", in("notes.txt") }, { "destination", in("target.txt") } } },
        { "readTextFile", { { "path", in("target.txt") } } },
    };
    for (auto const& c : cases) {
        // fs::remove deletes the link left by the previous case, not its target, so each case
        // starts from a plain file again.
        fs::remove(m_folder / "picked" / "target.txt");
        write(m_folder / "picked" / "target.txt", "target");
        auto const answer = fs_call(c.command, c.arguments);
        // Reads are included too: after the swap, no command may follow the new link, and the
        // secret must keep its contents.
        EXPECT_EQ(answer.kind, AnswerKind::Rejection) << c.command << " " << answer;
        EXPECT_EQ(read(secret), "secret") << c.command;
        EXPECT_TRUE(fs::is_symlink(m_folder / "picked" / "target.txt"))
            << c.command << ": the link is swapped in";
    }
}

TEST_F(FsService, CopyingAFileOntoItselfIsRefusedAndLeavesIt)
{
    pick_folder();
    // Three names for one file: the path itself, a hard link sharing its inode, and a symbolic
    // link to it.
    fs::create_hard_link(m_folder / "picked" / "notes.txt", m_folder / "picked" / "hard-link");
    fs::create_symlink(m_folder / "picked" / "notes.txt", m_folder / "picked" / "link-in");
    for (auto const& [source, destination] : std::vector<std::pair<std::string, std::string>> {
             { "notes.txt", "notes.txt" },
             { "notes.txt", "hard-link" },
             { "notes.txt", "link-in" },
             { "link-in", "notes.txt" },
             { "hard-link", "link-in" },
         }) {
        // When the source is the symbolic link the expected message names the file it resolves to,
        // while the destination is always quoted as given; a hard link has no target, so it is
        // quoted as is.
        auto const followed = source == "link-in" ? in("notes.txt") : in(source);
        EXPECT_EQ(fs_call("copyFile", { { "source", in(source) }, { "destination", in(destination) } }),
            rejection(
                "failed to copy `" + followed + "` to `" + in(destination) + "`: they are the same file"))
            << source << " onto " << destination;
        // The refusal must come before anything is opened for writing, or the copy would truncate
        // the very file it reads.
        EXPECT_EQ(read(m_folder / "picked" / "notes.txt"), "hello\n") << source << " onto " << destination;
    }
}

// Two folders handed over, A with links into B: every change takes a link as the entry it is.
TEST_F(FsService, ALinkGivenAsThePathIsChangedItselfAndReadThrough)
{
    auto const a = m_folder / "A";
    auto const b = m_folder / "B";
    fs::create_directories(b / "empty");
    write(b / "precious1.txt", "one");
    write(b / "precious2.txt", "two");
    fs::create_directories(a);
    write(a / "notes.txt", "notes");
    fs::create_symlink(b / "precious1.txt", a / "link1");
    fs::create_symlink(b / "precious2.txt", a / "link2");
    fs::create_symlink(b, a / "linkdir");
    fs::create_symlink(b / "empty", a / "linkempty");
    // Both folders are granted, so every refusal below comes from how links are treated and not
    // from scope.
    m_scopes.allow_users_choice(a, PathKind::Folder);
    m_scopes.allow_users_choice(b, PathKind::Folder);
    auto const at = [](fs::path const& path) { return path.string(); };
    struct Case {
        std::string command;
        Json arguments;
        Answer answer;
    };
    // Expected behaviour: remove and rename act on the link itself; removeDir never follows a link
    // even when recursive; a write or copy onto a link is refused; a read and exists follow it.
    std::vector<Case> const cases {
        { "removeFile", { { "path", at(a / "link1") } }, reply(nullptr) },
        { "renameFile", { { "source", at(a / "link2") }, { "destination", at(a / "renamed") } },
            reply(nullptr) },
        { "removeDir", { { "path", at(a / "linkdir") }, { "recursive", true } },
            rejection("failed to remove `" + at(a / "linkdir") + "`: it is no folder") },
        { "removeDir", { { "path", at(a / "linkempty") } },
            rejection("failed to remove `" + at(a / "linkempty") + "`: it is no folder") },
        { "writeTextFile", { { "path", at(a / "renamed") }, { "contents", "x" } },
            rejection(
                "failed to write `" + at(a / "renamed") + "`: it is a link, which a write never follows") },
        { "copyFile", { { "source", at(a / "notes.txt") }, { "destination", at(a / "renamed") } },
            rejection("failed to copy `" + at(a / "notes.txt") + "` to `" + at(a / "renamed")
                + "`: it is a link, which a write never follows") },
        { "readTextFile", { { "path", at(a / "renamed") } }, reply("two") },
        { "exists", { { "path", at(a / "linkempty") } }, reply(true) },
    };
    for (auto const& c : cases)
        EXPECT_EQ(fs_call(c.command, c.arguments), c.answer) << c.command << " " << c.arguments.dump();
    // symlink_status looks at the link itself; plain exists would follow it to precious1.txt,
    // which must still be there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(a / "link1")));
    EXPECT_TRUE(fs::is_symlink(a / "renamed"));
    EXPECT_EQ(read(b / "precious1.txt"), "one");
    EXPECT_EQ(read(b / "precious2.txt"), "two");
    EXPECT_TRUE(fs::is_directory(b / "empty"));
    EXPECT_TRUE(fs::is_symlink(a / "linkdir"));
}

// Whatever a page renames where, it reaches only what was handed over and the direct entries of
// handed-over folders: a folder that was only an entry never has its contents opened to it.
TEST_F(FsService, RenamesNeverOpenAFolderThatWasOnlyAnEntry)
{
    struct Step {
        std::string command;
        std::string path;
        std::string destination;
    };
    struct Case {
        std::string name;
        std::vector<std::string> folders;
        std::vector<std::string> files;
        std::vector<Step> steps;
        // Out of reach afterwards: a file, then a folder.
        std::string file;
        std::string folder;
    };
    std::vector<Case> const cases {
        { "the second folder moved away, a subfolder put in its place", { "a", "b" }, {},
            { { "renameFile", "b", "a/old-b" }, { "renameFile", "a/sub", "b" } }, "b/secret.txt", "b" },
        { "the second folder removed, a subfolder put in its place", { "a", "b" }, {},
            { { "removeDir", "b", {} }, { "renameFile", "a/sub", "b" } }, "b/secret.txt", "b" },
        { "a handed-over folder moved into another keeps no reach there", { "a", "b" }, {},
            { { "renameFile", "b", "a/old-b" } }, "a/old-b/b.txt", "a/old-b" },
        { "a file handed over in a subfolder, the subfolder replaced", { "a" }, { "a/sub/secret.txt" },
            { { "renameFile", "a/sub", "a/sub-old" }, { "renameFile", "a/other", "a/sub" } },
            "a/sub/secret.txt", "a/sub" },
        { "a folder handed over in a subfolder, the subfolder replaced", { "a", "a/sub/inner" }, {},
            { { "renameFile", "a/sub", "a/sub-old" }, { "renameFile", "a/other", "a/sub" } },
            "a/sub/inner/hidden.txt", "a/sub/inner" },
    };
    int number = 0;
    for (auto const& c : cases) {
        // A root of its own for each case: a grant is never taken back.
        auto const root = m_folder / ("renames-" + std::to_string(number++));
        auto const at = [&](std::string const& path) { return (root / path).string(); };
        // a/sub and a/other have the same shape, so renaming other into sub's place puts
        // never-granted files at the exact paths that were granted before.
        fs::create_directories(root / "a" / "sub" / "inner");
        fs::create_directories(root / "a" / "other" / "inner");
        fs::create_directories(root / "b");
        write(root / "a" / "sub" / "secret.txt", "handed over");
        write(root / "a" / "sub" / "inner" / "hidden.txt", "handed over");
        write(root / "a" / "other" / "secret.txt", "never handed over");
        write(root / "a" / "other" / "inner" / "hidden.txt", "never handed over");
        write(root / "b" / "b.txt", "b");
        for (auto const& folder : c.folders)
            m_scopes.file_access.allow_directory(at(folder));
        for (auto const& file : c.files)
            m_scopes.file_access.allow_file(at(file));
        for (auto const& step : c.steps) {
            // The only other step used is a recursive removeDir, which takes just "path" and
            // "recursive".
            Json arguments = step.command == "renameFile"
                ? Json { { "source", at(step.path) }, { "destination", at(step.destination) } }
                : Json { { "path", at(step.path) }, { "recursive", true } };
            // ASSERT stops the whole test if a setup step fails, since later checks would be
            // meaningless.
            ASSERT_EQ(fs_call(step.command, arguments), reply(nullptr)) << c.name << ": " << step.command;
        }
        auto const refusal = [&](std::string const& path) {
            return rejection("path not allowed on the configured scope: " + at(path));
        };
        EXPECT_EQ(fs_call("readTextFile", { { "path", at(c.file) } }), refusal(c.file)) << c.name;
        EXPECT_EQ(fs_call("removeFile", { { "path", at(c.file) } }), refusal(c.file)) << c.name;
        EXPECT_EQ(fs_call("readDir", { { "path", at(c.folder) } }), refusal(c.folder)) << c.name;
        EXPECT_EQ(fs_call("writeTextFile", { { "path", at(c.folder + "/new.txt") }, { "contents", "x" } }),
            refusal(c.folder + "/new.txt"))
            << c.name;
        // The refused removeFile must also have left the file on disk.
        EXPECT_TRUE(fs::exists(root / c.file)) << c.name;
    }
}

TEST_F(FsService, ALargeReadAnswersEveryByte)
{
    pick_folder();
    std::string bytes;
    // Multiplying by 7, which shares no factor with 256, runs through every byte value in each run
    // of 256; index 37 gives 259 % 256 = 3.
    for (int index = 0; index < 300'000; ++index)
        bytes += static_cast<char>(index * 7 % 256);
    write(m_folder / "picked" / "large.bin", bytes);
    auto const answer = fs_call("readFile", { { "path", in("large.bin") } });
    ASSERT_EQ(answer.kind, AnswerKind::Reply);
    ASSERT_EQ(answer.value.size(), bytes.size());
    for (std::size_t index = 0; index < bytes.size(); ++index)
        ASSERT_EQ(answer.value[index], static_cast<unsigned char>(bytes[index])) << index;
    // A missing file is rejected, while an existing empty one reads as an empty array.
    EXPECT_EQ(fs_call("readFile", { { "path", in("empty") } }).kind, AnswerKind::Rejection);
    write(m_folder / "picked" / "empty", "");
    EXPECT_EQ(fs_call("readFile", { { "path", in("empty") } }), reply(Json::array()));
}

// A small file system of its own, so that a write runs out of room half-way.
class FsServiceOnAFullDisk : public FsService {
protected:
    void SetUp() override
    {
        FsService::SetUp();
        fs::create_directories(m_small);
        // Mounting needs privileges; without them GTEST_SKIP ends SetUp and the test body is
        // skipped instead of failing.
        if (::mount("tmpfs", m_small.c_str(), "tmpfs", 0, "size=1M") != 0)
            GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
        m_mounted = true;
    }
    void TearDown() override
    {
        // MNT_DETACH detaches the mount even if something still holds it, so remove_all can then
        // delete the empty mount point.
        if (m_mounted)
            ::umount2(m_small.c_str(), MNT_DETACH);
        FsService::TearDown();
    }

    // m_folder belongs to the base class and is initialised first, so this initialiser can build
    // on it.
    fs::path m_small = m_folder / "small";
    bool m_mounted { false };
};

TEST_F(FsServiceOnAFullDisk, AWriteThatRunsOutOfRoomLeavesTheOldFile)
{
    // 600 KiB fits in the 1 MiB tmpfs, but a 1200 KiB replacement cannot fit even alone, so each
    // write fails part-way.
    std::string const old(600 * 1024, 'o');
    write(m_small / "kept.txt", old);
    // The copy source lives in the picked folder on the ordinary disk, so only the destination
    // side runs out of room.
    write(m_folder / "picked" / "large.txt", std::string(1200 * 1024, 'n'));
    pick_folder();
    m_scopes.allow_users_choice(m_small, PathKind::Folder);
    auto const kept = (m_small / "kept.txt").string();
    Json large_bytes = Json::array();
    for (int index = 0; index < 1200 * 1024; ++index)
        large_bytes.push_back(110);
    struct Case {
        std::string command;
        Json arguments;
    };
    std::vector<Case> const cases {
        { "writeTextFile", { { "path", kept }, { "contents", std::string(1200 * 1024, 'n') } } },
        { "writeFile", { { "path", kept }, { "contents", large_bytes } } },
        { "copyFile", { { "source", in("large.txt") }, { "destination", kept } } },
    };
    for (auto const& c : cases) {
        auto const answer = fs_call(c.command, c.arguments);
        ASSERT_EQ(answer.kind, AnswerKind::Rejection) << c.command;
        // The message must carry the system's ENOSPC text.
        EXPECT_NE(answer.value.get<std::string>().find("No space left on device"), std::string::npos)
            << c.command << ": " << answer;
        EXPECT_EQ(read(m_small / "kept.txt"), old) << c.command;
        // Exactly one entry must remain, so no partly written file is left behind beside kept.txt.
        EXPECT_EQ(std::distance(fs::directory_iterator(m_small), fs::directory_iterator()), 1)
            << c.command << ": the new file is gone";
    }
    // Room enough, and the file is replaced.
    EXPECT_EQ(fs_call("writeTextFile", { { "path", kept }, { "contents", "short" } }), reply(nullptr));
    EXPECT_EQ(read(m_small / "kept.txt"), "short");
}

} // namespace
} // namespace kestrova::testing

/*
 * Covers the set-up file on disk, from its standard location to its exact bytes. A read refuses
 * content that breaks the set-up's rules; an update reads the file, runs the caller's change on
 * the document, and writes only if the change succeeded and the document differs. Updates leave a
 * `.lock` file beside the real file and put the new content in place by way of a temporary one, so
 * several cases also check which files remain in the folder.
 */
#include "child_process.hpp"
#include "run/setup/setup_file.hpp"
#include "support.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <core/atomic_file.hpp>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace run::setup {
namespace {

using testing::read_all;
using testing::ScopedEnv;
using testing::TempDir;

// Gives the reason of an Unreadable error, or an empty string after recording a failure. The
// expectations do not stop the caller, so a loop over many inputs goes on to report its other
// rows.
std::string unreadable_reason(const std::expected<Setup, SetupError>& read) {
    EXPECT_FALSE(read.has_value());
    if (read)
        return "";
    const auto* unreadable = std::get_if<SetupError::Unreadable>(&read.error().value);
    EXPECT_NE(unreadable, nullptr);
    return unreadable == nullptr ? "" : unreadable->reason;
}

// Has the result type that update expects of a change, so a lambda can return it directly. The
// value is trimmed by set_tool on the way in.
std::expected<void, SetupError> set_value(setup::Setup& setup, std::string id, std::string value) {
    setup.set_tool(id, "program", value);
    return {};
}

TEST(SetupFile, StandardLocationFollowsHome) {
    {
        const ScopedEnv home("HOME", "/home/u");
        EXPECT_EQ(SetupFile::standard().path(), "/home/u/.config/tamlore-labs/config.json");
    }
    // An unset and an empty HOME both fall back to the current folder. The cast gives both list
    // elements one type; a bare nullptr beside "" would not deduce.
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        const ScopedEnv home("HOME", value);
        EXPECT_EQ(SetupFile::standard().path(), "./.config/tamlore-labs/config.json");
    }
}

TEST(SetupFile, MissingFileReadsEmptyAndFirstUpdateCreatesIt) {
    TempDir dir;
    const SetupFile file(dir / "cfg/tamlore-labs/config.json");
    // A missing file is an empty set-up, not an error, even when its folders do not exist either.
    EXPECT_EQ(file.read().value(), setup::Setup{});

    // A change that alters nothing creates the folder and the lock file only.
    ASSERT_TRUE(file.update([](setup::Setup&) -> std::expected<int, SetupError> { return 7; }));
    EXPECT_TRUE(std::filesystem::exists(dir / "cfg/tamlore-labs/config.json.lock"));
    EXPECT_FALSE(std::filesystem::exists(dir / "cfg/tamlore-labs/config.json"));

    ASSERT_TRUE(file.update([](setup::Setup& s) { return set_value(s, "acme", " /usr/bin/acme "); }));
    EXPECT_EQ(read_all(file.path()),
              "{\n  \"tools\": {\n    \"acme\": {\n      \"program\": \"/usr/bin/acme\"\n    }\n  }\n}\n");
    // The two entries are the set-up file and its lock file. The `{}` is a default-made iterator,
    // which marks the end of a folder listing.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "cfg/tamlore-labs"), {}),
              2); // no temporary left

    // Removing the last value writes an empty object; the file itself is not deleted.
    ASSERT_TRUE(file.update([](setup::Setup& s) {
        s.set_tool("acme", "program", std::nullopt);
        return std::expected<void, SetupError>{};
    }));
    EXPECT_EQ(read_all(file.path()), "{}\n");
}

TEST(SetupFile, UnreadableFilesAreRefusedAndLeftUntouched) {
    struct Case {
        const char* content;
        const char* reason; // empty: only that it is refused
    };
    // Entries are counted from 1 in the reasons, and a repeated name is quoted as the later entry
    // wrote it, spaces included. The " BOX " row has the unknown kind "x", which shows that names
    // must be unique whatever the kind. Rows without a reason are malformed JSON, where the
    // parser's wording is left open.
    const Case cases[] = {
        {"", ""},
        {"[]", "the top level is not a JSON object"},
        {"{} x", ""},
        {"{\"a\": 1, \"a\": 2}", ""},
        {"{\"tools\": []}", "`tools` is not an object"},
        {"{\"tools\": {\"vice\": \"x\"}}", "`tools.vice` is not an object"},
        {"{\"tools\": {\"vice\": {\"managed\": []}}}", "`tools.vice.managed` is not an object"},
        {"{\"machines\": {}}", "`machines` is not a list"},
        {"{\"machines\": [1]}", "machine 1 is not an object"},
        {"{\"machines\": [{\"id\": \"a\", \"name\": 3, \"kind\": \"c64u\"}]}", "machine 1 has no `name`"},
        {"{\"machines\": "
         "[{\"id\":\"a\",\"name\":\"A\",\"kind\":\"c64u\"},{\"id\":\"a\",\"name\":\"B\",\"kind\":\"c64u\"}]}",
         "two machines share the id a"},
        {"{\"machines\": [{\"id\":\"a\",\"name\":\"Box\",\"kind\":\"c64u\"},{\"id\":\"b\",\"name\":\" BOX "
         "\",\"kind\":\"x\"}]}",
         "two machines are named “ BOX ”"},
        {"{\"machines\": "
         "[{\"id\":\"a\",\"name\":\"A\",\"kind\":\"c64u\"},{\"id\":\"b\",\"name\":\"B\",\"kind\":\"c64u\"},"
         "{\"id\":\"c\",\"name\":\"C\"}]}",
         "machine 3 has no `kind`"},
        {"{\"defaults\": \"x\"}", "`defaults` is not an object"},
        {"{\"a\": \"\xFF\"}", "stream did not contain valid UTF-8"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const auto path = dir.write("config.json", c.content);
        const SetupFile file(path);
        const auto reason = unreadable_reason(file.read());
        // An empty reason still tests something: unreadable_reason has already recorded a failure
        // if the read succeeded.
        if (*c.reason != '\0') {
            EXPECT_EQ(reason, c.reason) << c.content;
        }
        // An update must stop at the failed read. Going on with an empty document would overwrite
        // content that the user may still be able to repair.
        auto updated = file.update([](setup::Setup& s) { return set_value(s, "acme", "x"); });
        ASSERT_FALSE(updated) << c.content;
        EXPECT_NE(updated.error().message().find("cannot be read"), std::string::npos);
        EXPECT_EQ(read_all(path), c.content);
    }
    EXPECT_EQ(SetupFile(dir.write("config.json", "[]")).read().error().message(),
              "the setup file " + (dir / "config.json").string() +
                  " cannot be read (the top level is not a JSON object); it is left untouched — fix or move it");
}

// A FIFO or a link to /dev/zero at the set-up path is refused at once, never waited on or read forever.
TEST(SetupFile, OnlyARegularFileIsRead) {
    TempDir dir;
    // Opening a FIFO for reading normally blocks until a writer comes, and none ever does here.
    ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir / "zero.json");
    EXPECT_EQ(unreadable_reason(SetupFile(dir / "fifo.json").read()), "not a regular file");
    // The link is followed first, so it is the device behind it that is refused, not the link.
    EXPECT_EQ(unreadable_reason(SetupFile(dir / "zero.json").read()), "not a regular file");
}

// Ids and names are checked against sets: 8,000 machines read at once (18.2 s when each was compared
// with every earlier one), and the first repeat is still the one named.
TEST(SetupFile, ManyMachinesAreCheckedInOnePass) {
    std::string machines;
    // The comma goes before every entry but the first, which lets the cases below append one more
    // entry with its own leading comma.
    for (int i = 0; i < 8000; ++i)
        machines += fmt::format("{}{{\"id\":\"i{}\",\"name\":\"Box {}\",\"kind\":\"c64u\"}}", i ? "," : "", i, i);
    TempDir dir;
    auto read = SetupFile(dir.write("config.json", "{\"machines\": [" + machines + "]}")).read();
    ASSERT_TRUE(read.has_value());
    // The added entry has a new id and repeats only the name of the last machine, "Box 7999", in
    // another case and with spaces. The next check does the reverse: a new name with the id of an
    // early machine.
    EXPECT_EQ(
        unreadable_reason(
            SetupFile(dir.write("config.json", "{\"machines\": [" + machines +
                                                   ",{\"id\":\"new\",\"name\":\" box 7999 \",\"kind\":\"c64u\"}]}"))
                .read()),
        "two machines are named “ box 7999 ”");
    EXPECT_EQ(unreadable_reason(
                  SetupFile(dir.write("config.json", "{\"machines\": [" + machines +
                                                         ",{\"id\":\"i42\",\"name\":\"x\",\"kind\":\"c64u\"}]}"))
                      .read()),
              "two machines share the id i42");
}

TEST(SetupFile, ParseErrorsNameLineAndColumn) {
    TempDir dir;
    const auto reason = unreadable_reason(SetupFile(dir.write("config.json", "{\n  \"a\": 1,\n  \"a\": 2\n}")).read());
    // The second `a` stands on the third line of the text, so the reason must name both the field
    // and that line.
    EXPECT_NE(reason.find("duplicate field `a`"), std::string::npos) << reason;
    EXPECT_NE(reason.find("line 3"), std::string::npos) << reason;
}

TEST(SetupFile, KeepsUnknownMembersAndSortsKeys) {
    TempDir dir;
    const auto path = dir.write("config.json", R"({"zeta": [1, 2.5, null, true], "machines": [{"name": "U", "id": "m1",
    "kind": "c64u", "address": "u.local", "extra": {"b": 1, "a": "x"}}], "alpha": {}})");
    const SetupFile file(path);
    // The change has to alter the document, since an update that changes nothing leaves the file
    // as it was, unsorted. Keys are sorted at every depth, while lists keep their order.
    ASSERT_TRUE(file.update([](setup::Setup& s) { return set_value(s, "acme", "a"); }));
    EXPECT_EQ(read_all(path), R"({
  "alpha": {},
  "machines": [
    {
      "address": "u.local",
      "extra": {
        "a": "x",
        "b": 1
      },
      "id": "m1",
      "kind": "c64u",
      "name": "U"
    }
  ],
  "tools": {
    "acme": {
      "program": "a"
    }
  },
  "zeta": [
    1,
    2.5,
    null,
    true
  ]
}
)");
}

TEST(SetupFile, ChangeErrorWritesNothingAndUnchangedLayoutIsKept) {
    TempDir dir;
    const auto path = dir.write("config.json", "{\"tools\":{\"acme\":{\"program\":\"a\"}}}");
    const SetupFile file(path);
    // The change alters the document and then fails. The error passes through update unchanged,
    // and the altered document is thrown away.
    auto refused = file.update([](setup::Setup& s) -> std::expected<void, SetupError> {
        s.set_tool("acme", "program", "changed");
        return std::unexpected(SetupError{SetupError::NoName{}});
    });
    EXPECT_EQ(refused.error().message(), "a machine needs a name");
    // " a " is trimmed to the stored "a", so the document is equal to the one read and nothing is
    // written. A write would have replaced the compact layout with the indented one, which the
    // byte comparison would catch.
    ASSERT_TRUE(file.update([](setup::Setup& s) { return set_value(s, "acme", " a "); }));
    EXPECT_EQ(read_all(path), "{\"tools\":{\"acme\":{\"program\":\"a\"}}}");
}

TEST(SetupFile, SymbolicLinkStaysALink) {
    TempDir dir;
    const auto real = dir.write("real/config.json", "{}");
    std::filesystem::create_directories(dir / "home");
    std::filesystem::create_symlink(real, dir / "home/config.json");
    const SetupFile file(dir / "home/config.json");
    // The link is resolved before writing, because putting a new file at the link's own path would
    // replace the link and leave the real file stale.
    ASSERT_TRUE(file.update([](setup::Setup& s) { return set_value(s, "acme", "a"); }));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "home/config.json"));
    EXPECT_NE(read_all(real).find("\"acme\""), std::string::npos);
    // The lock sits beside the real file, so programs that reach it by the link and by its own
    // path share one lock.
    EXPECT_TRUE(std::filesystem::exists(dir / "real/config.json.lock"));
    EXPECT_FALSE(std::filesystem::exists(dir / "home/config.json.lock"));
}

TEST(SetupFile, FailedWriteKeepsOldFileAndLeavesNoTemporary) {
    TempDir dir;
    const auto path = dir.write("w/config.json", "{}");
    const SetupFile file(path);
    // A file-size limit makes the write fail as a full disk would, even for root; in a child, so that the
    // limit stays there.
    const pid_t child = ::fork();
    if (child == 0) {
        // Going over the limit raises SIGXFSZ, which ends the process by default. Once it is
        // ignored, the write returns error 27 instead, and update can report it.
        std::signal(SIGXFSZ, SIG_IGN);
        // One byte, as both the soft and the hard limit: "{}" alone would already be too long.
        rlimit limit{1, 1};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The child reports through its exit code, since expectations recorded in it would not
        // reach the parent. It leaves with _exit so that it does not return into the test runner
        // and run the remaining tests a second time.
        auto failed = file.update([](setup::Setup& s) { return set_value(s, "acme", "a"); });
        ::_exit(!failed && failed.error().message() ==
                               "could not write the setup file " + path.string() + ": File too large (os error 27)"
                    ? 0
                    : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WIFEXITED comes first because the exit code has a meaning only if the child was not ended by
    // a signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write did not fail as expected";
    EXPECT_EQ(read_all(path), "{}");
    for (const auto& entry : std::filesystem::directory_iterator(dir / "w"))
        EXPECT_TRUE(entry.path().filename() == "config.json" || entry.path().filename() == "config.json.lock")
            << entry.path();

    // Folders planted at this process's next temporary names are skipped, never written into or removed.
    const std::string next = core::unique_temp_path_for(path).filename().string();
    // The number after the last dash is the serial, and asking for the name has used it up. If it
    // is 5, the loop plants folders for 6 to 13, eight names in a row that the next update has to
    // get past.
    const auto serial = std::stoull(next.substr(next.rfind('-') + 1));
    for (auto k = serial + 1; k < serial + 9; ++k)
        std::filesystem::create_directories(dir / fmt::format("w/config.json.tmp-{}-{}", ::getpid(), k));
    ASSERT_TRUE(file.update([](setup::Setup& s) { return set_value(s, "acme", "a"); }));
    EXPECT_NE(read_all(path).find("\"acme\""), std::string::npos);
    // The set-up file and its lock, plus the eight planted folders, which are all still there.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "w"), {}), 2 + 8);
}

TEST(SetupFile, UnreadableBecauseOfPermissionOrFolder) {
    TempDir dir;
    std::filesystem::create_directories(dir / "config.json");
    // A folder gives the system's own error, 21 for "is a directory", and not the "not a regular
    // file" reason of the FIFO case.
    const auto reason = unreadable_reason(SetupFile(dir / "config.json").read());
    EXPECT_NE(reason.find("os error 21"), std::string::npos) << reason;
}

TEST(SetupReplace, NoFileNameAndFolderCreation) {
    TempDir dir;
    // Missing parent folders are created, and the text is written as given, with no newline added.
    EXPECT_EQ(replace(dir / "a/b/c.json", "x"), (std::expected<void, std::error_code>{}));
    EXPECT_EQ(read_all(dir / "a/b/c.json"), "x");
    // The root path has no last component to write to or to name a lock after, so replace and lock
    // refuse it with the same message.
    EXPECT_EQ(replace("/", "x").error().message(), "the setup path has no file name");
    EXPECT_EQ(lock("/").error().message(), "the setup path has no file name");
}

} // namespace
} // namespace run::setup

namespace run::setup {
namespace {

// Python's json module with sorted keys and two-space indentation writes the same bytes as the set-up file.
TEST(SetupFile, LayoutMatchesPythonsJson) {
    // A missing interpreter fails the test rather than skipping it, so the layout cannot go
    // unchecked unnoticed.
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/python3")) << "python3 is not installed";
    testing::TempDir dir;
    // The content gathers the points where two JSON writers tend to differ: empty lists and
    // objects, negative and fractional numbers, control characters, quotes, backslashes, and
    // non-ASCII text both as a key and as a value.
    const auto path =
        dir.write("config.json", "{\"z\": [1, -2, 0.5, {}, [], null, false], \"é\": \"tab\\t\\u0001 \\\"q\\\" \\\\ ü\","
                                 " \"a\": {\"b\": {\"c\": \"d\"}}, \"machines\": []}");
    const SetupFile file(path);
    // Adding a tool forces the file to be rewritten in the set-up's own layout. Python then loads
    // that result, so both files hold the same data and can differ only in how it is written.
    ASSERT_TRUE(file.update([](setup::Setup& s) { return set_value(s, "x", "y"); }));
    const auto reference = dir / "reference.json";
    // json.dumps ends without a newline, so the script adds one to match the set-up file. With
    // ensure_ascii off, "é" stays as it is instead of becoming an escape.
    testing::Child python({"/usr/bin/python3", "-c",
                           "import json,sys; d=json.load(open(sys.argv[1], encoding='utf-8')); "
                           "open(sys.argv[2], 'w', encoding='utf-8').write(json.dumps(d, indent=2, sort_keys=True, "
                           "ensure_ascii=False) + '\\n')",
                           path.string(), reference.string()});
    // Waiting here ensures that the reference file is complete before it is compared.
    ASSERT_EQ(python.wait(), 0);
    EXPECT_EQ(read_all(path), read_all(reference));
}

} // namespace
} // namespace run::setup

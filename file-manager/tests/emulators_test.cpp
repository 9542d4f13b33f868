/*
 * Tests the parts that decide how a file can be run: classify names its kind from its name and
 * first bytes, on_path and the readiness checks look for the emulator, and the remaining groups
 * cover floppy configurations, the choice of Amiga emulator and the emulator tables. read_head_len
 * supplies the bytes for classify when a file comes from disk. The lookup tests pass their own
 * search text, home folder and set-up, so emulators installed on the machine do not affect them.
 */
#include "emulators_support.hpp"
#include "test_support.hpp"

#include <file_manager/emulators/amiga_choice.hpp>
#include <file_manager/emulators/classify.hpp>
#include <file_manager/emulators/configs.hpp>
#include <file_manager/emulators/head.hpp>
#include <file_manager/emulators/readiness.hpp>

#include <core/json.hpp>

#include <test_support/run_program.hpp>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace file_manager::emulators {
namespace {

using disk::cbm::testing::TempFolder;
using V = FileKind::Variant;
using namespace file_manager::test_support;

std::vector<std::uint8_t> bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<std::uint8_t>(v));
    return out;
}
std::vector<std::uint8_t> text_bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

run::setup::Setup setup_with(std::initializer_list<std::tuple<const char*, const char*, std::string>> tools) {
    run::setup::Setup setup;
    for (const auto& [tool, key, value] : tools)
        setup.set_tool(tool, key, value);
    return setup;
}

// An empty `kind` means that classify must refuse to name the file.
struct ClassifyCase {
    std::string name;
    std::vector<std::uint8_t> head;
    std::optional<FileKind> kind;
};

// A .prg goes by its load address, low byte first: 01 08 is $0801 and a C64 program, 01 20 is
// $2001 and a MEGA65 program, and 00 C0 is kept as 0xC000 in an OtherProgram. The address alone is
// not enough; a byte must follow it. Cartridges and tunes need both extension and signature, disk
// images the extension alone, so an .adf with a hunk header is still an ADF image. The hunk header
// decides for a file with no extension or one of no special meaning.
TEST(Classify, ExtensionAndHeadDecideTogether) {
    const auto hunk = bytes({0x00, 0x00, 0x03, 0xF3, 0x00});
    const std::vector<ClassifyCase> cases = {
        {"GAME.PRG", bytes({0x01, 0x08, 0x0B}), FileKind{V::C64Program, 0}},
        {"x.prg", bytes({0x01, 0x08}), std::nullopt},
        {"empty.prg", {}, std::nullopt},
        {"m.prg", bytes({0x01, 0x20, 0xA9}), FileKind{V::Mega65Program, 0}},
        {"/deep/path/hi.Prg", bytes({0x00, 0xC0, 0x60}), FileKind{V::OtherProgram, 0xC000}},
        {"tool", hunk, FileKind{V::AmigaExecutable, 0}},
        {"x.txt", hunk, FileKind{V::AmigaExecutable, 0}},
        {"x.crt", hunk, std::nullopt},
        {"x.crt", text_bytes("C64 CARTRIDGE   "), FileKind{V::C64Cartridge, 0}},
        {"x.crt", text_bytes("C64"), std::nullopt},
        {"tune.sid", text_bytes("PSID\x00\x02"), FileKind{V::SidTune, 0}},
        {"tune.SID", text_bytes("RSID"), FileKind{V::SidTune, 0}},
        {"tune.sid", text_bytes("MThd"), std::nullopt},
        {"a.d64", {}, FileKind{V::C64Image, 0}},
        {"a.D71", {}, FileKind{V::C64Image, 0}},
        {"a.g64", {}, FileKind{V::C64Image, 0}},
        {"a.t64", {}, FileKind{V::C64Image, 0}},
        {"a.TAP", {}, FileKind{V::C64Image, 0}},
        {"a.d81", {}, FileKind{V::D81Image, 0}},
        {"a.adf", hunk, FileKind{V::AdfImage, 0}},
        {"a.hdf", {}, FileKind{V::HdfImage, 0}},
        {"noext", bytes({0x00, 0x00, 0x03}), std::nullopt},
        {std::string("bad.\xff\xfe"), hunk, FileKind{V::AmigaExecutable, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(classify(c.name, c.head), c.kind) << c.name;
}

// The programs the assemblers and the C compiler write, read back from disk as the run flow reads them.
TEST(Classify, ProgramsFromAcmeAndCc65) {
    TempFolder folder;
    // With `cbm`, acme puts the two-byte load address before the code, so `* =` sets what classify
    // reads first: $0801 gives 01 08, $2001 gives 01 20, $c000 gives 00 c0.
    write_file(folder / "c64.a", "!to \"c64.prg\", cbm\n* = $0801\n lda #1\n rts\n");
    write_file(folder / "m65.a", "!cpu m65\n!to \"m65.prg\", cbm\n* = $2001\n lda #1\n rts\n");
    write_file(folder / "high.a", "!to \"high.prg\", cbm\n* = $c000\n rts\n");
    write_file(folder / "hello.c", "int main(void) { return 0; }\n");
    for (const char* source : {"c64.a", "m65.a", "high.a"})
        ASSERT_EQ(disk::cbm::testing::run_tool({"acme", source}, folder.path()).exit_code, 0) << source;
    ASSERT_EQ(
        disk::cbm::testing::run_tool({"cl65", "-t", "c64", "-o", "hello.prg", "hello.c"}, folder.path()).exit_code, 0);

    // Classifies by the bare name and at most 8192 bytes. A failed read is recorded and classify
    // still gets an empty head, because a lambda that returns a value cannot use ASSERT.
    const auto kind_of = [&](const char* name) {
        auto head = read_head_len(folder / name, 8192);
        EXPECT_TRUE(head.has_value()) << name;
        return classify(name, head.value_or(std::vector<std::uint8_t>{}));
    };
    EXPECT_EQ(kind_of("c64.prg"), (FileKind{V::C64Program, 0}));
    EXPECT_EQ(kind_of("hello.prg"), (FileKind{V::C64Program, 0}));
    EXPECT_EQ(kind_of("m65.prg"), (FileKind{V::Mega65Program, 0}));
    EXPECT_EQ(kind_of("high.prg"), (FileKind{V::OtherProgram, 0xC000}));

    // file(1) names the cc65 program a C64 program too.
    auto described = disk::cbm::testing::run_tool({"file", "-b", "hello.prg"}, folder.path());
    EXPECT_NE(described.output.find("Commodore C64 program"), std::string::npos) << described.output;
}

// Files as the tools make them, read from disk as the run flow reads them: what classify calls each file is
// what file(1) calls it.
TEST(Classify, AgreesWithFileOnWhatTheToolsMake) {
    TempFolder folder;
    write_file(folder / "basic.a", "!to \"basic.prg\", cbm\n* = $0801\n"
                                   "!byte $0b,$08,$0a,$00,$9e,$32,$30,$36,$31,$00,$00,$00\n lda #1\n rts\n");
    ASSERT_EQ(disk::cbm::testing::run_tool({"acme", "basic.a"}, folder.path()).exit_code, 0);
    write_file(folder / "hello.c", "int main(void) { return 0; }\n");
    ASSERT_EQ(
        disk::cbm::testing::run_tool({"cl65", "-t", "c64", "-o", "hello.prg", "hello.c"}, folder.path()).exit_code, 0);
    ASSERT_EQ(disk::cbm::testing::run_tool({"cc1541", "-n", "GAME", "-i", "01", "game.d64"}, folder.path()).exit_code,
              0);
    // Writes `head` padded with zeros to `size`. Taking the larger of the two lengths keeps a
    // longer head whole, so a size of 0 writes it exactly as given, as for "tool" with its 40
    // bytes.
    auto raw = [&](const char* name, std::vector<std::uint8_t> head, std::size_t size) {
        head.resize(std::max(size, head.size()));
        disk::cbm::testing::write_bytes(folder / name, head);
    };
    // A 16 KiB game cartridge's header, a PSID v2 header, a hunk executable ending in RTS and a blank OFS floppy.
    auto cartridge = text_bytes("C64 CARTRIDGE   ");
    // Appended in binary after the 16 characters of text, since text_bytes would stop a literal at
    // its first zero; the 24 bytes are then padded to 128.
    cartridge.insert(cartridge.end(), {0x00, 0x00, 0x00, 0x40, 0x01, 0x00, 0x00, 0x00});
    raw("game.crt", cartridge, 128);
    auto tune = text_bytes("PSID");
    tune.insert(tune.end(), {0x00, 0x02, 0x00, 0x7c, 0x10, 0x00, 0x10, 0x03, 0x10, 0x06, 0x00, 0x01, 0x00, 0x01});
    raw("tune.sid", tune, 160);
    raw("tool", bytes({0x00, 0x00, 0x03, 0xf3, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
                       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x03, 0xe9,
                       0x00, 0x00, 0x00, 0x01, 0x4e, 0x75, 0x00, 0x00, 0x00, 0x00, 0x03, 0xf2}),
        0);
    // The explicit length of 4 keeps the zero that belongs to the marker; 901120 is 80 cylinders
    // of 2 sides, 11 sectors and 512 bytes, the size of a double-density Amiga floppy.
    raw("blank.adf", text_bytes(std::string("DOS\0", 4)), 901120);

    struct Case {
        const char* name;
        std::string file_says;
        FileKind kind;
    };
    const std::vector<Case> cases{
        {"basic.prg", "Commodore C64 program", FileKind{V::C64Program, 0}},
        {"hello.prg", "Commodore C64 program", FileKind{V::C64Program, 0}},
        {"game.crt", "Commodore 64 cartridge", FileKind{V::C64Cartridge, 0}},
        {"tune.sid", "PlaySID", FileKind{V::SidTune, 0}},
        {"tool", "AmigaOS loadseg()ble executable", FileKind{V::AmigaExecutable, 0}},
        {"game.d64", "D64 Image", FileKind{V::C64Image, 0}},
        {"blank.adf", "Amiga DOS disk", FileKind{V::AdfImage, 0}},
    };
    for (const auto& c : cases) {
        // Running in the folder with bare names and `-b` leaves no path in the output, so a prefix
        // comparison works; LC_ALL=C keeps the user's locale from changing the text.
        const auto described =
            ::test_support::run_program({"file", "-b", c.name}, {.cwd = folder.path(), .env = {"LC_ALL=C"}});
        ASSERT_TRUE(described.success()) << c.name << described.start_error;
        EXPECT_TRUE(described.out.starts_with(c.file_says)) << c.name << ": " << described.out;
        const auto head = read_head_len(folder / c.name, 8192);
        ASSERT_TRUE(head.has_value()) << c.name;
        EXPECT_EQ(classify(c.name, *head), c.kind) << c.name;
    }
}

TEST(ReadHead, ShortFilesFifosAndFolders) {
    TempFolder folder;
    write_file(folder / "two", "ab");
    // The length is an upper limit, not a demand: a file of 2 bytes gives 2, an empty one gives an
    // empty head, and neither is an error.
    auto head = read_head_len(folder / "two", 4);
    ASSERT_TRUE(head.has_value());
    EXPECT_EQ(*head, text_bytes("ab"));
    write_file(folder / "empty", "");
    EXPECT_EQ(read_head_len(folder / "empty", 4).value(), std::vector<std::uint8_t>{});
    write_file(folder / "long", "0123456789");
    EXPECT_EQ(read_head_len(folder / "long", 4).value(), text_bytes("0123"));

    // A FIFO without a writer would block a plain open or read for ever.
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(read_head_len(folder / "fifo", 4).has_value());
    EXPECT_FALSE(read_head_len(folder.path(), 4).has_value());
    EXPECT_EQ(read_head_len(folder / "missing", 4).error(), std::errc::no_such_file_or_directory);
}

TEST(OnPath, ExecutableRegularFilesInAbsoluteFoldersOnly) {
    TempFolder folder;
    stand_in_program(folder / "bin" / "x64sc");
    write_file(folder / "plain" / "x64sc", "not executable");
    // A folder usually has execute permission too, so the permission alone would take it for a
    // program; the kind of the entry has to be checked.
    std::filesystem::create_directories(folder / "dirs" / "x64sc");
    stand_in_program(folder / "real" / "target");
    std::filesystem::create_directories(folder / "links");
    // The link has the wanted name and its target another one: the name is matched on the link,
    // the kind and permission on what it points to.
    std::filesystem::create_symlink(folder / "real" / "target", folder / "links" / "x64sc");
    const std::string bin = (folder / "bin").string();

    EXPECT_TRUE(on_path("x64sc", bin));
    EXPECT_TRUE(on_path("x64sc", (folder / "plain").string() + ":" + bin + "/"));
    EXPECT_FALSE(on_path("x64sc", (folder / "plain").string()));
    EXPECT_FALSE(on_path("x64sc", (folder / "dirs").string()));
    EXPECT_TRUE(on_path("x64sc", (folder / "links").string()));
    EXPECT_FALSE(on_path("x64sc", std::nullopt));
    EXPECT_FALSE(on_path("x64sc", ""));
    // An empty name joined to the folder gives the folder itself, which exists, so existence alone
    // must not count.
    EXPECT_FALSE(on_path("", bin));

    // Relative and empty entries mean the current folder: never searched.
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(folder / "bin");
    // Run from the folder that holds x64sc, where an empty entry or `.` would find it. EXPECT lets
    // the test go on after a failure, so the process-wide current folder is put back in either
    // case.
    EXPECT_FALSE(on_path("x64sc", std::string(":.:bin")));
    std::filesystem::current_path(before);
}

TEST(Readiness, BareNamesNeedPathAndPathsAreTakenAsGiven) {
    NoEmulatorEnvironment clean;
    TempFolder folder;
    stand_in_program(folder / "bin" / "x64sc");
    const std::string search = (folder / "bin").string();

    const auto empty = context_over(run::setup::Setup());
    EXPECT_EQ(readiness(empty, Emulator::Vice, search), Readiness("x64sc"));
    EXPECT_EQ(readiness(empty, Emulator::Vice, std::nullopt).error(),
              "VICE is not set up: no program location is set, and `x64sc` is not on this application's PATH. "
              "Set it in Settings \u25B8 Machine.");
    EXPECT_EQ(readiness(empty, Emulator::Xemu, search).error(),
              "Xemu is not set up: no program location is set, and `xmega65` is not on this application's PATH. "
              "Set it in Settings \u25B8 Machine.");

    // A set path is the planner's to check; a missing file there is its error, word for word.
    const auto set = context_over(setup_with({{"vice-x64sc", "program", (folder / "bin" / "x64sc").string()},
                                              {"xemu-xmega65", "program", "/opt/nowhere/xmega65"}}));
    // There is no search text here, so the set location alone makes VICE ready.
    EXPECT_EQ(readiness(set, Emulator::Vice, std::nullopt), Readiness((folder / "bin" / "x64sc").string()));
    const auto missing = readiness(set, Emulator::Xemu, search);
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().find("/opt/nowhere/xmega65"), std::string::npos);

    // fs-uae and amiberry need their configuration before they have a program at all.
    stand_in_program(folder / "bin" / "fs-uae");
    EXPECT_FALSE(readiness(empty, Emulator::FsUae, search).has_value());
}

// The result is the reverse of readiness: nullopt means ready and a text says why not. VICE and
// Xemu get a text too, as neither runs Amiga floppies.
TEST(FloppyReadiness, AskTheFloppyPlannersProgram) {
    NoEmulatorEnvironment clean;
    TempFolder folder;
    stand_in_program(folder / "bin" / "fs-uae");
    const std::string search = (folder / "bin").string();
    const auto empty = context_over(run::setup::Setup());

    EXPECT_EQ(floppy_readiness(empty, Emulator::Vice, search), "VICE is not an Amiga floppy emulator");
    // FS-UAE has no configuration set, which readiness refuses for the same set-up; for a floppy
    // the program on the search path is enough.
    EXPECT_EQ(floppy_readiness(empty, Emulator::FsUae, search), std::nullopt);
    EXPECT_EQ(floppy_readiness(empty, Emulator::Amiberry, search),
              "Amiberry is not set up: no program location is set, and `amiberry` is not on this application's "
              "PATH. Set it in Settings \u25B8 Machine.");
    EXPECT_TRUE(floppy_readiness(empty, Emulator::Xemu, search).has_value());
}

TEST(FloppyConfigs, DocumentsFolderThenTheConfiguredOnesFolderSortedWithoutCase) {
    TempFolder home;
    // With this variable set, the documents folder could be looked up in the developer's own
    // configuration instead of under `home`.
    EnvironmentVariable no_xdg("XDG_CONFIG_HOME", nullptr);
    const auto own = home.path() / "Documents" / "Amiberry" / "Configurations";
    write_file(own / "b.UAE", "");
    write_file(own / "c.uae", "");
    write_file(own / "A.uae", "");
    // This one and the folder below must not be listed for Amiberry: the first has another
    // emulator's extension, the second is not a file.
    write_file(own / "a.fs-uae", "");
    std::filesystem::create_directories(own / "folder.uae");
    write_file(home / "elsewhere" / "z.uae", "");
    write_file(home / "elsewhere" / "0.uae", "");

    auto found = floppy_configs(run::setup::Setup(), home.path(), Emulator::Amiberry);
    EXPECT_EQ(found.folders, std::vector<std::filesystem::path>{own});
    EXPECT_EQ(found.configs, (std::vector<std::filesystem::path>{own / "A.uae", own / "b.UAE", own / "c.uae"}));

    auto with_config = setup_with({{"amiberry", "config", (home / "elsewhere" / "z.uae").string()}});
    found = floppy_configs(with_config, home.path(), Emulator::Amiberry);
    EXPECT_EQ(found.folders, (std::vector<std::filesystem::path>{own, home / "elsewhere"}));
    // 0.uae comes first although its folder is second, so the configurations are not grouped by
    // folder. The total of 5 is the 3 from the Documents folder and 2 from here.
    EXPECT_EQ(found.configs.front(), home / "elsewhere" / "0.uae");
    EXPECT_EQ(found.configs.size(), 5u);

    // The configured file in the Documents folder itself: that folder is searched once.
    auto inside = setup_with({{"amiberry", "config", (own / "." / "c.uae").string()}});
    // The configured path contains `/./`, so its folder differs as text from the first one.
    // Comparing text alone would search it twice and give 6 files, not 3.
    found = floppy_configs(inside, home.path(), Emulator::Amiberry);
    EXPECT_EQ(found.folders.size(), 1u);
    EXPECT_EQ(found.configs.size(), 3u);

    // The folder is reported although it was never created, and a folder that does not exist gives
    // no configurations rather than an error.
    found = floppy_configs(run::setup::Setup(), home.path(), Emulator::FsUae);
    EXPECT_EQ(found.folders,
              std::vector<std::filesystem::path>{home.path() / "Documents" / "FS-UAE" / "Configurations"});
    EXPECT_TRUE(found.configs.empty());
    EXPECT_TRUE(floppy_configs(run::setup::Setup(), std::nullopt, Emulator::Amiberry).folders.empty());
}

TEST(FloppyConfigs, XdgDocumentsFolderWins) {
    TempFolder home;
    EnvironmentVariable no_xdg("XDG_CONFIG_HOME", nullptr);
    write_file(home / ".config" / "user-dirs.dirs", "# written by xdg-user-dirs-update\n"
                                                    "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                    "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    EXPECT_EQ(own_config_folder(home.path()), home.path() / "Dokumente");
    // A value that is just the home folder counts as no documents folder, so the default name is
    // used again.
    write_file(home / ".config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n");
    EXPECT_EQ(own_config_folder(home.path()), home.path() / "Documents");
}

// A remembered id wins over the set-up, but only when spelled exactly: "FS-UAE" is treated as
// nothing remembered. The set-up then decides: FS-UAE if it alone is configured, Amiberry if both
// or neither are.
TEST(AmigaChoice, RememberedExactlyElseTheSetUp) {
    const auto fs_uae_only = setup_with({{"fs-uae", "config", "/c/a.fs-uae"}});
    const auto both = setup_with({{"fs-uae", "config", "/c/a.fs-uae"}, {"amiberry", "config", "/c/a.uae"}});
    EXPECT_EQ(amiga_emulator_in(std::string("fs-uae"), run::setup::Setup()), Emulator::FsUae);
    EXPECT_EQ(amiga_emulator_in(std::string("amiberry"), fs_uae_only), Emulator::Amiberry);
    EXPECT_EQ(amiga_emulator_in(std::string("FS-UAE"), run::setup::Setup()), Emulator::Amiberry);
    EXPECT_EQ(amiga_emulator_in(std::string("FS-UAE"), fs_uae_only), Emulator::FsUae);
    EXPECT_EQ(amiga_emulator_in(std::nullopt, both), Emulator::Amiberry);

    TempFolder folder;
    write_file(folder / "setup.json", "{ broken");
    // A set-up that cannot be read counts like an empty one, so the choice falls back to Amiberry
    // and reports no error.
    EXPECT_EQ(amiga_emulator(std::nullopt, run::setup::SetupFile(folder / "setup.json")), Emulator::Amiberry);
}

TEST(Emulators, TablesInDisplayOrder) {
    std::vector<std::string> ids;
    for (const Emulator e : all_emulators)
        ids.emplace_back(id(e));
    // The ids are also the tool names used in the set-up, so a renamed id would no longer find
    // settings saved before.
    EXPECT_EQ(ids, (std::vector<std::string>{"vice-x64sc", "xemu-xmega65", "amiberry", "fs-uae"}));
    EXPECT_EQ(from_id("fs-uae"), Emulator::FsUae);
    EXPECT_EQ(from_id("winuae"), std::nullopt);
    EXPECT_EQ(fields(Emulator::Vice).size(), 1u);
    EXPECT_EQ(fields(Emulator::FsUae)[1].label, "Config (.fs-uae)");
    EXPECT_TRUE(fields(Emulator::Amiberry)[2].folder);
    EXPECT_EQ(config_extension(Emulator::Xemu), "uae");
    EXPECT_EQ(picked_path("program", "/usr/bin/fs-uae"), std::filesystem::path("/usr/bin/fs-uae"));
}

} // namespace
} // namespace file_manager::emulators

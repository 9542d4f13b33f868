/*
 * Builds disk images with distribution::create and reads them back with cc1541 and cbmconvert, so
 * names, types, order and contents are judged by programs other than the code under test. Both
 * tools must be installed. A second table spoils one thing at a time in a working setup and
 * expects the exact refusal sentence and no image file. The remaining tests cover how the image
 * and the program are named and how a link given as a file asset is treated.
 */
#include "support.hpp"

#include <studio/build/distribution.hpp>

#include <core/process.hpp>

#include <gtest/gtest.h>
#include <regex>

namespace studio::build {
namespace {

using testing::read_file;
using testing::TempFolder;

// A directory entry as cc1541 prints it. The defaulted comparison lets a test compare a whole
// listing at once, order included.
struct Listed {
    std::string name;
    std::string type;
    bool operator==(const Listed&) const = default;
};

// Runs a tool in the given folder and returns what it printed. A failure is recorded with EXPECT,
// which does not stop the test, so callers carry on with partial or empty output. The list must
// hold at least the program name.
std::string run_tool(const std::vector<std::string>& argv, const std::filesystem::path& folder) {
    core::process::Command command{.program = argv[0], .args = {argv.begin() + 1, argv.end()}};
    command.cwd = folder;
    command.env["LC_ALL"] = "C";
    command.timeout = std::chrono::seconds(30);
    auto ran = core::process::run(command);
    EXPECT_TRUE(ran && ran->success()) << argv[0] << ": " << (ran ? ran->out + ran->err : ran.error().message);
    return ran ? ran->out : std::string();
}

// The disk name and files as cc1541 lists the image.
std::pair<std::string, std::vector<Listed>> cc1541_listing(const std::filesystem::path& image) {
    // The colour sequences are removed first, because the patterns below are anchored at the
    // line's start and end and would miss a coloured line.
    const auto text = std::regex_replace(run_tool({"cc1541", image.filename().string()}, image.parent_path()),
                                         std::regex("\x1b\\[[0-9;]*m"), "");
    std::pair<std::string, std::vector<Listed>> listing;
    // The lazy group followed by optional blanks drops the padding of the disk name: 0 "my game
    // " gives my game.
    const std::regex header(R"re(^0 "(.*?) *" )re");
    // A block count, a quoted name and a lower-case type that ends the line; a line without a
    // quoted name, such as a count of free blocks, does not match.
    const std::regex file(R"re(^\d+\s+"(.*)"\s+([a-z]+)\s*$)re");
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, header))
            listing.first = match[1];
        else if (std::regex_search(line, match, file))
            listing.second.push_back({match[1], match[2]});
    }
    return listing;
}

// cbmconvert names extracted files by the disk name and type; find one without regard to case.
std::string extracted(const std::filesystem::path& folder, const std::string& name) {
    auto lower = [](std::string text) {
        // The cast to unsigned char matters: tolower is undefined for a negative char, which a
        // byte above 7F can be.
        for (auto& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        if (lower(item.path().filename().string()) == lower(name))
            return read_file(item.path());
    }
    // A missing file fails the test here by name; the empty result then lets the caller's
    // comparison run on.
    ADD_FAILURE() << "cbmconvert did not extract " << name;
    return {};
}

// Makes a target with three kinds of asset: a file with a name of its own for the disk, the
// contents of a folder, and a file that keeps its name. Their order here is the order expected in
// the image, after the program.
project::Target distributed(std::string machine, std::string name) {
    auto target = testing::acme_target();
    target.machine = std::move(machine);
    target.name = std::move(name);
    target.assets = {{"data/intro.txt", project::AssetKind::File, "INTRO"},
                     {"levels", project::AssetKind::FolderContents, std::nullopt},
                     {"data/LOADER.PRG", project::AssetKind::File, std::nullopt}};
    return target;
}

class DistributionImages : public ::testing::TestWithParam<std::string> {};

TEST_P(DistributionImages, ListAndExtractWithIndependentTools) {
    TempFolder folder;
    const auto machine = GetParam();
    // The explicit length counts two load address bytes and seven letters. It is vital for
    // LOADER.PRG below, whose first byte is zero and would otherwise end the string at once.
    folder.write("build/main.prg", std::string("\x01\x08program", 9));
    folder.write("data/intro.txt", "hello");
    folder.write("data/LOADER.PRG", std::string("\x00\xc0loader", 8));
    // The three files are written out of order and in mixed case. The image must hold them in
    // plain byte order, Z.txt, a.dat, b.Prg, since capital letters sort before small ones.
    folder.write("levels/b.Prg", "level b");
    folder.write("levels/a.dat", "level a");
    folder.write("levels/Z.txt", "capital first");
    const auto built = distribution::create(folder.path(), distributed(machine, "My Game!"),
                                            {folder / "build/main.prg", machine == "c64" ? "c64-prg" : "mega65-prg"});
    ASSERT_TRUE(built) << built.error();
    // The blank and the exclamation mark each become a dash in the file name, while the disk name
    // inside the image keeps them apart from the host's rules.
    const auto image = folder / (machine == "c64" ? "build/My-Game-.d64" : "build/My-Game-.d81");
    EXPECT_EQ(built->path, image);
    // One program, the intro, three files from levels and the loader.
    EXPECT_EQ(built->files, 6u);

    const auto [disk_name, files] = cc1541_listing(image);
    // cc1541 shows the upper-case letters written here (unshifted PETSCII) in lower case.
    EXPECT_EQ(disk_name, "my game");
    // The program loses its extension, while assets without a given name keep theirs. A .prg
    // ending in either case makes a prg entry; the others here become seq.
    EXPECT_EQ(files, (std::vector<Listed>{{"main", "prg"},
                                          {"intro", "seq"},
                                          {"z.txt", "seq"},
                                          {"a.dat", "seq"},
                                          {"b.prg", "prg"},
                                          {"loader.prg", "prg"}}));
    const auto out = folder / "out";
    std::filesystem::create_directories(out);
    // cbmconvert writes into its working folder, so it runs in an empty one where only its own
    // files can be found.
    run_tool({"cbmconvert", "-N", "-d", image.string()}, out);
    EXPECT_EQ(extracted(out, "main.prg"), read_file(folder / "build/main.prg"));
    EXPECT_EQ(extracted(out, "intro.seq"), "hello");
    // The name on the disk is already b.prg, and the tool adds the type, hence the doubled ending.
    EXPECT_EQ(extracted(out, "b.prg.prg"), "level b");
    EXPECT_EQ(extracted(out, "loader.prg.prg"), read_file(folder / "data/LOADER.PRG"));
}

// The test treats any value but c64 as the mega65 case, so a third machine needs its own image
// ending and artifact kind there.
INSTANTIATE_TEST_SUITE_P(Machines, DistributionImages, ::testing::Values("c64", "mega65"));

TEST(Distribution, NamesTheProgramAndTheImage) {
    EXPECT_EQ(distribution::host_file_stem("My Game!"), "My-Game-");
    // Letters, digits and underscores stay. The accented letter takes two bytes in UTF-8 but gives
    // a single dash, so characters are replaced, not bytes.
    EXPECT_EQ(distribution::host_file_stem("a_b9é"), "a_b9-");
    TempFolder folder;
    folder.write("build/game.prg", std::string("\x01\x08", 2));
    auto target = testing::acme_target();
    // Without a target name the image falls back to distribution as its file name.
    target.name = "";
    // Explicit settings win over derived ones: the image is a D81 although the artifact is a
    // c64-prg, and the program is listed as start me instead of game.
    target.distribution = project::Distribution{project::DistributionFormat::D81, "DISK", "AB", "Start Me"};
    const auto built = distribution::create(folder.path(), target, {folder / "build/game.prg", "c64-prg"});
    ASSERT_TRUE(built) << built.error();
    EXPECT_EQ(built->path, folder / "build/distribution.d81");
    EXPECT_EQ(cc1541_listing(built->path).second, (std::vector<Listed>{{"start me", "prg"}}));
}

// One way to make create refuse. arrange runs after the working setup is in place and may change
// the folder, the target or the artifact.
struct Refusal {
    std::string_view name;
    std::function<void(const TempFolder&, project::Target&, Artifact&)> arrange;
    std::string expected; // ROOT stands for the project folder
};

class DistributionRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(DistributionRefusals, LeaveNoImage) {
    TempFolder folder;
    folder.write("build/main.prg", "\x01\x08");
    auto target = testing::acme_target();
    // The name fixes where an image would appear, build/Game.d64, which the last check relies on.
    target.name = "Game";
    Artifact artifact{folder / "build/main.prg", "c64-prg"};
    GetParam().arrange(folder, target, artifact);
    const auto built = distribution::create(folder.path(), target, artifact);
    ASSERT_FALSE(built);
    auto expected = GetParam().expected;
    // Only the first ROOT is replaced, so a sentence can name the project folder once.
    if (const auto at = expected.find("ROOT"); at != std::string::npos)
        expected.replace(at, 4, folder.path().string());
    EXPECT_EQ(built.error(), expected);
    EXPECT_FALSE(std::filesystem::exists(folder / "build/Game.d64"));
}

// The name of a row also becomes the name of its test, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, DistributionRefusals,
    ::testing::Values(Refusal{"AmigaArtifact", [](auto&, auto&, auto& a) { a.kind = "amiga-exe"; },
                              "ROOT/build/main.prg cannot be placed in a D64/D81 distribution"},
                      Refusal{"AmigaTarget", [](auto&, auto& t, auto&) { t.machine = "amiga"; },
                              "this target has no supported distribution image format"},
                      Refusal{"NestedFolder",
                              [](auto& f, auto& t, auto&) {
                                  // The inner folder is empty, and still it is refused instead of
                                  // being skipped.
                                  std::filesystem::create_directories(f / "assets/empty");
                                  t.assets = {{"assets", project::AssetKind::FolderContents, std::nullopt}};
                              },
                              "D64/D81 images cannot contain the nested folder assets/empty"},
                      Refusal{"LinkInFolder",
                              [](auto& f, auto& t, auto&) {
                                  f.write("assets/real", "x");
                                  // The link leads to a regular file, yet it is refused because it
                                  // was found by listing a folder. A link named directly as a file
                                  // asset is accepted, as the last test shows.
                                  std::filesystem::create_symlink(f / "assets/real", f / "assets/link");
                                  t.assets = {{"assets", project::AssetKind::FolderContents, std::nullopt}};
                              },
                              "distribution path is not a regular file: assets/link"},
                      Refusal{"MissingFolder",
                              [](auto&, auto& t, auto&) {
                                  t.assets = {{"gone", project::AssetKind::FolderContents, std::nullopt}};
                              },
                              "asset folder does not exist: gone"},
                      Refusal{"FolderAsFile",
                              [](auto& f, auto& t, auto&) {
                                  std::filesystem::create_directories(f / "dir");
                                  t.assets = {{"dir", project::AssetKind::File, std::nullopt}};
                              },
                              "asset is not a file: dir"},
                      Refusal{"DiskNameTooLong",
                              [](auto&, auto& t, auto&) {
                                  // The name has 9 letters, a blank and 7 letters: 17 bytes, one
                                  // over the limit.
                                  t.distribution = project::Distribution{project::DistributionFormat::D64,
                                                                         "SEVENTEEN LETTERS", "ZK", std::nullopt};
                              },
                              "invalid disk name: at most 16 PETSCII bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Distribution, AFileAssetThatIsALinkToAFileIsAccepted) {
    TempFolder folder;
    folder.write("real.bin", "x");
    std::filesystem::create_symlink(folder / "real.bin", folder / "link.bin");
    const auto resolved =
        distribution::expand_assets(folder.path(), {{"link.bin", project::AssetKind::File, std::nullopt}});
    ASSERT_TRUE(resolved) << resolved.error();
    // The resolved path is still the link, not real.bin, and the asset is named after the link as
    // well.
    EXPECT_EQ(*resolved, (std::vector<distribution::ResolvedAsset>{{folder / "link.bin", "link.bin"}}));
}

} // namespace
} // namespace studio::build

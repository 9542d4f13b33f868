/*
 * Runs install() and download() against real archives that are packed during the test and served
 * from 127.0.0.1. Each case writes sources under work, and pack() archives them into served and
 * returns a pin whose digest and size match the file. The case then bends that pin or the server
 * and checks what lands under root, what the refusal says and that no staging folder is left.
 * Progress reports from all installs of one case collect in the same vector. The tests need
 * python3, zip, tar, make and a C compiler on the machine.
 */
#include "manifest/http_server.hpp"
#include "project/temp_folder.hpp"

#include <studio/manifest/install.hpp>

#include <core/process.hpp>

#include <test_support/refused_port.hpp>
#include <core/read_file.hpp>

#include <gtest/gtest.h>

#include <algorithm>

namespace studio::manifest::testing {
namespace {

// The first element of args is the program, so args must not be empty.
void run_tool(std::vector<std::string> args, const std::filesystem::path& cwd) {
    core::process::Command c{.program = args.front(), .args = {args.begin() + 1, args.end()}, .cwd = cwd};
    c.env["LC_ALL"] = "C";
    c.timeout = std::chrono::seconds(60);
    auto r = core::process::run(c);
    // ASSERT_TRUE can only be used in a function returning void. On failure it ends this helper,
    // not the test that called it, and the error text shows the tool's own output.
    ASSERT_TRUE(r && r->success()) << args.front() << ": " << (r ? r->out + r->err : r.error().message);
}

// Archives made in the test, served from 127.0.0.1; pins point at them.
struct InstallFixture : ::testing::Test {
    project::testing::TempFolder served;
    project::testing::TempFolder work;
    project::testing::TempFolder root;
    LoopbackServer server{served.path()};
    std::vector<Progress> reports;
    // Captures this, so the callback must not outlive the fixture. Reports pile up over several
    // installs unless the case clears them.
    ProgressFn progress = [this](Progress p) { reports.push_back(p); };

    // Packs work/<folder> into served/<name> and answers a pin for it.
    Pin pack(const std::string& folder, const std::string& name, Archive kind, const std::string& member) {
        // Packing "." from inside the folder makes the archive's paths relative to it:
        // work/tar/bin/tool becomes bin/tool, which is the form member takes.
        auto out = (served / name).string();
        if (kind == Archive::Zip)
            run_tool({"zip", "-qr", out, "."}, work / folder);
        else
            run_tool({"tar", "-czf", out, "."}, work / folder);
        Pin pin;
        pin.adapter_id = "kickassembler";
        pin.field_key = "jar";
        pin.label = "KickAssembler";
        pin.version = "5.25";
        pin.url = server.url(name);
        // Digest and size are read from the finished archive, so an unchanged pin matches what the
        // server sends. Cases that want a refusal alter these fields afterwards.
        pin.sha256 = *digest(served / name);
        pin.bytes = std::filesystem::file_size(served / name);
        pin.folder_key = "kickassembler";
        pin.member = member;
        pin.archive = kind;
        pin.versioned_url = true;
        return pin;
    }

    // Looks only at the direct children of root, which is where a .staging- folder would stand
    // beside the installed tools.
    bool staging_left() const {
        for (const auto& e : std::filesystem::directory_iterator(root.path()))
            if (e.path().filename().string().starts_with(".staging-"))
                return true;
        return false;
    }
};

TEST_F(InstallFixture, PrebuiltZipAndTarDownloadVerifyUnpackAndMoveIntoPlace) {
    work.write("zip/KickAss.jar", "jar bytes");
    Pin zip = pack("zip", "KickAssembler.zip", Archive::Zip, "KickAss.jar");
    auto installed = install(zip, root.path(), progress);
    ASSERT_TRUE(installed) << installed.error().sentence(zip);
    // The install folder is named from folder_key and version, "kickassembler" and "5.25", and the
    // returned path is the pin's member inside it.
    EXPECT_EQ(*installed, root / "kickassembler-5.25/KickAss.jar");
    EXPECT_EQ(*core::read_regular_file(*installed, 100), "jar bytes");
    EXPECT_TRUE(std::filesystem::status(*installed).permissions() != std::filesystem::perms::none);
    EXPECT_FALSE(staging_left());
    ASSERT_FALSE(reports.empty());
    // The first report comes before any byte has arrived, and the last carries the full pinned
    // size with the phase that follows the download.
    EXPECT_EQ(reports.front(), (Progress{0, Phase::Downloading}));
    EXPECT_EQ(reports.back(), (Progress{zip.bytes, Phase::Unpacking}));

    // Installed already: returned at once, nothing fetched.
    reports.clear();
    EXPECT_EQ(*install(zip, root.path(), progress), *installed);
    EXPECT_TRUE(reports.empty());

    work.write("tar/bin/tool", "#!/bin/sh\necho hi\n");
    Pin tar = pack("tar", "tool.tar.gz", Archive::TarGz, "bin/tool");
    // A different folder_key gives this tool a folder of its own, so it is not mixed with the jar
    // installed above even though both pins say 5.25.
    tar.adapter_id = "vasm";
    tar.folder_key = "amiga-vasm";
    auto tool = install(tar, root.path(), progress);
    ASSERT_TRUE(tool) << tool.error().sentence(tar);
    EXPECT_TRUE((std::filesystem::status(*tool).permissions() & std::filesystem::perms::owner_exec) !=
                std::filesystem::perms::none);
}

TEST_F(InstallFixture, WrongBytesLeaveTheEarlierToolIntact) {
    work.write("zip/KickAss.jar", "new jar");
    Pin pin = pack("zip", "KickAssembler.zip", Archive::Zip, "KickAss.jar");
    // Another pin of the same folder installed before: its files must survive a failed install.
    root.write("kickassembler-5.25/other.txt", "keep me");
    // Sixty-four zeros have the length of a real digest, so the pin is well formed and only the
    // comparison fails. The message shows the first twelve characters of each digest, hence
    // 000000000000.
    std::string wrong(64, '0');
    pin.sha256 = wrong;
    auto refused = install(pin, root.path(), progress);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().sentence(pin), "KickAssembler 5.25 did not match the bytes we pinned (" +
                                                 short_digest(*digest(served / "KickAssembler.zip")) +
                                                 " instead of 000000000000), so nothing was installed.");
    refusal::Mismatch changed = std::get<refusal::Mismatch>(refused.error().kind);
    // The wording depends on versioned_url: with it cleared, the same mismatch is told as the
    // vendor's host now serving something else. rfind with position 0 tests that the sentence
    // starts with the text, since the end of it is not fixed here.
    changed.versioned_url = false;
    EXPECT_EQ(Refusal{changed}.sentence(pin).rfind(
                  vendor_host(pin.url) + " now serves something other than the 5.25 we tested", 0),
              0u)
        << Refusal{changed}.sentence(pin);
    EXPECT_FALSE(std::filesystem::exists(root / "kickassembler-5.25/KickAss.jar"));
    EXPECT_EQ(*core::read_regular_file(root / "kickassembler-5.25/other.txt", 100), "keep me");
    EXPECT_FALSE(staging_left());

    // Truncated or oversized downloads are refused too.
    pin = pack("zip", "KickAssembler.zip", Archive::Zip, "KickAss.jar");
    // The pin now promises ten bytes fewer than the server sends. This must end as a Download
    // refusal, not as a digest mismatch, so the size limit acts during the transfer.
    pin.bytes -= 10;
    auto oversized = install(pin, root.path(), progress);
    ASSERT_FALSE(oversized);
    EXPECT_TRUE(std::holds_alternative<refusal::Download>(oversized.error().kind)) << oversized.error().sentence(pin);

    // Installing a second tool of the same folder merges into it.
    pin = pack("zip", "KickAssembler.zip", Archive::Zip, "KickAss.jar");
    // The folder exists but has no KickAss.jar in it, so the pin does not count as installed and
    // the new file is added beside other.txt.
    ASSERT_TRUE(install(pin, root.path(), progress));
    EXPECT_EQ(*core::read_regular_file(root / "kickassembler-5.25/other.txt", 100), "keep me");
    EXPECT_EQ(*core::read_regular_file(root / "kickassembler-5.25/KickAss.jar", 100), "new jar");
}

TEST_F(InstallFixture, DeadVendorFallsBackToTheMirror) {
    work.write("zip/KickAss.jar", "jar");
    Pin pin = pack("zip", "KickAssembler.zip", Archive::Zip, "KickAss.jar");
    std::filesystem::create_directories(served / "downloads/mirror" / pin.sha256);
    std::filesystem::copy_file(served / "KickAssembler.zip",
                               served / "downloads/mirror" / pin.sha256 / "KickAssembler.zip");
    const test_support::RefusedPort dead_vendor;
    // Only the address changes; digest and size still describe the served archive, so the mirror's
    // copy passes the same checks.
    pin.url = "http://" + dead_vendor.address() + "/files/KickAssembler.zip";
    pin.mirrored = true;
    // server.url("") ends in a slash, which is cut off because the mirror's base address is given
    // without one. The second field is the mirror's listing, one line of digest and file name.
    Mirror mirror{server.url("").substr(0, server.url("").size() - 1), pin.sha256 + " KickAssembler.zip\n"};
    auto installed = install(pin, root.path(), progress, mirror);
    ASSERT_TRUE(installed) << installed.error().sentence(pin);

    // Not mirrored, or the mirror also failing: the vendor's curl error, then both.
    std::filesystem::remove_all(root / "kickassembler-5.25");
    // The mirror still holds the file, but a pin not marked as mirrored must not be sent there, so
    // only the vendor's error is reported. The installed folder was removed first, since install()
    // would otherwise return the tool at once.
    pin.mirrored = false;
    auto vendor_only = install(pin, root.path(), progress, mirror);
    ASSERT_FALSE(vendor_only);
    // 38 is the length of the expected text up to the colon; what follows is curl's own message
    // and is not compared.
    EXPECT_EQ(vendor_only.error().sentence(pin).substr(0, 38), "could not download KickAssembler 5.25:");
    pin.mirrored = true;
    // The server keeps running but no longer has the mirror's file, so this second source fails
    // with an HTTP error, unlike the refused connection of the vendor.
    std::filesystem::remove_all(served / "downloads");
    auto both = install(pin, root.path(), progress, mirror);
    ASSERT_FALSE(both);
    EXPECT_NE(both.error().sentence(pin).find(dead_vendor.address() + " could not be reached ("), std::string::npos)
        << both.error().sentence(pin);
    EXPECT_NE(both.error().sentence(pin).find("and neither could the Tamlore Kestrin mirror at 127.0.0.1:"),
              std::string::npos);
    // This digest is not in the mirror's listing, so no mirror address is offered even when the
    // last argument allows one.
    EXPECT_FALSE(available_mirror(mirror, pin.url, std::string(64, 'f'), true));
}

// A vendor or mirror that hangs up half-way never leaves its partial bytes to be checked, unpacked or reused.
TEST_F(InstallFixture, TransfersThatFailHalfWayLeaveNothingBehind) {
    std::string jar(300 * 1024, 'j');
    // Since 7919 leaves 15 when divided by 26, the letters run a, p, e and so on and repeat every
    // 26 places. The archive is therefore far smaller than the 307200 bytes of the jar, and
    // pin.bytes is the archive's size.
    for (std::size_t i = 0; i < jar.size(); ++i)
        jar[i] = static_cast<char>('a' + (i * 7919) % 26);
    work.write("zip/KickAss.jar", jar);
    Pin pin = pack("zip", "KickAssembler.zip", Archive::Zip, "KickAss.jar");
    // The server announces the full length and closes after half of it, so the transfer itself
    // fails before any digest is compared. It answers at most four requests, which both installs
    // and the direct download in this test share.
    TruncatingServer vendor(served / "KickAssembler.zip", pin.bytes / 2);
    pin.url = vendor.url("files/KickAssembler.zip");
    pin.mirrored = true;

    // The vendor fails mid-transfer; the mirror's copy is fetched into a fresh file and installs whole.
    std::filesystem::create_directories(served / "downloads/mirror" / pin.sha256);
    std::filesystem::copy_file(served / "KickAssembler.zip",
                               served / "downloads/mirror" / pin.sha256 / "KickAssembler.zip");
    Mirror good{server.url("").substr(0, server.url("").size() - 1), pin.sha256 + " KickAssembler.zip\n"};
    auto installed = install(pin, root.path(), progress, good);
    ASSERT_TRUE(installed) << installed.error().sentence(pin);
    EXPECT_EQ(*core::read_regular_file(*installed, 1 << 20), jar);
    // The mirror's attempt counts its bytes from the start again.
    auto restart =
        std::ranges::adjacent_find(reports, [](const Progress& a, const Progress& b) { return b.bytes < a.bytes; });
    // adjacent_find points at the last report of the vendor's attempt, and the one after it is the
    // mirror's first. Without a drop in the count it returns end(), which must not be advanced, so
    // this check has to stop the test.
    ASSERT_NE(restart, reports.end());
    EXPECT_EQ(std::next(restart)->bytes, 0u);
    // Had the half from the vendor been added to the mirror's full copy, the count would reach
    // about one and a half times pin.bytes.
    for (const Progress& p : reports)
        EXPECT_LE(p.bytes, pin.bytes);

    // The mirror fails half-way too: a download refusal, nothing in place, no staging, no partial file.
    std::filesystem::remove_all(root / "kickassembler-5.25");
    TruncatingServer mirror_server(served / "KickAssembler.zip", pin.bytes / 3);
    Mirror bad{mirror_server.server(), pin.sha256 + " KickAssembler.zip\n"};
    auto refused = install(pin, root.path(), progress, bad);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(std::holds_alternative<refusal::Download>(refused.error().kind)) << refused.error().sentence(pin);
    EXPECT_NE(refused.error().sentence(pin).find("and neither could the Tamlore Kestrin mirror at 127.0.0.1:"),
              std::string::npos);
    // The folder itself must be absent, not just the jar, as this install was the only one that
    // could have made it.
    EXPECT_FALSE(std::filesystem::exists(root / "kickassembler-5.25"));
    EXPECT_FALSE(staging_left());

    // A single download that fails half-way removes what it wrote; whatever stood at the path before (here a
    // link to another file) is removed, never followed or written through.
    auto victim = work.write("victim.txt", "untouched");
    std::filesystem::create_symlink(victim, work / "download");
    auto direct = download(vendor.url("again"), work / "download", 0, 0, progress);
    ASSERT_FALSE(direct);
    // symlink_status looks at the link itself. A plain exists() would follow it to victim.txt and
    // report true for a link that was left behind.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(work / "download")));
    EXPECT_EQ(*core::read_regular_file(victim, 100), "untouched");
}

TEST_F(InstallFixture, SourceRecipesBuildWithTheSystemCompilerAndMake) {
    work.write("acme/acme-src/src/main.c",
               "#include <stdio.h>\nint main(void){puts(\"This is ACME, release 0.97\");return 0;}\n");
    work.write("acme/acme-src/src/extra.c", "int extra(void){return 1;}\n");
    Pin acme = pack("acme", "acme.tar.gz", Archive::TarGz, "acme");
    acme.adapter_id = "acme";
    acme.folder_key = "acme";
    acme.version = "0.97";
    acme.recipe = RecipeKind::Compile;
    // The sources are named relative to acme-src/src inside the unpacked archive, and -lm is
    // passed on to the compiler. The program must end up at the pin's member, acme.
    acme.compile = Compile{"acme-src/src", {"main.c", "extra.c"}, {"-lm"}};
    auto built = install(acme, root.path(), progress);
    ASSERT_TRUE(built) << built.error().sentence(acme);
    auto ran = core::process::run({.program = built->string()});
    EXPECT_EQ(ran->out, "This is ACME, release 0.97\n");
    EXPECT_EQ(reports.back().phase, Phase::Building);

    // nope is not declared, so the compiler stops with an error and the refusal must carry its
    // complaint.
    work.write("bad/acme-src/src/main.c", "int main(void){ return nope; }\n\n");
    Pin bad = pack("bad", "bad.tar.gz", Archive::TarGz, "acme");
    bad.recipe = RecipeKind::Compile;
    bad.adapter_id = "acme";
    bad.folder_key = "acme-bad";
    bad.compile = Compile{"acme-src/src", {"main.c"}, {}};
    auto refused = install(bad, root.path(), progress);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().sentence(bad).find("from source: the compiler refused it — "), std::string::npos)
        << refused.error().sentence(bad);

    // make answers its configuration questions from the line feeds it is fed.
    work.write("vbcc/vbcc/Makefile",
               "all:\n\tmkdir -p bin\n\tread answer && test -z \"$$answer\" && echo $(CC) > bin/vc\n");
    // The rule needs an empty line on its input: read fails at end of input and test -z rejects
    // any other answer, and either one stops the && chain before bin/vc is written. In a Makefile
    // $$ stands for one $ in the shell.
    Pin vbcc = pack("vbcc", "vbcc.tar.gz", Archive::TarGz, "bin/vc");
    // The piece repeats the pin's address, digest and size because both describe the same archive.
    // make runs in its vbcc folder and writes bin/vc there; copies then takes vbcc/bin/vc to
    // bin/vc, the path the pin's member names.
    RecipePiece piece{.label = "the vbcc compiler and its vc driver",
                      .url = vbcc.url,
                      .sha256 = vbcc.sha256,
                      .bytes = vbcc.bytes,
                      .archive = Archive::TarGz,
                      .mirrored = false,
                      .versioned_url = true,
                      .copies = {{"vbcc/bin/vc", "bin/vc"}},
                      .make = MakeRecipe{"vbcc", {"TARGET=m68k"}, {"CC={cc} {sysroot} -w"}, {"bin/vc"}, true}};
    vbcc.recipe = RecipeKind::Make;
    vbcc.adapter_id = "vbcc";
    vbcc.folder_key = "amiga-vbcc";
    vbcc.pieces = {piece};
    auto made = install(vbcc, root.path(), progress);
    ASSERT_TRUE(made) << made.error().sentence(vbcc);
    // The file holds the CC value make was given, so it shows how the placeholders were filled:
    // {cc} becomes the full path of cc and {sysroot} adds nothing here. The unquoted echo joins
    // the words with single spaces, giving for example "/usr/bin/cc -w".
    EXPECT_EQ(*core::read_regular_file(*made, 200), core::process::find_program("cc")->string() + " -w\n");

    // A new folder is needed, because the vc installed above would otherwise be returned without a
    // build.
    vbcc.folder_key = "amiga-vbcc-2";
    // The Makefile writes no bin/vbccm68k, so make succeeds and the check of the listed outputs is
    // what refuses the build.
    vbcc.pieces[0].make->outputs = {"bin/vc", "bin/vbccm68k"};
    auto missing = install(vbcc, root.path(), progress);
    ASSERT_FALSE(missing);
    EXPECT_EQ(std::get<refusal::Build>(missing.error().kind)
                  .text.rfind("the vbcc compiler and its vc driver built without producing bin/vbccm68k — ", 0),
              0u);
}

TEST_F(InstallFixture, DiskImagesAndUnknownAddressesAreRefused) {
    work.write("zip/KickAss.jar", "jar");
    Pin dmg = pack("zip", "VICE.dmg", Archive::Zip, "KickAss.jar");
    // The kind is changed after packing, so download and digest both pass and the refusal comes
    // only when the file is to be opened.
    dmg.archive = Archive::Dmg;
    auto refused = install(dmg, root.path(), progress);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().sentence(dmg),
              "KickAssembler 5.25 downloaded and verified, but it is a disk image, and disk images cannot be opened on "
              "this system");
    // No mirror is passed here, and each built-in pin must fail at the download stage rather than
    // at a later check.
    for (const Pin& builtin : builtin_pins()) {
        auto none = install(builtin, root.path(), progress);
        ASSERT_FALSE(none) << builtin.label;
        EXPECT_TRUE(std::holds_alternative<refusal::Download>(none.error().kind)) << none.error().sentence(builtin);
    }
}

} // namespace
} // namespace studio::manifest::testing

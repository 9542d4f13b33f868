/*
 * Exercises the parts of the set-up wizard that reach outside the process: choosing a sample for
 * the tools at hand, copying samples to disk, proving a build and checking a device address. Most
 * outcomes are variants, so a test first settles which alternative came back and then reads its
 * fields. The pick feeds the proof: the build tests choose a candidate for a C64 with acme and
 * hand it over with a set-up that names the program to run. Folders are temporary, and counting
 * their entries shows whether a failed or finished job left something behind. Some tests start
 * real programs, acme and python3 among them.
 */
#include "project/child_process.hpp"
#include "project/temp_folder.hpp"

#include <studio/samples/samples.hpp>
#include <studio/app/wizard/checks.hpp>

#include <run/credentials/memory_keychain.hpp>

#include <test_support/refused_port.hpp>

#include <gtest/gtest.h>

#include <filesystem>

namespace studio::wizard::testing {
namespace {

using project::testing::read_file;
using project::testing::TempFolder;

// Counts direct entries only, so a whole project folder counts as one. The folder must exist,
// because the iterator throws otherwise.
std::size_t entries_in(const std::filesystem::path& folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

// The machine and the toolchains decide together: acme leads to c64-acme on a C64 but to
// mega65-assembly on a MEGA65. With petcat and acme both present, the C64 gets its BASIC sample,
// although acme alone gives the assembly one.
TEST(SamplePick, EachToolchainFindsItsSampleTarget) {
    struct Case {
        std::string machine;
        std::vector<std::string> toolchains;
        std::string target;
        std::string sample;
    };
    const std::vector<Case> cases = {
        {"c64", {"kickassembler"}, "c64-assembly", "c64-asm-hello"},
        {"c64", {"acme"}, "c64-acme", "c64-acme-hello"},
        {"c64", {"petcat", "acme"}, "c64-basic", "c64-basic-hello"},
        {"mega65", {"acme"}, "mega65-assembly", "mega65-asm-hello"},
        {"mega65", {"petcat"}, "mega65-basic", "mega65-basic-hello"},
        {"amiga", {"vasm"}, "amiga-assembly", "amiga-asm-hello"},
        {"amiga", {"vbcc"}, "amiga-c", "amiga-c-hello"},
    };
    for (const auto& c : cases) {
        auto picked = verify::pick(c.machine, c.toolchains);
        // Stops the test here on an empty pick, since the next lines dereference it.
        ASSERT_TRUE(picked) << c.machine;
        EXPECT_EQ(picked->target.name, c.target);
        EXPECT_EQ(picked->sample->id, c.sample);
    }
    // vasm serves the Amiga in the table above, but that does not make it a C64 tool; an empty
    // list picks nothing either.
    EXPECT_FALSE(verify::pick("c64", {"vasm"}));
    EXPECT_FALSE(verify::pick("c64", {}));
}

TEST(Samples, CopiesKeepOnlyTargetsThatRunHereAndAreReused) {
    TempFolder projects;
    const auto* amiga = samples::sample("amiga-asm-hello");
    ASSERT_NE(amiga, nullptr);
    auto copied = samples::copy_once(*amiga, projects.path(), std::nullopt);
    // This pointer looks into copied, so copied must stay alive and unchanged for as long as
    // first->path is read further down.
    auto* first = std::get_if<samples::copy::Copied>(&copied);
    ASSERT_NE(first, nullptr);
    std::string manifest = read_file(first->path / "tamlore-project.json");
    EXPECT_EQ(manifest.find("amiga-winuae"), std::string::npos);
    EXPECT_NE(manifest.find("apollo-hardware"), std::string::npos);
    // An untouched copy is reused instead of copied again.
    auto again = samples::copy_once(*amiga, projects.path(), std::nullopt);
    ASSERT_TRUE(std::holds_alternative<samples::copy::Already>(again));
    EXPECT_EQ(std::get<samples::copy::Already>(again).path, first->path);

    // The C64 BASIC project file is written byte for byte; a foreign folder of the same name is skipped.
    const auto* basic = samples::sample("c64-basic-hello");
    // This folder takes the plain name with a project of another name, and the empty folder below
    // takes the -2 name. The copy therefore has to land in -3 and leave both alone.
    projects.write("c64-basic-hello/tamlore-project.json",
                   R"({"version":1,"name":"mine","default_target":"t","targets":[]})");
    std::filesystem::create_directories(projects / "c64-basic-hello-2");
    auto third = samples::copy_once(*basic, projects.path(), std::nullopt);
    ASSERT_TRUE(std::holds_alternative<samples::copy::Copied>(third));
    EXPECT_EQ(std::get<samples::copy::Copied>(third).path, projects / "c64-basic-hello-3");
    // Each file of a sample is a pair of path and content, and this sample's first pair is its
    // project file.
    EXPECT_EQ(read_file(projects / "c64-basic-hello-3/tamlore-project.json"), basic->files[0].second);

    // A remembered copy outside the projects folder is not reused.
    TempFolder elsewhere;
    auto fresh = samples::copy_once(*amiga, elsewhere.path(), first->path);
    EXPECT_TRUE(std::holds_alternative<samples::copy::Copied>(fresh));

    // The plain name, -2 and -3 exist already, so adding 4 to 99 makes the plain name plus 98
    // numbered ones: the 99 copies of the message below.
    for (int n = 4; n <= 99; ++n)
        std::filesystem::create_directories(projects / ("c64-basic-hello-" + std::to_string(n)));
    // Calls unpack directly because it needs a free name, whereas copy_once can settle for an
    // untouched copy that is already there.
    auto full = samples::unpack(*basic, projects.path());
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error(), projects.path().string() + " already has 99 copies of c64-basic-hello");
    // A setting of nothing but spaces falls back to the default folder. Only the last part of the
    // path is compared, as the rest depends on the user's home.
    EXPECT_EQ(samples::projects_dir(std::string("  ")).filename(), "Tamlore Corvana");
}

TEST(Samples, AFailedUnpackLeavesNothingThatLooksLikeACopy) {
    TempFolder projects;
    const auto* basic = samples::sample("c64-basic-hello");
    ASSERT_NE(basic, nullptr);
    // Works on its own copy, so the shared sample stays intact for the sound unpack at the end of
    // the test.
    samples::Sample broken = *basic;
    // A file where a later file needs a folder: the unpack fails after the project file is written.
    broken.files.emplace_back("notes", "x");
    broken.files.emplace_back("notes/more", "y");
    auto made = samples::unpack(broken, projects.path());
    ASSERT_FALSE(made);
    EXPECT_EQ(entries_in(projects.path()), 0u) << "nothing half written stays behind";
    // Leftovers of the first attempt could pass for an existing copy here, so the answer must be
    // Failed and not Already.
    auto again = samples::copy_once(broken, projects.path(), std::nullopt);
    EXPECT_TRUE(std::holds_alternative<samples::copy::Failed>(again));
    EXPECT_EQ(entries_in(projects.path()), 0u);

    // Getting the plain name proves that the failures did not use it up; a leftover folder would
    // have pushed this copy to -2.
    auto sound = samples::copy_once(*basic, projects.path(), std::nullopt);
    ASSERT_TRUE(std::holds_alternative<samples::copy::Copied>(sound));
    EXPECT_EQ(std::get<samples::copy::Copied>(sound).path, projects / "c64-basic-hello");
    EXPECT_EQ(entries_in(projects.path()), 1u);
}

// The decimal after the SYS token of a PRG's one-line upstart, and the address just past the BASIC program.
std::pair<unsigned, unsigned> upstart_of(const std::string& prg) {
    // The first two bytes hold the load address, low byte first: 0x01 0x08 gives 0x0801, or 2049.
    // The casts stop bytes above 127 from turning negative. The file must hold at least two bytes.
    const unsigned load = static_cast<unsigned char>(prg[0]) | (static_cast<unsigned char>(prg[1]) << 8);
    // The search for the zero starts at the token, because the link and line number before it can
    // hold zero bytes of their own.
    const auto sys = prg.find('\x9e');
    const auto line_end = prg.find('\0', sys);
    if (sys == std::string::npos || line_end == std::string::npos)
        return {0, 0};
    // For a line reading SYS 2061 with no space after the token, the token is at offset 6, the
    // digits at 7 to 10 and the zero at 11. The address past the program is then 2049 + 11 + 1 + 2
    // - 2 = 2061. stoul throws if no number follows the token.
    const unsigned target = static_cast<unsigned>(std::stoul(prg.substr(sys + 1, line_end - sys - 1)));
    // The line's end, then the zero word that ends the program; the PRG's two address bytes are not loaded.
    return {target, load + static_cast<unsigned>(line_end + 1 + 2 - 2)};
}

TEST(Samples, EverySampleUnpacksToAProjectJsonReadsAndTheAcmeOnesAssemble) {
    TempFolder projects;
    ASSERT_EQ(samples::all().size(), 7u);
    std::vector<unsigned> sys_targets;
    for (const auto& sample : samples::all()) {
        auto made = samples::unpack(sample, projects.path());
        ASSERT_TRUE(made) << made.error();
        EXPECT_EQ(*made, projects / sample.id);
        auto json = project::testing::run_program({"python3", "-c",
                                                   "import json,sys; json.load(open(sys.argv[1], encoding='utf-8'))",
                                                   "tamlore-project.json"},
                                                  made->string());
        EXPECT_EQ(json.status, 0) << sample.id << ": " << json.output;
        // The manifest is searched as plain text, so the spacing after the colon matters. Samples
        // of other dialects stop here, after the JSON check.
        if (read_file(*made / "tamlore-project.json").find("\"dialect\": \"acme\"") == std::string::npos)
            continue;
        auto acme = project::testing::run_program({"acme", "-f", "cbm", "-o", "main.prg", "main.asm"}, made->string());
        ASSERT_EQ(acme.status, 0) << sample.id << ": " << acme.output;
        const auto [target, start] = upstart_of(read_file(*made / "main.prg"));
        EXPECT_EQ(target, start) << sample.id << ": SYS points at the first instruction";
        sys_targets.push_back(target);
    }
    // The order follows samples::all(). The list also catches an upstart that was not found: its
    // pair {0, 0} would pass the equality check in the loop, but 0 is not expected here.
    EXPECT_EQ(sys_targets, (std::vector<unsigned>{2061, 8205}));
}

// The proof build lays the sample out privately, builds it with the real acme, and leaves nothing behind.
class ProofBuild : public ::testing::Test {
  protected:
    // Checks for leftovers after each proof, whether it succeeded or failed. It uses EXPECT
    // because ASSERT can only return from a void function, and this one returns the proof.
    Proof run(const ::run::setup::Setup& setup, std::chrono::milliseconds limit = std::chrono::seconds(120)) {
        auto candidate = verify::pick("c64", {"acme"});
        EXPECT_TRUE(candidate);
        ProofLimits limits;
        limits.build = limit;
        limits.temporary = temporary.path();
        auto proof = prove(*candidate, setup, std::make_shared<::run::credentials::MemoryKeychain>(), limits);
        EXPECT_EQ(entries_in(temporary.path()), 0u) << "the proof folder stayed";
        return proof;
    }
    ::run::setup::Setup with_acme(const std::filesystem::path& program) {
        ::run::setup::Setup setup;
        setup.set_tool("acme", "program", program.string());
        return setup;
    }
    // Must hold nothing but proof folders, since run() expects it to be empty afterwards. The
    // scripts that play the tool therefore live in the separate tools folder.
    TempFolder temporary;
    TempFolder tools;
};

TEST_F(ProofBuild, RealAcmeBuildsTheSample) {
    auto proof = run(with_acme("/usr/bin/acme"));
    EXPECT_EQ(proof.target, "c64-acme");
    EXPECT_EQ(proof.sample, "c64-acme-hello");
    auto* built = std::get_if<proof::Built>(&proof.outcome);
    ASSERT_NE(built, nullptr) << std::get<proof::Failed>(proof.outcome).sentence;
    EXPECT_EQ(built->file, "main.prg");
    // A PRG starts with a two-byte load address, so more than 2 bytes means there is a program
    // behind it.
    EXPECT_GT(built->bytes, 2u);
}

TEST_F(ProofBuild, AHungToolIsStoppedAtTheLimitAndAnEmptyArtifactFails) {
    // The shell ignores TERM, and an ignored signal stays ignored across exec, so the sleep cannot
    // be ended by TERM. The proof has to use something stronger to return well before the 60
    // seconds are over.
    auto hung = tools.write("acme", "#!/bin/sh\ntrap '' TERM\nexec sleep 60\n", true);
    auto proof = run(with_acme(hung), std::chrono::milliseconds(500));
    auto* failed = std::get_if<proof::Failed>(&proof.outcome);
    ASSERT_NE(failed, nullptr);
    // The limit of 500 milliseconds appears in whole seconds, hence the 0.
    EXPECT_EQ(failed->sentence, "the build was still going after 0 seconds and was stopped");

    // Walks its arguments and empties the file named after -o, then exits with 0. That gives a
    // successful status with an artifact of no bytes, which must still count as a failure.
    auto empty = tools.write(
        "empty-acme", "#!/bin/sh\nwhile [ $# -gt 0 ]; do [ \"$1\" = -o ] && : > \"$2\"; shift; done\nexit 0\n", true);
    proof = run(with_acme(empty));
    failed = std::get_if<proof::Failed>(&proof.outcome);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->sentence, "the tool reported success but main.prg is empty");

    auto refusing = tools.write(
        "bad-acme", "#!/bin/sh\necho 'Error - File main.asm, line 3 (Zone <untitled>): Syntax error.' >&2\nexit 1\n",
        true);
    proof = run(with_acme(refusing));
    failed = std::get_if<proof::Failed>(&proof.outcome);
    ASSERT_NE(failed, nullptr);
    // The tool writes its complaint to stderr, and the sentence shown to the user must carry it.
    EXPECT_NE(failed->sentence.find("Syntax error"), std::string::npos) << failed->sentence;
}

TEST(DeviceReach, HostsAreCheckedBeforeAnythingRuns) {
    EXPECT_TRUE(
        std::holds_alternative<reach::NoAddress>(device_reach::check("apollo", std::string("  "), std::nullopt)));
    auto dash = device_reach::check("apollo", std::string("-c"), std::nullopt);
    ASSERT_TRUE(std::holds_alternative<reach::Untested>(dash));
    EXPECT_EQ(std::get<reach::Untested>(dash).sentence, "\"-c\" is not a host name");
    auto other = device_reach::check("vice", std::string("h"), std::nullopt);
    EXPECT_EQ(std::get<reach::Untested>(other).sentence, "Studio has no connection test for vice");
    // The last line that is not blank counts, without its carriage return and without the name of
    // the ping program in front, whether that is bare or a full path as in the next case.
    EXPECT_EQ(device_reach::ping_detail("PING x\r\nping: unknown host x\r\n\n"), "unknown host x");
    EXPECT_EQ(device_reach::ping_detail("/usr/bin/ping: connect: Network is unreachable\n"),
              "connect: Network is unreachable");
    // A colon inside the line does not make the words before it a program name, so this text stays
    // whole.
    EXPECT_EQ(device_reach::ping_detail("3 packets transmitted, 0 received: 100% packet loss\n"),
              "3 packets transmitted, 0 received: 100% packet loss");
    EXPECT_EQ(device_reach::ping_detail(""), "no reply");
    // A drawer without a colon is refused for its form, with a sentence that names the drawer
    // rather than the host.
    auto no_volume = device_reach::check_drawer(std::string("127.0.0.1"), "Sources");
    ASSERT_TRUE(std::holds_alternative<drawer::CheckFailed>(no_volume));
    EXPECT_EQ(std::get<drawer::CheckFailed>(no_volume).sentence,
              "\"Sources\" names no volume — a drawer looks like Personal:Sources");
}

TEST(DeviceReach, AnUltimateThatRefusesTheConnectionIsRejected) {
    // A port of the loopback the test holds without listening refuses at once: the machine is there, its web
    // service is off.
    const test_support::RefusedPort port;
    auto refused = device_reach::check("c64-ultimate", port.address(), std::nullopt);
    ASSERT_TRUE(std::holds_alternative<reach::Rejected>(refused));
    EXPECT_NE(std::get<reach::Rejected>(refused).detail.find("\"Web Remote Control Service\""), std::string::npos);
}

} // namespace
} // namespace studio::wizard::testing

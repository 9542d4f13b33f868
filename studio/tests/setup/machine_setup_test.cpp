/*
 * Checks the logic behind setting up a machine: the plan made from tool discovery results, the
 * texts shown for each machine and the chooser of machines. The plan tests pass hand-made results
 * from findings() to MachineSetup::plan and then ask the plan about its rows, stages and download
 * offers. The chooser test works with files in a temporary home folder instead, because which
 * machines count as set up depends on the tools found there.
 */
#include "project/temp_folder.hpp"

#include <studio/app/wizard/machine_setup.hpp>

#include <gtest/gtest.h>

#include <cstdlib>

namespace studio::wizard {
namespace {

using namespace discovery;

// Gives one result for each entry of probes(), in that order, and Missing where the caller named
// nothing, so the row numbers in the tests do not depend on the order of the triples. A triple
// that matches no probe is ignored without an error, and of two for the same probe the last wins.
// The results point at the probes, which must outlive them.
std::vector<Discovered> findings(std::vector<std::tuple<std::string_view, std::string_view, Finding>> found) {
    std::vector<Discovered> out;
    for (const Probe& p : probes()) {
        Finding f = finding::Missing{};
        for (auto& [a, field, value] : found)
            if (p.adapter == a && p.field == field)
                f = value;
        out.push_back({&p, f});
    }
    return out;
}

TEST(MachineSetupPlan, StagesAndTheirStatus) {
    auto c64 = MachineSetup::plan("c64", findings({{"kickassembler", "jar", finding::Ok{"5.25", "/t/KickAss.jar"}},
                                                   {"kickassembler", "java", finding::NoJava{"/t/java"}},
                                                   {"acme", "program", finding::Ok{"0.96", "/usr/bin/acme"}},
                                                   {"petcat", "program", finding::NotIt{"/bin/petcat", "x"}}}));
    ASSERT_EQ(c64.rows.size(), 5u);
    EXPECT_EQ(c64.stages(),
              (std::vector<Stage>{Stage::Languages, Stage::Emulators, Stage::Hardware, Stage::FirstProgram}));
    auto languages_status = c64.stage_status(Stage::Languages);
    // A stage can be done and failing at once, so the two flags are not opposites: the findings
    // mix Ok results with NoJava and NotIt.
    EXPECT_TRUE(languages_status.done);
    EXPECT_TRUE(languages_status.failing);
    EXPECT_FALSE(languages_status.attention); // NoJava on the runtime row itself raises nothing
    EXPECT_FALSE(c64.stage_status(Stage::Emulators).done);
    EXPECT_TRUE(c64.rows[1].version_check && c64.rows[1].version_check->tested);
    // Row 2 is acme. The 0.96 found differs from the known 0.97, so it is not a tested version,
    // yet acme still counts as buildable below.
    EXPECT_FALSE(c64.rows[2].version_check->tested);
    EXPECT_EQ(c64.rows[2].version_check->known, "0.97");
    EXPECT_EQ(c64.buildable_toolchains(), (std::vector<std::string>{"kickassembler", "acme"}));
    ASSERT_EQ(c64.suggestions().size(), 2u);
    EXPECT_EQ(c64.suggestions()[1].path, "/usr/bin/acme");
    EXPECT_EQ(c64.failures().size(), 1u);

    // The same finding on the jar field does ask for attention, so the row matters as well as the
    // finding.
    auto jar_no_java =
        MachineSetup::plan("c64", findings({{"kickassembler", "jar", finding::NoJava{"/t/KickAss.jar"}}}));
    EXPECT_TRUE(jar_no_java.stage_status(Stage::Languages).attention);

    // Without findings there are no rows, and the Languages and Emulators stages drop out of the
    // list.
    auto amiga = MachineSetup::plan("amiga", {});
    EXPECT_TRUE(amiga.rows.empty());
    EXPECT_EQ(amiga.stages(), (std::vector<Stage>{Stage::Hardware, Stage::FirstProgram}));
    auto launcher_only = MachineSetup::plan("amiga", findings({{"fs-uae", "launcher", finding::Found{"d", "/x"}}}));
    EXPECT_FALSE(launcher_only.stage_status(Stage::Emulators).done);
    EXPECT_EQ(launcher_only.companions_for("fs-uae").size(), 1u);
    // With no version there is nothing to compare, so the check is absent rather than marked
    // untested.
    auto ok_without_version =
        MachineSetup::plan("c64", findings({{"acme", "program", finding::Ok{std::nullopt, "/a"}}}));
    EXPECT_FALSE(ok_without_version.rows[2].version_check);
}

TEST(MachineSetupPlan, DownloadsOfferedOnlyWhereNothingUsableOrInstalledIsThere) {
    auto c64 = MachineSetup::plan("c64", findings({{"acme", "program", finding::Ok{"0.97", "/usr/bin/acme"}}}));
    // A built-in pin carries no address, so it is never offered; a hosted manifest's pin with one is.
    const auto& builtin = manifest::builtin_pins();
    EXPECT_FALSE(c64.rows[1].download({}, builtin));
    std::vector<manifest::Pin> pins = builtin;
    for (auto& pin : pins) {
        pin.url = "https://example.org/" + pin.adapter_id + ".zip";
        // A SHA-256 sum written in hex has 64 digits, so this has the right length without
        // belonging to a real download.
        pin.sha256 = std::string(64, 'a');
    }
    EXPECT_TRUE(c64.rows[1].download({}, pins));                          // KickAssembler missing
    EXPECT_FALSE(c64.rows[1].download({{"kickassembler", "jar"}}, pins)); // installed, not yet rediscovered
    EXPECT_FALSE(c64.rows[2].download({}, pins));                         // ACME found
    EXPECT_FALSE(c64.rows[4].download({}, pins));                         // no VICE pin on this system
}

TEST(MachineTexts, InvitationsLabelsAndOffers) {
    EXPECT_EQ(invitation("c64"), "Write Assembly and BASIC, and run it here in an emulator or on a C64 Ultimate.");
    EXPECT_EQ(invitation("amiga"), "Write Assembly and C, and run it here in an emulator or on an Apollo Vampire V4.");
    EXPECT_EQ(invitation("spectrum"), "");
    EXPECT_EQ(choice_label("c64", "acme"), "Assembly · ACME assembler");
    EXPECT_EQ(choice_label("c64", "kickassembler"), "Assembly · KickAssembler");
    // The label depends on the machine too: for c64 the assembler is named, for mega65 the same
    // adapter gives only the language.
    EXPECT_EQ(choice_label("mega65", "acme"), "Assembly");
    EXPECT_FALSE(choice_label("c64", "vice-x64sc"));
    // An offer needs both a remedy that calls for set-up and a machine known here; if either is
    // lacking there is none.
    EXPECT_FALSE(offer_for(build::Remedy::None, "mega65"));
    EXPECT_EQ(offer_for(build::Remedy::SetUpTool, "mega65"), "Set Up MEGA65…");
    EXPECT_FALSE(offer_for(build::Remedy::SetUpTool, "spectrum"));
    EXPECT_EQ(purpose(Stage::Emulators, "Amiga"), "An emulator runs Amiga programs on this computer. One is enough.");
}

TEST(MachineChooser, ReopenedChooserKnowsWhichMachinesAreSetUp) {
    project::testing::TempFolder home;
    // Installed tools are looked up below HOME, so it has to point at the temporary folder before
    // the first reopen.
    setenv("HOME", home.path().c_str(), 1);
    auto jar = home.write("tools/KickAss.jar", "jar");
    Tools tools{{"kickassembler", {{"jar", jar.string()}}}};
    Chooser only_jar = Chooser::reopen(tools);
    EXPECT_TRUE(only_jar.reopened);
    EXPECT_TRUE(only_jar.set_up.empty());

    // The jar alone left the list empty; c64 appears only once java is set as well.
    auto java = home.write("jdk/bin/java", "", true);
    tools["kickassembler"]["java"] = java.string();
    EXPECT_EQ(Chooser::reopen(tools).set_up, (std::vector<std::string>{"c64"}));

    // A studio-installed tool counts without a setting.
    home.write(".local/share/tamlore-corvana/tools/acme-0.97/acme", "", true);
    // The tools passed in are empty, so this result comes from the installed acme alone, which
    // serves both machines.
    EXPECT_EQ(Chooser::reopen({}).set_up, (std::vector<std::string>{"c64", "mega65"}));

    Chooser first = Chooser::first_start();
    // Toggled as amiga, then c64, but chosen() lists c64 first: its order does not follow the
    // clicks. The unknown id is ignored.
    first.toggle("amiga");
    first.toggle("c64");
    first.toggle("nothing");
    EXPECT_EQ(first.chosen(), (std::vector<std::string>{"c64", "amiga"}));
    first.toggle("c64");
    EXPECT_EQ(first.chosen(), (std::vector<std::string>{"amiga"}));
}

} // namespace
} // namespace studio::wizard

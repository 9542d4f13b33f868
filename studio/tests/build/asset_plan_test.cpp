/*
 * Checks how a MEGA65 target's assets become a plan for sending them: one entry for each file with
 * its source path and name on the card, plus the machine's address, the sending program and a time
 * limit. The tests write real files into a temporary folder, join a target from mega_target with
 * the shared mega_setup through make_context, and hand the result to assets_plan. It answers with
 * a plan or with a notice, whose text and tone the refusal table compares whole. Nothing is sent,
 * so neither the program nor the machine has to exist.
 */
#include "support.hpp"

#include <studio/build/asset_plan.hpp>
#include <studio/build/notice_chords.hpp>

#include <gtest/gtest.h>

namespace studio::build {
namespace {

using testing::make_context;
using testing::settings_from;
using testing::setup_from;
using testing::TempFolder;

// The spaces around the address are deliberate: the plan must hold it without them. As m1 is the
// default for its kind, a target that names no machine still gets one.
constexpr std::string_view mega_setup = R"({
  "tools": {"mega65-etherload": {"ftp": "/usr/local/bin/mega65_ftp"}},
  "machines": [{"id": "m1", "name": "Mega", "kind": "mega65", "address": " 10.0.0.7 "}],
  "defaults": {"mega65": "m1"}
})";

// The settings argument is the target's own layer, which wins over mega_setup, so a case can
// override one value and inherit the rest.
project::Target mega_target(std::vector<project::Asset> assets, std::string_view settings = "{}") {
    auto target = testing::acme_target();
    target.machine = "mega65";
    target.run_target = "mega65-etherload";
    target.assets = std::move(assets);
    target.settings = settings_from(settings);
    return target;
}

TEST(AssetsPlan, PlansEveryFileWithItsNameAndATimeLimitBySize) {
    TempFolder folder;
    // Nine files of 16,666 bytes make 149,994 and g adds the last 5, so the total is 149,999
    // bytes. The 62 seconds expected below depend on that total.
    for (int i = 0; i < 9; ++i)
        folder.write("data/f" + std::to_string(i), std::string(16'666, 'x'));
    folder.write("data/g", std::string(149'999 - 9 * 16'666, 'x'));
    folder.write("empty", "");
    auto plan =
        etherload::assets_plan(make_context(folder.path(),
                                            mega_target({{"data", project::AssetKind::FolderContents, std::nullopt},
                                                         {"empty", project::AssetKind::File, "EMPTY.SEQ"}}),
                                            setup_from(mega_setup)));
    ASSERT_TRUE(plan) << plan.error().text;
    EXPECT_EQ(plan->program, "/usr/local/bin/mega65_ftp");
    EXPECT_EQ(plan->address, "10.0.0.7");
    EXPECT_EQ(plan->timeout, std::chrono::seconds(62));
    // Ten files from the folder and the empty one make 11: a file without bytes still gets its
    // entry.
    ASSERT_EQ(plan->puts.size(), 11u);
    EXPECT_EQ(plan->puts.front(), (etherload::AssetPut{folder / "data/f0", "f0"}));
    EXPECT_EQ(plan->puts.back(), (etherload::AssetPut{folder / "empty", "EMPTY.SEQ"}));
    EXPECT_EQ(etherload::sending_text(*plan), "sending 11 assets to the MEGA65…");
    // With a single entry the text names the file instead of counting.
    plan->puts.resize(1);
    EXPECT_EQ(etherload::sending_text(*plan), "sending f0 to the MEGA65…");
}

struct Refused {
    std::string_view name;
    // A function and not a ready target, because the table is built before the test's folder
    // exists and some cases must first write files into it.
    std::function<project::Target(const TempFolder&)> arrange;
    std::string text;
    Tone tone;
};

class AssetsPlanRefusals : public ::testing::TestWithParam<Refused> {};

TEST_P(AssetsPlanRefusals, NameWhatToChange) {
    TempFolder folder;
    const auto refused =
        etherload::assets_plan(make_context(folder.path(), GetParam().arrange(folder), setup_from(mega_setup)));
    ASSERT_FALSE(refused);
    auto text = GetParam().text;
    if (const auto at = text.find("ROOT"); at != std::string::npos)
        text.replace(at, 4, folder.path().string());
    // The chord comes from studio_chord, so the table does not fix how it is spelt.
    if (const auto at = text.find("CHORD"); at != std::string::npos)
        text.replace(at, 5, studio_chord("⇧⌘T"));
    EXPECT_EQ(refused.error(), (Notice{text, GetParam().tone}));
}

// The first three cases declare no assets either, yet expect a different sentence: the run target,
// the machine and the tool are checked before the asset list. In BlankOwnTool the target's two
// spaces hide the path from mega_setup and then count as no tool at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, AssetsPlanRefusals,
    ::testing::Values(
        Refused{"NotAMega65",
                [](auto&) {
                    auto target = mega_target({});
                    target.run_target = "c64-ultimate";
                    return target;
                },
                "the active target does not deploy to a real MEGA65 — switch targets (CHORD)", Tone::Attention},
        Refused{"UnknownMachine", [](auto&) { return mega_target({}, R"({"mega65-etherload": {"machine": "x"}})"); },
                "MEGA65 machine “x” was not found; machines on the Machine page: Mega", Tone::Attention},
        Refused{"BlankOwnTool", [](auto&) { return mega_target({}, R"({"mega65-etherload": {"ftp": "  "}})"); },
                "no mega65_ftp configured — set it in Settings ▸ Machine, e.g. /usr/local/bin/mega65_ftp",
                Tone::Attention},
        Refused{"NoAssets", [](auto&) { return mega_target({}); },
                "no assets declared — add files in Settings ▸ Target under Distribution contents", Tone::Attention},
        Refused{"OnlyEmptyFolders",
                [](auto& f) {
                    std::filesystem::create_directories(f / "empty");
                    return mega_target({{"empty", project::AssetKind::FolderContents, std::nullopt}});
                },
                "no asset files found — check Settings ▸ Target under Distribution", Tone::Attention},
        Refused{"NestedFolder",
                [](auto& f) {
                    std::filesystem::create_directories(f / "a/b");
                    return mega_target({{"a", project::AssetKind::FolderContents, std::nullopt}});
                },
                "D64/D81 images cannot contain the nested folder a/b", Tone::Failure},
        Refused{"SameNameInTwoFolders",
                [](auto& f) {
                    // The names differ only in case and still collide; the notice spells the name
                    // as the second asset has it.
                    f.write("one/Title.bin", "1");
                    f.write("two/TITLE.BIN", "2");
                    return mega_target({{"one", project::AssetKind::FolderContents, std::nullopt},
                                        {"two", project::AssetKind::FolderContents, std::nullopt}});
                },
                "two assets would land as TITLE.BIN — the SD card's root is flat", Tone::Attention},
        Refused{"NamedLikeAnother",
                [](auto& f) {
                    f.write("a.bin", "1");
                    f.write("b.bin", "2");
                    return mega_target({{"a.bin", project::AssetKind::File, std::nullopt},
                                        {"b.bin", project::AssetKind::File, "A.BIN"}});
                },
                "two assets would land as A.BIN — the SD card's root is flat", Tone::Attention}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace studio::build

/*
 * Checks the helpers that decide what the Settings dialog shows and stores, called directly
 * without an app or a window. Tool settings go in through set_pref and come back through
 * pref_text, with non_empty turning blank text into "no value", which erases. The fallback
 * functions return a value together with a label for its source, or nothing when no source
 * applies; missing_paths supplies the look-up that one of them relies on. The last two tests cover
 * which adapter fields a scope shows and which machines a target can pick. Each test builds its
 * own data, so their order does not matter.
 */
#include <studio/app/settings/dialog/setting_store.hpp>
#include <studio/app/settings/machine/machine_settings.hpp>

#include "project/temp_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace studio::app::dialogs {
namespace {

using core::json::Value;

TEST(ShellWord, QuotesOnlyEmptyWordsAndWordsWithWhiteSpace) {
    struct Case {
        std::string word;
        std::string shown;
    };
    // Quotes inside a word are not escaped: say "hi there" only gains one more quote at each end.
    // White space includes the no-break space and the ideographic space, which take several bytes
    // in UTF-8, so a test of single bytes would miss them.
    const std::vector<Case> cases{
        {"", "\"\""},
        {"main.asm", "main.asm"},
        {"my file.asm", "\"my file.asm\""},
        {"say \"hi there\"", "\"say \"hi there\"\""},
        {"tab\there", "\"tab\there\""},
        {"no\u00a0break", "\"no\u00a0break\""},
        {"ideo\u3000space", "\"ideo\u3000space\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell_word(c.word), c.shown) << c.word;
}

TEST(SetPref, WritesTrimmedValuesAndDropsEmptiedToolObjects) {
    Value::Object tools;
    set_pref(tools, "acme", "program", non_empty("  /usr/bin/acme  "));
    EXPECT_EQ(pref_text(tools, "acme", "program"), "/usr/bin/acme");
    set_pref(tools, "acme", "program", non_empty("   "));
    EXPECT_TRUE(tools.empty()) << "a blank last field removes the tool's object";

    // A tool's entry that is not an object is left exactly as found, both when a value is set and
    // when one is cleared, so unexpected content in the settings is not destroyed.
    tools["vasm"] = Value("not an object");
    set_pref(tools, "vasm", "program", non_empty("x"));
    set_pref(tools, "vasm", "program", std::nullopt);
    EXPECT_EQ(tools.at("vasm"), Value("not an object"));
    // A number stored where text is expected is still shown, as its digits.
    tools["vbcc"] = Value::Object{{"root", Value(std::uint64_t{3})}};
    EXPECT_EQ(pref_text(tools, "vbcc", "root"), "3");
}

TEST(Fallback, PrefersSharedThenInstalledThenDefault) {
    project::testing::TempFolder home;
    const auto installed = (home / "acme").string();
    // An empty file is enough, as only its existence counts.
    std::ofstream(installed) << "";
    const auto gone = (home / "deleted").string();
    // The optional tells two states apart: no set means the look-up has not answered yet, while a
    // set, even an empty one, is its answer.
    const auto missing = std::optional(missing_paths({installed, gone}));
    EXPECT_EQ(*missing, std::set<std::string>{gone});

    EXPECT_EQ(fallback(true, "  /opt/acme ", installed, std::nullopt, missing),
              (Fallback{"/opt/acme", std::string(from_shared)}));
    EXPECT_EQ(fallback(true, "   ", installed, std::nullopt, missing),
              (Fallback{installed, std::string(installed_by_studio)}));
    // With the first argument false the shared value is passed over although one is given, and the
    // installed path wins.
    EXPECT_EQ(fallback(false, "/opt/acme", installed, std::nullopt, missing),
              (Fallback{installed, std::string(installed_by_studio)}));
    EXPECT_EQ(fallback(false, std::nullopt, gone, std::nullopt, missing),
              (Fallback{gone, std::string(recorded_missing)}));
    EXPECT_EQ(fallback(false, std::nullopt, gone, std::nullopt, std::nullopt),
              (Fallback{gone, std::string(installed_by_studio)}))
        << "until the look-up answers, a recorded path reads as installed";
    EXPECT_EQ(fallback(false, std::nullopt, std::nullopt, "Personal:Sources", missing),
              (Fallback{"Personal:Sources", std::string(studio_default)}));
    EXPECT_EQ(fallback(false, std::nullopt, std::nullopt, std::nullopt, missing), std::nullopt);
}

TEST(MachineFallback, FollowsTheNamedOrDefaultMachineOfTheKind) {
    ::run::setup::Setup setup;
    auto apollo = setup.add_machine(::run::setup::Kind::Apollo, "Vampire", std::string("10.0.0.5"));
    ASSERT_TRUE(apollo);
    ASSERT_TRUE(setup.set_drawer(*apollo, std::string("Work:Dev")));
    ASSERT_TRUE(setup.add_machine(::run::setup::Kind::C64u, "Desk", std::string("c64u.lan")));

    // With no name given the Apollo machine is used, although the test never marks it as the
    // default. The next call finds it as "vampire", so names match whatever their case.
    EXPECT_EQ(machine_fallback(setup, "apollo", std::nullopt, "drawer"),
              (Fallback{"Work:Dev", std::string(from_machine)}));
    EXPECT_EQ(machine_fallback(setup, "apollo", "vampire", "address"),
              (Fallback{"10.0.0.5", std::string(from_machine)}));
    // A name the set-up lacks, or one of another kind, never falls back to anything.
    EXPECT_EQ(machine_fallback(setup, "apollo", "Nowhere", "drawer"), std::nullopt);
    EXPECT_EQ(machine_fallback(setup, "apollo", "Desk", "drawer"), std::nullopt);
    // The studio's default appears only when no name was asked for and no such machine exists. A
    // name that cannot be resolved gives nothing instead, so a wrong name is not hidden behind a
    // plausible value.
    EXPECT_EQ(machine_fallback(::run::setup::Setup{}, "apollo", std::nullopt, "drawer"),
              (Fallback{"Personal:Sources", std::string(studio_default)}));
    EXPECT_EQ(machine_fallback(setup, "vice-x64sc", std::nullopt, "drawer"), std::nullopt);
}

TEST(AdapterFields, FilterKeepsToolchainThenRunTargetInScope) {
    auto shared = adapter_fields(Scope::Shared, AdapterFilter{"acme", "vice-x64sc"});
    ASSERT_EQ(shared.size(), 2u);
    EXPECT_EQ(shared[0].adapter, "acme");
    EXPECT_EQ(shared[0].field.key, "program");
    EXPECT_EQ(shared[1].adapter, "vice-x64sc");
    auto target = adapter_fields(Scope::Target, AdapterFilter{"vbcc", "apollo"});
    std::vector<std::string> keys;
    for (const auto& f : target)
        keys.push_back(std::string(f.adapter) + "." + std::string(f.field.key));
    // The exact order matters: the toolchain's fields come first, then the run target's.
    EXPECT_EQ(keys, (std::vector<std::string>{"vbcc.define", "vbcc.libs", "apollo.machine", "apollo.drawer"}));
}

TEST(TargetPicker, MatchesNamesIgnoringCaseAndKeepsUnknownOnes) {
    ::run::setup::Setup setup;
    auto none = machine_settings::target_picker(setup, ::run::setup::Kind::C64u, std::nullopt);
    ASSERT_EQ(none.choices.size(), 1u);
    EXPECT_EQ(none.choices[0].shown(), "Default (not set)");
    ASSERT_TRUE(setup.add_machine(::run::setup::Kind::C64u, "Desk", std::string("c64u.lan")));
    auto matched = machine_settings::target_picker(setup, ::run::setup::Kind::C64u, "DESK");
    EXPECT_EQ(matched.choices[0].shown(), "Default (Desk)");
    EXPECT_EQ(matched.selected, 1u);
    auto unknown = machine_settings::target_picker(setup, ::run::setup::Kind::C64u, "Attic");
    EXPECT_EQ(unknown.choices.back().text, "Attic");
    // The choices are Default at 0, Desk at 1 and the unknown Attic added at 2. Keeping it
    // selected means a project that names a machine this computer lacks does not silently switch
    // to another.
    EXPECT_EQ(unknown.selected, 2u);
}

} // namespace
} // namespace studio::app::dialogs

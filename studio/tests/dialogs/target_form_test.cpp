/*
 * Turns a manifest target into a form with form_for, edits the form's fields directly, and turns
 * it back with draft_target, which gives either a target or one sentence of refusal. No window or
 * project folder is needed. The form tests share one ACME target, so their expected values follow
 * from its entry and template. The last test works on a manifest in memory, where rename_target,
 * remove_target and set_name change it in place and report a refusal through their result.
 */
#include <studio/app/settings/target/target_form.hpp>
#include <studio/project/project_template.hpp>

#include <gtest/gtest.h>

namespace studio::app::dialogs {
namespace {

project::Target acme_target() {
    auto target = project::template_target(project::templates[1]);
    target.name = "game";
    target.entry = "src/main.asm";
    return target;
}

TEST(FormFor, FillsProgramNameFromTheEntryStem) {
    auto form = form_for(acme_target());
    ASSERT_TRUE(form.distribution);
    EXPECT_EQ(form.distribution->format, "D64");
    EXPECT_EQ(form.distribution->disk_name, "GAME");
    EXPECT_EQ(form.distribution->disk_id, "ZK");
    EXPECT_EQ(form.distribution->program_name, "MAIN");
    EXPECT_TRUE(form.command_is_factory());

    // An empty entry has no stem to take a name from, so the program name falls back to PROGRAM
    // instead of staying empty.
    auto empty = acme_target();
    empty.entry.clear();
    EXPECT_EQ(form_for(empty).distribution->program_name, "PROGRAM");
    auto amiga = project::template_target(project::templates[5]);
    EXPECT_FALSE(form_for(amiga).distribution);
}

TEST(DraftTarget, RefusesTheFirstBadFieldWithItsSentence) {
    struct Case {
        std::string what;
        std::function<void(TargetForm&)> edit;
        std::string refusal;
    };
    const std::vector<Case> cases{
        {"lower-case format", [](TargetForm& f) { f.distribution->format = "d64"; },
         "unsupported distribution format \"d64\""},
        {"blank disk name", [](TargetForm& f) { f.distribution->disk_name = "   "; },
         "Distribution disk name is blank"},
        {"one-character id", [](TargetForm& f) { f.distribution->disk_id = "Z"; },
         "Distribution disk ID must contain exactly two characters"},
        {"three-character id", [](TargetForm& f) { f.distribution->disk_id = "ZKX"; },
         "Distribution disk ID must contain exactly two characters"},
        {"row without source before blank name",
         [](TargetForm& f) {
             // Two faults at once: an empty disk name and a row without a source path. The row's
             // sentence comes back, so the rows are checked before the disk name.
             f.distribution->disk_name = "";
             f.distribution_rows.rows.push_back({"", "X", 99, project::AssetKind::File});
         },
         "Distribution source 1 has no path; remove it and choose it again"},
        {"blank include row",
         [](TargetForm& f) {
             // The 7 given with the row does not appear in the sentence, which counts rows by
             // their place, starting at 1.
             f.include_rows.rows.push_back({"  ", 7});
         },
         "Include search path 1 is blank; enter a folder or remove the row"},
    };
    const auto base = acme_target();
    for (const auto& c : cases) {
        // A fresh form for each case keeps one case's fault from hiding the next one's.
        auto form = form_for(base);
        c.edit(form);
        auto drafted = form.draft_target(base);
        ASSERT_FALSE(drafted) << c.what;
        EXPECT_EQ(drafted.error(), c.refusal) << c.what;
    }
}

TEST(DraftTarget, TrimsAndKeepsTheFactoryLineUnstored) {
    const auto base = acme_target();
    auto form = form_for(base);
    // Once trimmed this is two characters but four bytes in UTF-8, so the two-character rule must
    // count characters.
    form.distribution->disk_id = " ÄÖ ";
    form.entry = "  src/other.asm ";
    form.command = "  " + factory_command("acme") + "  ";
    auto drafted = form.draft_target(base);
    ASSERT_TRUE(drafted) << drafted.error();
    EXPECT_EQ(drafted->distribution->disk_id, "ÄÖ");
    EXPECT_EQ(drafted->entry, "src/other.asm");
    EXPECT_FALSE(drafted->command) << "the factory line is not stored";

    // An unknown toolchain does not make the draft fail here; the typed command is stored as it
    // is.
    form.toolchain = "nope";
    form.command = "make all";
    EXPECT_FALSE(form.command_is_factory());
    EXPECT_EQ(form.draft_target(base)->command, "make all");
}

TEST(ManifestEdits, RenameRemoveAndNameFollowTheirRules) {
    project::ProjectManifest manifest;
    manifest.name = "demo";
    auto a = acme_target();
    a.name = "a";
    auto b = acme_target();
    b.name = "b";
    manifest.targets = {a, b};
    manifest.default_target = "a";

    // A target's own name does not count as a duplicate of itself.
    EXPECT_TRUE(rename_target(manifest, "a", "a"));
    EXPECT_EQ(rename_target(manifest, "a", "   ").error().text(), "name cannot be empty or whitespace");
    EXPECT_EQ(rename_target(manifest, "a", "b").error().kind, project::ManifestError::Kind::DuplicateTarget);
    ASSERT_TRUE(rename_target(manifest, "a", " first"));
    EXPECT_EQ(manifest.default_target, " first") << "the default follows, blanks kept";

    // The removed target was the default, so the one that is left takes its place.
    ASSERT_TRUE(remove_target(manifest, " first"));
    EXPECT_EQ(manifest.default_target, "b");
    EXPECT_EQ(remove_target(manifest, "b").error().text(), "cannot remove the last target");

    EXPECT_FALSE(set_name(manifest, "  "));
    ASSERT_TRUE(set_name(manifest, "  Space Game "));
    EXPECT_EQ(manifest.name, "Space Game");
}

} // namespace
} // namespace studio::app::dialogs

/*
 * Checks the editing operations of a project manifest entirely in memory: adding, duplicating and
 * validating targets, choosing the default, setting an entry and deriving disk settings. The
 * helpers build targets from the default project target, so a test states only the names and
 * machines it cares about. Operations return a value or an error with a fixed text, and a refused
 * one must leave the manifest unchanged.
 */
#include <studio/project/manifest.hpp>
#include <studio/project/project.hpp>

#include <gtest/gtest.h>

namespace studio::project {
namespace {

// Only the name and machine are replaced; the other fields keep the default target's values, even
// for a machine they were not meant for.
Target named(std::string name, std::string machine = "c64") {
    Target target = default_project_target();
    target.name = std::move(name);
    target.machine = std::move(machine);
    return target;
}

// The list must not be empty, because front() of an empty vector is undefined. The first name
// becomes the default target, and version keeps its initial value, which the checked operations
// accept.
ProjectManifest manifest_of(std::initializer_list<const char*> names) {
    ProjectManifest manifest;
    for (const char* name : names)
        manifest.targets.push_back(named(name));
    manifest.default_target = manifest.targets.front().name;
    return manifest;
}

TEST(TargetOperations, DuplicateFindsTheFirstFreeCopyName) {
    ProjectManifest manifest = manifest_of({"game", "game copy", "game copy 2"});
    // Settings are placed on the source so that the next check can show the copy, appended at the
    // end, carries them too.
    manifest.targets[0].settings["acme"] = core::json::Value::Object{{"x", "1"}};
    EXPECT_EQ(manifest.duplicate_target("game").value(), "game copy 3");
    EXPECT_EQ(manifest.targets.back().settings, manifest.targets[0].settings);
    // The suffix is added to the full name and an existing "copy" is not stripped, so "game copy"
    // gives "game copy copy" and not "game copy 4".
    EXPECT_EQ(manifest.duplicate_target("game copy").value(), "game copy copy");
    EXPECT_EQ(manifest.duplicate_target("nope").error().text(), "unknown target \"nope\"");
}

TEST(TargetOperations, AddDefaultTargetTakesOnlyTheBuildValues) {
    ProjectManifest manifest = manifest_of({"c64-assembly", "c64-assembly 2"});
    // This reference points into the vector. Adding a target may move the elements, so it must not
    // be used after add_default_target.
    Target& base = manifest.targets[0];
    base.run_arguments = "-warp";
    base.source_roots = {"lib"};
    base.command = "make";
    base.distribution = Distribution{};
    EXPECT_EQ(manifest.add_default_target().value(), "c64-assembly 3");
    const Target& added = manifest.targets.back();
    // The expected target is a plain default one with a new name: none of the four fields set on
    // the base may appear in it. Both earlier names are taken, so the number is 3.
    Target expected = default_project_target();
    expected.name = "c64-assembly 3";
    EXPECT_EQ(added, expected);

    // Adding needs a default target that can be found, so a dangling name is refused.
    manifest.default_target = "gone";
    EXPECT_EQ(manifest.add_default_target().error().text(), "default target \"gone\" is not in the target list");
}

TEST(TargetOperations, AddTargetComparesNamesExactly) {
    ProjectManifest manifest = manifest_of({"game"});
    // Case and surrounding spaces make a different name, and the spaces are stored as given. Only
    // a name that is nothing but spaces counts as empty.
    EXPECT_TRUE(manifest.add_target(named("Game")).has_value());
    EXPECT_TRUE(manifest.add_target(named(" game ")).has_value());
    EXPECT_EQ(manifest.targets.back().name, " game ");
    EXPECT_EQ(manifest.add_target(named("   ")).error().text(), "name cannot be empty or whitespace");
    EXPECT_EQ(manifest.add_target(named("game")).error().text(), "duplicate target name \"game\"");
    // One target at the start plus two accepted ones: the two refusals added nothing.
    EXPECT_EQ(manifest.targets.size(), 3u);
}

// Names are checked against a set: 64,000 targets validate at once (14.7 s when each name was
// compared with every earlier one), and the first repeated name is still the one reported.
TEST(TargetOperations, ManyTargetsValidateInOnePass) {
    ProjectManifest manifest;
    manifest.version = 1;
    for (int i = 0; i < 64000; ++i)
        manifest.targets.push_back(named("t" + std::to_string(i)));
    manifest.default_target = "t0";
    EXPECT_TRUE(validate(manifest).has_value());
    // Two repeats follow the unique names. The original t5 stands far earlier than the original
    // t63999, but the repeat of t63999 comes first in the list, and that is the one reported.
    manifest.targets.push_back(named("t63999"));
    manifest.targets.push_back(named("t5"));
    EXPECT_EQ(validate(manifest).error().text(), "duplicate target name \"t63999\"");
}

TEST(TargetOperations, RefusedChangesLeaveTheManifestAsItWas) {
    ProjectManifest manifest = manifest_of({"a", "b"});
    const ProjectManifest before = manifest;
    EXPECT_EQ(manifest.set_default_target("c").error().text(), "unknown target \"c\"");
    EXPECT_EQ(manifest, before);
    EXPECT_TRUE(manifest.set_default_target("b").has_value());
    EXPECT_EQ(manifest.default_target, "b");

    // A manifest that is already broken refuses every checked change.
    manifest.version = 3;
    // The copy is taken after the version was changed, so the comparison below can only fail
    // through the refused call.
    const ProjectManifest broken = manifest;
    EXPECT_EQ(manifest.add_target(named("z")).error().text(),
              "manifest version 3 is not supported (this build reads 1)");
    EXPECT_EQ(manifest, broken);
}

TEST(TargetOperations, SetEntryComparesComponents) {
    ProjectManifest manifest = manifest_of({"a"});
    manifest.targets[0].entry = "src/main.asm";
    // The result says whether the entry changed. Repeated slashes, a trailing slash and an inner
    // "." disappear when the path is split, leaving src and main.asm, so these calls return false
    // and the stored spelling stays.
    EXPECT_FALSE(manifest.set_entry("a", "src//main.asm/").value());
    EXPECT_FALSE(manifest.set_entry("a", "src/./main.asm").value());
    EXPECT_EQ(manifest.targets[0].entry, "src/main.asm");
    EXPECT_TRUE(manifest.set_entry("a", "./src/main.asm").value()); // a leading "." is a component
    EXPECT_EQ(manifest.targets[0].entry, "./src/main.asm");
    EXPECT_EQ(manifest.set_entry("a", "").error().text(), "name cannot be empty or whitespace");
    EXPECT_EQ(manifest.set_entry("b", "x").error().text(), "unknown target \"b\"");
}

TEST(TargetOperations, DistributionDefaultsFollowTheMachineAndName) {
    // The disk name is the upper-cased target name without characters such as "!", cut to 16: the
    // 20 letters of the second row end at P. If nothing usable is left, as with punctuation or
    // letters outside ASCII, TAMLORE takes its place. A machine without a default format gets no
    // settings.
    const struct {
        const char* name;
        const char* machine;
        std::optional<DistributionFormat> format;
        const char* disk_name;
    } cases[] = {
        {"my game!", "c64", DistributionFormat::D64, "MY GAME"},
        {"abcdefghijklmnopqrst", "mega65", DistributionFormat::D81, "ABCDEFGHIJKLMNOP"},
        {"!?-_", "c64", DistributionFormat::D64, "TAMLORE"},
        {"\xC3\xA9\xC3\xA8", "c64", DistributionFormat::D64, "TAMLORE"},
        {"game", "amiga", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const auto settings = named(c.name, c.machine).distribution_settings();
        ASSERT_EQ(settings.has_value(), c.format.has_value()) << c.name;
        // Neither side holds a value here, and the checks below read both.
        if (!settings)
            continue;
        EXPECT_EQ(settings->format, *c.format);
        EXPECT_EQ(settings->disk_name, c.disk_name);
        EXPECT_EQ(settings->disk_id, "ZK");
        EXPECT_EQ(settings->program_name, std::nullopt);
    }
    Target amiga = named("game", "amiga");
    // Explicit settings are returned as they are, even for a machine that has no defaults.
    amiga.distribution = Distribution{DistributionFormat::D81, "DISK", "AB", "prog"};
    EXPECT_EQ(amiga.distribution_settings(), amiga.distribution);
}

TEST(TargetOperations, QuotedNamesEscapeLikeTheirSource) {
    // Quotes, backslashes, line feeds and tabs are escaped, so a name with a line feed still gives
    // a message of one line.
    EXPECT_EQ(ManifestError::duplicate_target("a\"b\\c\nd\te").text(), "duplicate target name \"a\\\"b\\\\c\\nd\\te\"");
    EXPECT_EQ(ManifestError::last_target().text(), "cannot remove the last target");
}

} // namespace
} // namespace studio::project

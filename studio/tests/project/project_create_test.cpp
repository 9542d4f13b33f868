#include "temp_folder.hpp"

#include <studio/project/project.hpp>

#include <gtest/gtest.h>

#include <algorithm>

namespace studio::project {
namespace {
namespace fs = std::filesystem;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

TEST(ProjectCreate, EveryTemplateWritesItsStarterFileAndProjectFile) {
    TempFolder temp;
    for (const ProjectTemplate& from : templates) {
        const auto project =
            Project::create(temp.path(), std::string("  ") + std::string(from.id) + " game\t", from, false);
        ASSERT_TRUE(project.has_value()) << project.error();
        const fs::path folder = temp / (std::string(from.id) + " game");
        EXPECT_EQ(project->root, folder);
        EXPECT_EQ(read_file(folder / from.entry), from.contents);
        EXPECT_EQ(read_file(folder / "tamlore-project.json"), *project->disk_text);
        EXPECT_TRUE(project->on_disk);

        const ProjectManifest& manifest = project->manifest;
        EXPECT_EQ(manifest.name, std::string(from.id) + " game");
        ASSERT_EQ(manifest.targets.size(), 1u);
        EXPECT_EQ(manifest.targets[0], template_target(from));
        EXPECT_EQ(manifest.default_target, from.id);
        EXPECT_EQ(Project::open(folder).value().manifest, manifest);
    }
}

TEST(ProjectCreate, AHardwareTargetFollowsTheFirst) {
    TempFolder temp;
    const struct {
        std::string_view id;
        std::string_view hardware;
    } cases[] = {{"c64-basic", "c64-ultimate"}, {"mega65-basic", "mega65-etherload"}, {"amiga-c", "apollo"}};
    for (const auto& c : cases) {
        const auto from = std::ranges::find(templates, c.id, &ProjectTemplate::id);
        const auto project = Project::create(temp.path(), c.id, *from, true).value();
        ASSERT_EQ(project.manifest.targets.size(), 2u);
        EXPECT_EQ(project.manifest.targets[1].name, std::string(c.id) + "-hardware");
        EXPECT_EQ(project.manifest.targets[1].run_target, c.hardware);
        EXPECT_EQ(project.manifest.targets[1].entry, project.manifest.targets[0].entry);
        EXPECT_EQ(project.manifest.default_target, c.id);
    }
}

TEST(ProjectCreate, NamesAreCheckedBeforeAnythingIsCreated) {
    TempFolder temp;
    const struct {
        std::string name;
        std::string error;
    } cases[] = {
        {"   ", "project name is empty"},
        {"a/b", "project name cannot contain path separators"},
        {"a\\b", "project name cannot contain path separators"},
        {"..", "That is not a name"},
        {" . ", "That is not a name"},
        {std::string("a\0b", 3), "Name cannot contain a null byte"},
    };
    for (const auto& c : cases) {
        const auto project = Project::create(temp / "parent", c.name, templates[0], false);
        ASSERT_FALSE(project.has_value()) << c.name;
        EXPECT_EQ(project.error(), c.error);
    }
    EXPECT_FALSE(fs::exists(temp / "parent"));
}

TEST(ProjectCreate, AFolderWithAProjectFileIsNeverTouched) {
    TempFolder temp;
    write_file(temp / "tamlore-project.json", "not even JSON");
    const auto project = Project::create_in(temp.path(), "x", templates[1], false);
    EXPECT_EQ(project.error(), temp.path().string() + " already has a tamlore-project.json");
    EXPECT_EQ(read_file(temp / "tamlore-project.json"), "not even JSON");
    EXPECT_FALSE(fs::exists(temp / "main.asm"));
}

TEST(ProjectCreate, AnExistingStarterFileIsKept) {
    TempFolder temp;
    write_file(temp / "main.asm", "; my own code\n");
    const auto project = Project::create_in(temp.path(), " Mine ", templates[1], false);
    ASSERT_TRUE(project.has_value()) << project.error();
    EXPECT_EQ(project->manifest.name, "Mine");
    EXPECT_EQ(read_file(temp / "main.asm"), "; my own code\n");
    EXPECT_TRUE(fs::exists(temp / "tamlore-project.json"));
}

TEST(ProjectCreate, FailuresNameThePath) {
    TempFolder temp;
    write_file(temp / "file", "");
    const auto blocked = Project::create_in(temp / "file" / "sub", "x", templates[0], false);
    EXPECT_EQ(blocked.error(), "cannot create " + (temp / "file" / "sub").string() + ": Not a directory");

    fs::create_directory(temp / "p");
    fs::create_directory(temp / "p" / "main.c"); // the starter's name is taken by a folder: kept
    fs::permissions(temp / "p", fs::perms::owner_read | fs::perms::owner_exec);
    if (::geteuid() != 0) {
        const auto unwritable = Project::create_in(temp / "p", "x", templates[6], false);
        EXPECT_TRUE(unwritable.error().message().starts_with("cannot write manifest: ")) << unwritable.error();
    }
    fs::permissions(temp / "p", fs::perms::owner_all);
}

TEST(WithToolchain, LanguageAndDialectFollowTheTemplateTable) {
    Target c64 = template_target(templates[0]);
    c64.settings["kickassembler"] = core::json::Value::Object{{"flags", "-v"}};
    const Target acme = with_toolchain(c64, "acme");
    EXPECT_EQ(acme.language, "6502-acme-assembly");
    EXPECT_EQ(acme.dialect, "acme");
    EXPECT_EQ(acme.toolchain, "acme");
    EXPECT_EQ(acme.settings, c64.settings);
    EXPECT_EQ(acme.run_target, c64.run_target);

    const Target vasm = with_toolchain(c64, "vasm"); // no c64 row for vasm: only the toolchain changes
    EXPECT_EQ(vasm.language, c64.language);
    EXPECT_EQ(vasm.toolchain, "vasm");

    const Target amiga = with_toolchain(template_target(templates[5]), "vbcc");
    EXPECT_EQ(amiga.language, "c");
    EXPECT_EQ(amiga.dialect, "c");

    EXPECT_EQ(with_toolchain(c64, "kickassembler"), c64);
}

} // namespace
} // namespace studio::project

#include <studio/project/list_editors.hpp>

#include "temp_folder.hpp"

#include <gtest/gtest.h>

namespace studio::project {
namespace {

using testing::TempFolder;
namespace fs = std::filesystem;

TEST(IncludePathEditor, RowsMoveByIdentifierAndEdgesChangeNothing) {
    auto draft = include_paths::Draft::from({"src", "lib"});
    ASSERT_EQ(draft.rows.size(), 2u);
    const auto first = draft.rows[0].id;
    const auto second = draft.rows[1].id;
    const std::optional<fs::path> project = fs::path("/p/game");
    EXPECT_FALSE(include_paths::update(&draft, project, include_paths::Move{first, true}).changed);
    EXPECT_FALSE(include_paths::update(&draft, project, include_paths::Move{second, false}).changed);
    EXPECT_TRUE(include_paths::update(&draft, project, include_paths::Move{second, true}).changed);
    EXPECT_EQ(draft.rows[0].text, "lib");
    EXPECT_FALSE(include_paths::update(nullptr, project, include_paths::Add{}).changed);

    // A row removed while its picker was open drops the answer.
    auto browse = include_paths::update(&draft, project, include_paths::Browse{first});
    ASSERT_TRUE(browse.picker);
    EXPECT_EQ(browse.picker->title, "Choose include search folder");
    EXPECT_EQ(browse.picker->start, "/p/game/src");
    EXPECT_TRUE(include_paths::update(&draft, project, include_paths::Remove{first}).changed);
    EXPECT_FALSE(include_paths::update(&draft, project, include_paths::Picked{first, fs::path("/p/x")}).changed);
    EXPECT_EQ(draft.rows.size(), 1u);
    EXPECT_FALSE(include_paths::update(&draft, std::nullopt, include_paths::Browse{second}).picker);
}

TEST(IncludePathEditor, PickedFoldersAreStoredRelativeToTheProject) {
    TempFolder temp;
    fs::create_directories(temp / "game");
    fs::create_directories(temp / "shared/lib");
    const std::optional<fs::path> project = temp / "game";
    include_paths::Draft draft;
    include_paths::update(&draft, project, include_paths::Add{});
    const auto id = draft.rows[0].id;
    EXPECT_TRUE(include_paths::update(&draft, project, include_paths::Picked{id, temp / "shared/lib"}).changed);
    EXPECT_EQ(draft.rows[0].text, "../shared/lib");
    include_paths::update(&draft, project, include_paths::Picked{id, temp / "game"});
    EXPECT_EQ(draft.rows[0].text, ".");
    EXPECT_FALSE(include_paths::update(&draft, project, include_paths::Picked{id, std::nullopt}).changed);
}

TEST(IncludePathEditor, BlankRowsStopTheSaveAndSpacesAreKept) {
    include_paths::Draft draft;
    draft.rows = {{" src", 1}, {"lib", 2}};
    EXPECT_EQ(draft.paths(), (std::vector<fs::path>{" src", "lib"}));
    draft.rows.push_back({"   ", 3});
    EXPECT_EQ(draft.paths().error(), "Include search path 3 is blank; enter a folder or remove the row");
}

TEST(DistributionEditor, PickedFilesAndFoldersBecomeRows) {
    TempFolder temp;
    temp.write("game/gfx/logo.bin", "x");
    fs::create_directories(temp / "music");
    const std::optional<fs::path> project = temp / "game";
    distribution_inputs::Draft draft;
    auto add = distribution_inputs::update(nullptr, project, distribution_inputs::AddFiles{});
    ASSERT_TRUE(add.picker);
    EXPECT_EQ(add.picker->kind, PickerRequest::Kind::Files);
    EXPECT_EQ(add.picker->title, "Add distribution files");
    EXPECT_FALSE(distribution_inputs::update(nullptr, std::nullopt, distribution_inputs::AddFolder{}).picker);

    distribution_inputs::update(&draft, project,
                                distribution_inputs::FilesPicked{std::vector<fs::path>{temp / "game/gfx/logo.bin"}});
    distribution_inputs::update(&draft, project, distribution_inputs::FolderPicked{temp / "music"});
    ASSERT_EQ(draft.rows.size(), 2u);
    EXPECT_EQ(draft.rows[0].source, "gfx/logo.bin");
    EXPECT_EQ(draft.rows[0].name, "logo.bin");
    EXPECT_EQ(draft.rows[1].source, "../music");
    EXPECT_EQ(draft.rows[1].kind, AssetKind::FolderContents);

    distribution_inputs::update(&draft, project, distribution_inputs::Rename{"   ", draft.rows[0].id});
    distribution_inputs::update(&draft, project, distribution_inputs::Rename{"x", draft.rows[1].id});
    auto assets = draft.assets();
    ASSERT_TRUE(assets);
    EXPECT_EQ((*assets)[0], (Asset{"gfx/logo.bin", AssetKind::File, std::nullopt}));
    EXPECT_EQ((*assets)[1], (Asset{"../music", AssetKind::FolderContents, std::nullopt}));

    draft.rows.push_back({"", "", 99, AssetKind::File});
    EXPECT_EQ(draft.assets().error(), "Distribution source 3 has no path; remove it and choose it again");
}

TEST(DistributionEditor, DraftsFromAssetsNameRowsAndNeverShareIdentifiers) {
    auto one = distribution_inputs::Draft::from(
        {{"gfx/a.bin", AssetKind::File, std::nullopt}, {"b.bin", AssetKind::File, "B"}});
    auto two = distribution_inputs::Draft::from({{"gfx/a.bin", AssetKind::File, std::nullopt}});
    EXPECT_EQ(one.rows[0].name, "a.bin");
    EXPECT_EQ(one.rows[1].name, "B");
    EXPECT_NE(one.rows[0].id, two.rows[0].id);
    EXPECT_NE(one.rows[1].id, two.rows[0].id);
}

} // namespace
} // namespace studio::project

// The editor the studio embeds takes the user's editor preferences and saves changes back to that file.

#include "app/app_fixture.hpp"
#include "project/child_process.hpp"

#include <editor/settings/preferences.hpp>

namespace studio::app::testing {
namespace {

TEST(StudioEditorPreferences, EveryEditorAdoptsTheFileAndSavesBackToIt) {
    TempFolder home;
    const auto file = home.write("editor/config.json", R"({"keymap_profile": "standard", "font_size": 20.0})");
    auto options = options_in(home);
    options.paths.editor_preferences = file;
    std::ostringstream errors;
    auto app = construct(std::move(options), errors);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->editor.keymap_profile, editor::app::KeymapProfile::Standard);
    EXPECT_EQ(app->editor.font_size, 20.0f);

    // The studio saves what changed at the end of an update, in a job.
    app->editor.keymap_profile = editor::app::KeymapProfile::Vim;
    for (auto& answer : run_jobs(update(*app, msg::Noop{})))
        (void)update(*app, std::move(answer));
    const auto saved = project::testing::run_program(
        {"/usr/bin/python3", "-c", "import json,sys; print(json.load(open(sys.argv[1]))['keymap_profile'])", file},
        home.path().string());
    EXPECT_EQ(saved.output, "vim\n");

    // Without a preferences file named, the editor keeps its defaults and writes nothing.
    auto plain = construct(options_in(home), errors);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->editor.keymap_profile, editor::app::KeymapProfile::Vim);
    EXPECT_FALSE(plain->editor.preferences_adopted);
}

} // namespace
} // namespace studio::app::testing

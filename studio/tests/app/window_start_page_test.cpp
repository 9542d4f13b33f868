// The studio's start page, drawn headless with no project open: each sample project it lists opens when
// pressed, copied into the projects folder as the set-up wizard copies it.

#include "app/app_fixture.hpp"
#include "app/headless_studio.hpp"

#include <studio/app/projects/project_ops.hpp>
#include <studio/samples/samples.hpp>

#include <gui/headless.hpp>

namespace studio::app::testing {
namespace {

using Ui = gui::Headless<Held, Message>;

// Where the view drew a text, after the last layout.
std::optional<QRectF> text_bounds(Ui& ui, std::string_view wanted) {
    struct Finder : gui::Operation {
        std::string wanted;
        std::optional<QRectF> found;
        void text(const std::optional<gui::Id>&, const QRectF& bounds, std::string_view t) override {
            if (!found && t == wanted)
                found = bounds;
        }
    };
    auto finder = std::make_shared<Finder>();
    finder->wanted = std::string(wanted);
    ui->runtime().run_task({gui::TaskAction{gui::TaskAction::Operate{finder}, {}}});
    return finder->found;
}

bool wait_until_started(Ui& ui, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        ui->wait_until(done, std::chrono::milliseconds(20));
        ui->advance(std::chrono::milliseconds(33));
    }
    return true;
}

class WindowStartPage : public StudioFixture {};

TEST_F(WindowStartPage, EachSampleOpensFromItsEntryAsACopyInTheProjectsFolder) {
    start();
    // The first start's machine chooser would cover the page.
    app_->setup_wizard.chooser.reset();
    app_->projects_dir = home_ / "projects";
    Ui ui(Held{std::move(app_)}, headless_application(true), {1024, 1400});
    StudioApp& app = *ui.state().app;
    ASSERT_FALSE(app.has_project());
    for (const auto& sample : samples::all()) {
        SCOPED_TRACE(std::string(sample.id));
        ui->render();
        const std::string label = std::string(sample.label) + " — " + std::string(sample.lesson);
        const auto entry = text_bounds(ui, label);
        ASSERT_TRUE(entry) << label;
        ui->click(entry->center());
        ASSERT_TRUE(wait_until_started(ui, [&] { return app.has_project(); })) << (app.notice ? app.notice->text : "");
        const auto folder = std::filesystem::canonical(home_ / "projects" / sample.id);
        EXPECT_EQ(std::filesystem::canonical(app.project->root), folder);
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / "tamlore-project.json"));
        // The sample's entry is open in the editor, as for any project opened.
        const auto& entry_file = app.active_target().entry;
        EXPECT_TRUE(wait_until_started(ui, [&] {
            const auto active = app.editor.active_file_path();
            return !entry_file.empty() && active && std::filesystem::path(*active).filename() == entry_file.filename();
        })) << entry_file;
        ui.run_task(project_ops::close_project(app));
        ASSERT_TRUE(wait_until_started(ui, [&] { return !app.has_project(); }));
    }
    app_ = std::move(ui.state().app);
}

} // namespace
} // namespace studio::app::testing

// The tick looks at the background services in a fixed order, and what a later one says stands over what an
// earlier one said in the same tick: the run service, the asset transfer, the distribution image, then the search.
// Each case lets some of them finish before one tick and reads the notice the user is left with.

#include "app/app_fixture.hpp"

#include <studio/app/search_in_files/panel.hpp>

#include <core/channel.hpp>

namespace studio::app::testing {
namespace {

class TickOrder : public StudioFixture {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(make_demo_project());
        start(root_.string());
    }

    // A worker's result already sent, as a finished transfer or image leaves it.
    static core::Receiver<WorkerResult> finished(std::string said) {
        auto [tx, rx] = core::channel<WorkerResult>();
        tx.send(WorkerResult(std::move(said)));
        return std::move(rx);
    }

    // A look for a definition that found none, finished.
    void definition_search_found_nothing(std::string word) {
        auto [tx, rx] = core::channel<search_in_files::Outcome>();
        search_in_files::Outcome outcome;
        outcome.generation = app_->search.generation;
        outcome.result = services::search::Results{};
        tx.send(std::move(outcome));
        search_in_files::RunningSearch running{.kind = search_in_files::SearchKind::Definition,
                                               .label = std::move(word),
                                               .receiver = std::move(rx),
                                               .generation = app_->search.generation};
        app_->search.running.emplace(std::move(running));
    }

    std::string notice() const { return app_->notice ? app_->notice->text : std::string("(none)"); }
};

TEST_F(TickOrder, WhatFinishesTogetherIsSaidInTheTicksOrder) {
    const std::string searched = "no definition of border_colour in the project, attached folders or include paths";
    struct Case {
        const char* name;
        bool assets;
        bool image;
        bool search;
        std::string last_said;
    };
    const Case cases[] = {
        {"the image after the transfer", true, true, false, "image made"},
        {"the search after the transfer", true, false, true, searched},
        {"the search after the image", false, true, true, searched},
        {"the search after both", true, true, true, searched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app_->notice.reset();
        if (c.assets)
            app_->asset_result = finished("assets sent");
        if (c.image)
            app_->image_result = finished("image made");
        if (c.search)
            definition_search_found_nothing("border_colour");
        send(msg::Tick{});
        EXPECT_EQ(notice(), c.last_said);
        EXPECT_FALSE(app_->asset_result || app_->image_result || app_->search.running) << "every answer was taken";
    }
}

} // namespace
} // namespace studio::app::testing

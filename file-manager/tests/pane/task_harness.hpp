#pragma once

// Running the file manager's background tasks in tests: either their blocking jobs right here, or
// through the toolkit's real runtime without a window.

#include <file_manager/pane/pane_tasks.hpp>

#include <gui/gui.hpp>
#include <gui/headless.hpp>

#include <gtest/gtest.h>

#include <variant>
#include <vector>

namespace file_manager::task_harness {

// The messages of a task's blocking jobs, run on the calling thread.
template <class M> std::vector<M> run_jobs(const gui::Task<M>& task) {
    std::vector<M> out;
    for (const auto& action : task.actions()) {
        if (auto* job = std::get_if<gui::TaskAction::Blocking>(&action.kind)) {
            out.push_back(std::any_cast<M>(job->job(job->token)));
        }
    }
    return out;
}

template <class M> M run_one(const gui::Task<M>& task) {
    auto all = run_jobs(task);
    EXPECT_EQ(all.size(), 1u);
    return all.front();
}

// An application that only records what the pane tasks deliver.
using PaneMessage = std::variant<Refreshed, Listed, ChildrenListed>;
struct NoState {};
using Recorder = gui::Headless<NoState, PaneMessage>;

inline gui::Application<NoState, PaneMessage> recording_app() {
    gui::Application<NoState, PaneMessage> app;
    app.update = [](NoState&, PaneMessage) -> gui::Task<PaneMessage> { return {}; };
    app.view = [](const NoState&) -> gui::Element<PaneMessage> { return gui::space(); };
    return app;
}

template <class M> gui::Task<PaneMessage> as_message(gui::Task<M> task) {
    return task.map([](M m) { return PaneMessage(std::move(m)); });
}

} // namespace file_manager::task_harness

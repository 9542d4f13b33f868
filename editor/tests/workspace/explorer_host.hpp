#pragma once

// An editor bound to a workspace whose listings go through a real read helper, driven as a host drives
// it, with the explorer's clock moved by hand.

#include "app/app_fixtures.hpp"
#include "support/processes.hpp"

#include <editor/io/editor_io.hpp>
#include <editor/workspace/explorer.hpp>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace editor::testing {

class ExplorerHost {
  public:
    explicit ExplorerHost(std::vector<workspace::Root> roots) : io_(TAMLORE_CORVANA_EXE), editor_(fresh_editor()) {
        editor_.bind_workspace(workspace::ExplorerState(1, std::move(roots), {}, [now = now_] { return *now; }));
    }

    app::EditorApp& editor() { return editor_; }
    workspace::ExplorerState& explorer() { return *editor_.explorer; }
    workspace::ExplorerTime start() const { return start_; }

    // A message through the editor's update, then its requests handed to the helper.
    void send(app::ExplorerMessage message) {
        (void)app::update(editor_, app::msg::Explorer{std::move(message)});
        io::deliver(io_, editor_, io_.drain(editor_));
    }
    // The host's timer firing `after` the workspace was bound.
    void tick(std::chrono::milliseconds after) { send(app::explorer_msg::Tick{start_ + after}); }

    // Collects the helper's answers until the check holds.
    bool answered(const std::function<bool()>& check) {
        return eventually([&] {
            auto done = io_.poll(editor_);
            const auto start = std::chrono::steady_clock::now();
            io::deliver(io_, editor_, std::move(done));
            longest_ = std::max(longest_, std::chrono::steady_clock::now() - start);
            return check();
        });
    }
    // The longest hand-over of answers to the editor so far.
    std::chrono::steady_clock::duration longest_update() const { return longest_; }

    const workspace::Row* row(const std::string& label) {
        for (const workspace::Row& row : explorer().rows())
            if (row.label == label)
                return &row;
        return nullptr;
    }
    // Presses the row with that label; it must be there.
    void click(const std::string& label) {
        const workspace::Row* found = row(label);
        ASSERT_NE(found, nullptr) << label;
        send(app::explorer_msg::Clicked{found->id});
    }

  private:
    std::shared_ptr<workspace::ExplorerTime> now_ =
        std::make_shared<workspace::ExplorerTime>(std::chrono::steady_clock::now());
    workspace::ExplorerTime start_ = *now_;
    io::EditorIo io_;
    app::EditorApp editor_;
    std::chrono::steady_clock::duration longest_{};
};

} // namespace editor::testing

// The dock at its fullest: 200 notices, and a queue with a running job, waiting jobs and 50 finished
// rows, some with very long texts. Every row shows whole inside the dock, one below the other, and
// scrolling reaches the last one.

#include <file_manager/app/chrome/window_view.hpp>
#include <file_manager/sources/local_provider.hpp>

#include "window_fixture.hpp"

#include <gui/headless.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <fstream>

namespace file_manager::chrome::window_tests {
namespace {

struct DockScroll {
    QRectF viewport;
    QRectF content;
    QPointF translation;
};

// The dock's scrollable as laid out; with `to_end` it is also moved to its end (seen from the next frame).
DockScroll dock_scroll(Ui& ui, bool to_end = false) {
    struct Finder : gui::Operation {
        bool to_end = false;
        std::optional<DockScroll> found;
        void scrollable(const std::optional<gui::Id>& id, const QRectF& bounds, const QRectF& content,
                        QPointF translation, gui::ScrollTarget& target) override {
            if (id != gui::Id("fm-dock-scroll"))
                return;
            found = DockScroll{bounds, content, translation};
            if (to_end)
                target.snap_to({std::nullopt, 1.0f});
        }
    };
    auto finder = std::make_shared<Finder>();
    finder->to_end = to_end;
    ui->runtime().run_task({gui::TaskAction{gui::TaskAction::Operate{finder}, {}}});
    EXPECT_TRUE(finder->found.has_value()) << "the dock body is shown";
    return finder->found.value_or(DockScroll{});
}

using Placed = std::pair<QRectF, std::string>;

// The texts laid out inside the dock's scrolled content, top to bottom.
std::vector<Placed> dock_texts(Ui& ui, const DockScroll& dock) {
    std::vector<Placed> inside;
    for (auto& [bounds, text] : texts_in(ui))
        if (bounds.top() >= dock.content.top() - 0.5 && bounds.left() >= dock.viewport.left() - 0.5)
            inside.emplace_back(bounds, std::move(text));
    std::stable_sort(inside.begin(), inside.end(),
                     [](const Placed& a, const Placed& b) { return a.first.top() < b.first.top(); });
    return inside;
}

// Each row lies wholly below the one before it, and nothing reaches past the dock's sides.
void expect_stacked_and_inside(const std::vector<Placed>& rows, const DockScroll& dock, bool stacked = true) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& [bounds, text] = rows[i];
        EXPECT_GE(bounds.left(), dock.viewport.left()) << text.substr(0, 40);
        EXPECT_LE(bounds.right(), dock.viewport.right() + 0.5) << text.substr(0, 40) << " is cut at the right";
        EXPECT_LE(bounds.bottom(), dock.content.bottom() + 0.5) << text.substr(0, 40) << " lies past the content";
        if (stacked && i > 0) {
            EXPECT_GE(bounds.top(), rows[i - 1].first.bottom() - 0.5)
                << text.substr(0, 40) << " overlaps " << rows[i - 1].second.substr(0, 40);
        }
    }
}

// Snapped to its end, the dock shows the bottom of its last row inside its viewport.
void expect_last_row_reachable(Ui& ui, const QRectF& last) {
    dock_scroll(ui, true);
    ui->render();
    const DockScroll moved = dock_scroll(ui);
    EXPECT_NEAR(moved.translation.y(), moved.content.height() - moved.viewport.height(), 1.0);
    const double shown_bottom = last.bottom() - moved.translation.y();
    EXPECT_LE(shown_bottom, moved.viewport.bottom() + 0.5);
    EXPECT_GE(shown_bottom, moved.viewport.top());
}

const Placed* first_starting(const std::vector<Placed>& texts, std::string_view prefix, double row_top,
                             double row_bottom) {
    for (const Placed& placed : texts)
        if (placed.second.starts_with(prefix) && placed.first.center().y() >= row_top &&
            placed.first.center().y() <= row_bottom)
            return &placed;
    return nullptr;
}

TEST_F(WindowView, TwoHundredNoticesEachShowWholeInOrderAndTheLastIsReachable) {
    const std::string long_words = [] {
        std::string text;
        while (text.size() < 4000)
            text += "could not copy '/media/disk/folder/program.prg' ";
        return text;
    }();
    const std::string long_path = "/media/" + std::string(3990, 'x');
    for (int i = 0; i < 250; ++i) {
        std::string text = fmt::format("Notice {}: ", i);
        if (i % 40 == 7)
            text += long_words;
        else if (i % 40 == 19)
            text += long_path;
        else
            text += "Copied 'a' to 'b'.";
        app().notify(std::move(text), static_cast<NoticeTone>(i % 3));
    }
    ASSERT_EQ(app().notices.size(), 200u);
    app().dock_tab = app::DockTab::Notices;
    app().dock_hidden = false;

    Ui window = ui();
    const DockScroll dock = dock_scroll(window);
    EXPECT_NEAR(dock.viewport.height(), dock_body_height(app().text_size), 0.5);
    const auto tabs = text_bounds(window, "Notices");
    ASSERT_TRUE(tabs.has_value());
    EXPECT_LE(tabs->bottom(), dock.viewport.top()) << "the header stays above the body";

    const std::vector<Placed> texts = dock_texts(window, dock);
    std::vector<Placed> rows;
    for (const Placed& placed : texts)
        if (placed.second.starts_with("Notice "))
            rows.push_back(placed);
    ASSERT_EQ(rows.size(), 200u);
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_TRUE(rows[i].second.starts_with(fmt::format("Notice {}: ", i + 50))) << rows[i].second.substr(0, 40);
    expect_stacked_and_inside(rows, dock);

    // Each row starts with its kind's glyph, on the row's first line and left of its text.
    std::size_t glyphs = 0;
    for (const Placed& placed : texts) {
        if (placed.second != "!" && placed.second != "✕")
            continue;
        ++glyphs;
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const Placed& r) {
            return placed.first.center().y() >= r.first.top() && placed.first.center().y() <= r.first.bottom();
        });
        ASSERT_NE(row, rows.end()) << "a glyph beside no notice";
        EXPECT_LE(placed.first.right(), row->first.left());
        EXPECT_NEAR(placed.first.top(), row->first.top(), 1.0);
        const auto number = std::stoi(row->second.substr(7));
        EXPECT_EQ(placed.second, number % 3 == 1 ? "!" : "✕") << row->second.substr(0, 40);
    }
    EXPECT_EQ(glyphs, 133u) << "every attention and failure notice among the 200 kept has its glyph";
    expect_last_row_reachable(window, rows.back().first);
}

TEST_F(WindowView, AFullQueueShowsEveryRowWithItsStatusAndCancelInsideTheDock) {
    // A name as long as the disk allows makes every label longer than the dock is wide.
    const std::string name = std::string(200, 'n') + ".prg";
    std::ofstream(harness.left_folder() / name) << "bytes";
    const Entry source = *LocalProvider::entry(local_location_id(harness.left_folder()), harness.left_folder() / name);
    const Location destination = app::testing::local_location(harness.right_folder());
    // The first job runs and waits for an approval nobody collects while the dock is drawn; the next 55
    // are cancelled while waiting (the oldest five pushed out by newer finished rows), two stay queued.
    std::vector<std::uint64_t> unfinished{app().queue.enqueue({source}, destination, 0, false)};
    for (int i = 0; i < 55; ++i)
        app().queue.cancel(app().queue.enqueue({source, source}, destination, 0, false));
    unfinished.push_back(app().queue.enqueue({source}, destination, 0, false));
    unfinished.push_back(app().queue.enqueue({source}, destination, 0, true));
    ASSERT_EQ(app().queue.rows().size(), 53u);
    app().dock_tab = app::DockTab::Queue;
    app().dock_hidden = false;

    struct Case {
        float width;
        float text_size;
    };
    for (const Case c : {Case{1024, 13}, Case{420, 13}, Case{520, 20}}) {
        SCOPED_TRACE(fmt::format("{} wide at {} points", c.width, c.text_size));
        size(c.width, 768);
        app().text_size = c.text_size;
        const float s = chrome_scale(c.text_size);
        Ui window = ui();
        const DockScroll dock = dock_scroll(window);
        EXPECT_NEAR(dock.viewport.height(), dock_body_height(c.text_size), 0.5) << "the body keeps its height";
        const std::vector<Placed> texts = dock_texts(window, dock);
        std::vector<Placed> labels;
        for (const Placed& placed : texts)
            if (placed.second.starts_with("Copy ") || placed.second.starts_with("Move "))
                labels.push_back(placed);
        ASSERT_EQ(labels.size(), 53u);
        expect_stacked_and_inside(labels, dock);
        expect_stacked_and_inside(texts, dock, false);

        std::size_t cancels = 0;
        std::size_t cancelled = 0;
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const QRectF& label = labels[i].first;
            const double top = label.top() - 4;
            const double bottom = label.bottom() + 4;
            const std::string expected_status = i == 0 ? "Running" : i < 3 ? "Waiting" : "Cancelled";
            const Placed* status = first_starting(texts, expected_status, top, bottom);
            ASSERT_NE(status, nullptr) << "row " << i << " shows no " << expected_status;
            EXPECT_GT(status->first.left(), label.right()) << "row " << i;
            const Placed* cancel = nullptr;
            for (const Placed& placed : texts)
                if (placed.second == "Cancel" && placed.first.center().y() >= top &&
                    placed.first.center().y() <= bottom)
                    cancel = &placed;
            if (i < 3) {
                ASSERT_NE(cancel, nullptr) << "row " << i << " can be cancelled";
                EXPECT_GT(cancel->first.left(), status->first.right()) << "row " << i;
                // The button's frame lies its padding beyond its label, still inside the dock.
                EXPECT_LE(cancel->first.right() + 10 * s, dock.viewport.right() + 0.5) << "row " << i;
                ++cancels;
            } else {
                EXPECT_EQ(cancel, nullptr) << "a finished row " << i << " offers no Cancel";
                ++cancelled;
            }
            // A label too long for the row is shortened in the middle; its full text is the tooltip's.
            if (i < 3) {
                EXPECT_NE(labels[i].second.find("…"), std::string::npos) << "row " << i << " is shortened";
                EXPECT_TRUE(labels[i].second.starts_with(i == 2 ? "Move 'n" : "Copy 'n")) << labels[i].second;
            }
        }
        EXPECT_EQ(cancels, 3u);
        EXPECT_EQ(cancelled, 50u) << "finished rows stop at 50";
        const auto clear = text_bounds(window, "Clear finished");
        ASSERT_TRUE(clear.has_value());
        EXPECT_GE(clear->top(), labels.back().first.bottom());
        expect_last_row_reachable(window, *clear);
    }
    // Every job still waiting is cancelled first so none starts; the running one ends at its next look
    // at the cancel flag while it waits for its approval.
    for (auto it = unfinished.rbegin(); it != unfinished.rend(); ++it)
        app().queue.cancel(*it);
    harness.finish_transfers();
    EXPECT_FALSE(app().queue.has_active());
    EXPECT_FALSE(std::filesystem::exists(harness.right_folder() / name)) << "a cancelled job copies nothing";
}

} // namespace
} // namespace file_manager::chrome::window_tests

// The dock at its fullest: 200 notices, some with very long texts. Every row shows whole inside the
// dock, one below the other, and scrolling reaches the last one.

#include <file_manager/app/chrome/window_view.hpp>

#include "window_fixture.hpp"

#include <gui/headless.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>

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
void expect_stacked_and_inside(const std::vector<Placed>& rows, const DockScroll& dock) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& [bounds, text] = rows[i];
        EXPECT_GE(bounds.left(), dock.viewport.left()) << text.substr(0, 40);
        EXPECT_LE(bounds.right(), dock.viewport.right() + 0.5) << text.substr(0, 40) << " is cut at the right";
        EXPECT_LE(bounds.bottom(), dock.content.bottom() + 0.5) << text.substr(0, 40) << " lies past the content";
        if (i > 0) {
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

} // namespace
} // namespace file_manager::chrome::window_tests

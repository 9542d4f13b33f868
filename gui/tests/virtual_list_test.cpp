#include "gui/gui.hpp"
#include "test_app.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace virtual_list_test {
namespace {

using gui::RowIndex;

struct Selected {
    RowIndex row;
    friend bool operator==(const Selected&, const Selected&) = default;
};
using Message = std::variant<Selected>;
using Element = gui::Element<Message>;

struct State {
    RowIndex count = 1'000'000;
    std::optional<RowIndex> selected;
    std::shared_ptr<std::vector<RowIndex>> built = std::make_shared<std::vector<RowIndex>>();
};

gui::Application<State, Message> list_app() {
    gui::Application<State, Message> app;
    app.update = [](State& state, Message message) -> gui::Task<Message> {
        state.selected = std::get<Selected>(message).row;
        return {};
    };
    app.view = [](const State& state) -> Element {
        return gui::virtual_list<Message>(state.count, 20.0f,
                                          [built = state.built](RowIndex i) -> Element {
                                              built->push_back(i);
                                              return gui::text("row " + std::to_string(i)).size(12);
                                          })
            .id(gui::Id("rows"))
            .selected(state.selected)
            .on_select([](RowIndex row) { return Message(Selected{row}); });
    };
    return app;
}

using Headless = gui::Headless<State, Message>;

// The rows the builder was asked for since the last look, smallest and largest.
std::pair<RowIndex, RowIndex> built_range(State& state) {
    auto& built = *state.built;
    EXPECT_FALSE(built.empty());
    const auto [low, high] = std::minmax_element(built.begin(), built.end());
    std::pair<RowIndex, RowIndex> range{*low, *high};
    built.clear();
    return range;
}

TEST(VirtualList, BuildsOnlyTheRowsInTheViewportOfAMillion) {
    Headless ui(State{}, list_app(), QSize(200, 100)); // five rows of 20 pixels show
    EXPECT_LE(ui.state().built->size(), 8u);
    EXPECT_EQ(built_range(ui.state()), (std::pair<RowIndex, RowIndex>{0, 6}));

    // An update that changed nothing shown builds no view; the scroll builds only the new rows.
    ui.run_task(
        gui::Task<Message>::batch({gui::Task<Message>::unchanged(), gui::scroll_to_row(gui::Id("rows"), 500'000)}));
    EXPECT_LE(ui.state().built->size(), 9u);
    const auto [low, high] = built_range(ui.state());
    EXPECT_GE(low, 499'990);
    EXPECT_LE(high, 500'003);

    // A wheel notch builds only the rows that came into view.
    ui->scroll({50, 50}, {gui::ScrollDelta::Unit::Lines, 0, -1});
    EXPECT_LE(ui.state().built->size(), 4u);
    ui->render();
    EXPECT_LE(ui.state().built->size(), 4u);
}

TEST(VirtualList, ClicksSelectTheRowUnderThePointerWhereverTheListIsScrolled) {
    Headless ui(State{}, list_app(), QSize(200, 100));
    ui->click({50, 45});
    ui->scroll({50, 50}, {gui::ScrollDelta::Unit::Lines, 0, -1}); // 60 pixels: three rows
    ui->click({50, 5});
    ui.run_task(gui::scroll_to_row(gui::Id("rows"), 999'999));
    ui->click({50, 95});
    ui.run_task(gui::snap_to(gui::Id("rows"), {std::nullopt, 0.5f}));
    ui->click({50, 1});
    // Half of 20,000,000 − 100 pixels is row 499,997 and a half.
    EXPECT_EQ(ui.take_messages(),
              (std::vector<Message>{Selected{2}, Selected{3}, Selected{999'999}, Selected{499'997}}));
    EXPECT_EQ(ui.state().selected, 499'997);
}

TEST(VirtualList, KeysPageTheSelectionAndKeepItInView) {
    Headless ui(State{}, list_app(), QSize(200, 100));
    auto key = [&](gui::NamedKey named) { ui->press_key(gui::Key::named(named)); };
    key(gui::NamedKey::ArrowDown); // not focused yet: nothing
    EXPECT_TRUE(ui.messages().empty());
    ui->click({50, 5});          // focuses the list and selects row 0
    key(gui::NamedKey::ArrowUp); // already at the top: nothing new
    key(gui::NamedKey::ArrowDown);
    key(gui::NamedKey::PageDown); // a page is the rows in view less one: four
    key(gui::NamedKey::End);
    key(gui::NamedKey::PageUp);
    key(gui::NamedKey::Home);
    EXPECT_EQ(ui.take_messages(), (std::vector<Message>{Selected{0}, Selected{1}, Selected{5}, Selected{999'999},
                                                        Selected{999'995}, Selected{0}}));
    key(gui::NamedKey::End);
    ui.take_messages();
    // The selected last row is in view: a click on the bottom row selects it again.
    ui->click({50, 95});
    EXPECT_EQ(ui.take_messages(), std::vector<Message>{Selected{999'999}});
    ui.run_task(gui::focus(gui::Id("rows")));
    key(gui::NamedKey::ArrowUp);
    EXPECT_EQ(ui.take_messages(), std::vector<Message>{Selected{999'998}});
}

TEST(VirtualListBadInput, RowsOutsideTheListAreRefusedWithOneLine) {
    std::vector<std::string> lines;
    auto previous = gui::set_log_sink([&](std::string_view line) { lines.emplace_back(line); });
    {
        State state;
        state.selected = -1;
        Headless ui(std::move(state), list_app(), QSize(200, 100));
        ui.state().built->clear();
        ui.run_task(gui::scroll_to_row(gui::Id("rows"), -1));
        ui.run_task(gui::scroll_to_row(gui::Id("rows"), 1'000'000));
        EXPECT_EQ(lines.size(), 2u);
        EXPECT_LE(built_range(ui.state()).second, 6); // nothing scrolled
        ui->click({50, 5});
        ui->press_key(gui::Key::named(gui::NamedKey::ArrowDown)); // from the row in view, not from −1
        EXPECT_EQ(ui.take_messages(), (std::vector<Message>{Selected{0}, Selected{1}}));

        ui.state().count = 0;
        ui.state().selected = 7;
        ui.run_task({});
        ui->press_key(gui::Key::named(gui::NamedKey::End));
        ui->click({50, 5});
        ui->render();
        EXPECT_TRUE(ui.take_messages().empty());
    }
    gui::set_log_sink(previous);
}

TEST(VirtualList, TheSelectedRowIsHighlighted) {
    State state;
    state.selected = 2;
    Headless ui(std::move(state), list_app(), QSize(200, 100));
    const QImage image = ui->render();
    EXPECT_NE(image.pixelColor(150, 50), image.pixelColor(150, 10)); // row 2 spans 40–60
    EXPECT_EQ(image.pixelColor(150, 10), image.pixelColor(150, 70));
}

} // namespace
} // namespace virtual_list_test

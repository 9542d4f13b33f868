/*
 * Checks how much work the gui runtime repeats when state, focus, scroll position or the pointer
 * changes. The tests drive an application through a headless harness, copy the build, layout, draw
 * and view counters, perform one action and compare. The counters sit behind shared pointers in
 * the application state, so widgets can raise them from const methods while a test reads the same
 * maps. Most tests use four lazy groups, each keyed by its own version number, so one message can
 * change one group and leave the rest alone. A last test covers messages whose type does not match
 * the application's.
 */
#include "test_app.hpp"

#include <gtest/gtest.h>

#include <map>

namespace incremental_test {
namespace {

using gui::Length;

// Counts how often each labelled leaf is laid out and drawn.
struct Counts {
    // Tests read live counts with operator[], which gives 0 for a label not seen yet, and
    // snapshots with at(), which throws if the label was never counted.
    std::map<std::string, int> layouts;
    std::map<std::string, int> draws;
};

class CountingLeaf final : public gui::Widget {
  public:
    CountingLeaf(std::string label, std::shared_ptr<Counts> counts)
        : label_(std::move(label)), counts_(std::move(counts)) {}
    gui::Length width() const override { return Length::fixed(40); }
    gui::Length height() const override { return Length::fixed(20); }
    gui::Node layout(gui::Tree&, const gui::Limits&) const override {
        // Layout is const, but only the pointer is const here, not the Counts it points to, so the
        // increment is allowed.
        ++counts_->layouts[label_];
        return gui::Node::leaf(QSizeF(40, 20));
    }
    void draw(const gui::Tree&, gui::DrawContext&, const gui::Node&) const override { ++counts_->draws[label_]; }

  private:
    std::string label_;
    std::shared_ptr<Counts> counts_;
};

struct Bump {
    // Indexes State::versions with no bounds check, so it must be 0 to 3.
    int group;
};
struct Tick {};
struct Typed {
    std::string text;
};
using Message = std::variant<Bump, Tick, Typed>;
using Element = gui::Element<Message>;

struct State {
    // One version per group, used as that group's lazy key. Raising an entry is what makes its
    // group build again.
    std::vector<int> versions = std::vector<int>(4, 0);
    std::string text;
    // Copying a State copies the pointer, so every copy and every leaf built from it count into
    // the same maps.
    std::shared_ptr<Counts> counts = std::make_shared<Counts>();
    std::shared_ptr<std::map<int, int>> builds = std::make_shared<std::map<int, int>>();
    // A plain int, unlike the shared counters: each State copy has its own, so it must be read
    // from the state the application runs on.
    int subscriptions = 0;
};

// The four groups in a column, or in a column that scrolls (its content is laid out without a height limit).
gui::Application<State, Message> groups_app(bool scrolled = false) {
    gui::Application<State, Message> app;
    app.update = [](State& state, Message message) -> gui::Task<Message> {
        if (auto* bump = std::get_if<Bump>(&message))
            ++state.versions[static_cast<std::size_t>(bump->group)];
        if (auto* typed = std::get_if<Typed>(&message))
            state.text = typed->text;
        // A Tick leaves the state alone and says so. With an empty task instead, each tick would
        // count as a change and the view would be built again.
        if (std::holds_alternative<Tick>(message))
            return gui::unchanged();
        return {};
    };
    app.view = [scrolled](const State& state) -> Element {
        std::vector<Element> groups;
        for (int g = 0; g < 4; ++g) {
            groups.push_back(
                gui::lazy<Message>(state.versions[static_cast<std::size_t>(g)], [g, &state](int version) -> Element {
                    // Counts runs of the builder, not of the view: the view can run again while a
                    // group whose key holds adds nothing here.
                    ++(*state.builds)[g];
                    // The version is part of the label, so a rebuilt leaf starts a fresh count:
                    // after Bump{0}, group 0 counts under "0.1" and "0.0" stops growing.
                    const std::string label = std::to_string(g) + "." + std::to_string(version);
                    return gui::row<Message>({
                        gui::button<Message>(Element(std::make_shared<CountingLeaf>(label, state.counts)))
                            .on_press(Bump{g}),
                        gui::text_input<Message>("", state.text)
                            .id(gui::Id("field-" + std::to_string(g)))
                            .width(Length::fixed(80))
                            .on_input([](std::string v) { return Message(Typed{std::move(v)}); }),
                    });
                }));
        }
        Element column = gui::column<Message>(std::move(groups)).spacing(4);
        if (!scrolled)
            return column;
        return gui::scrollable<Message>(std::move(column)).width(Length::fill()).height(Length::fill());
    };
    app.subscription = [](const State& state) {
        // The callback gets a const State, so the count needs a cast. That is valid only while the
        // state object itself was not created const.
        const_cast<State&>(state).subscriptions++;
        return gui::every(std::chrono::milliseconds(10), [](gui::Clock::time_point) { return Message(Tick{}); });
    };
    return app;
}

using Headless = gui::Headless<State, Message>;

// The parameter is passed to groups_app: false for the plain column, true for the scrollable one.
class Lazy : public ::testing::TestWithParam<bool> {};

TEST_P(Lazy, ASubtreeWhoseKeyHoldsIsNotRebuiltReLaidOutOrRedrawnAndKeepsItsState) {
    Headless ui(State{}, groups_app(GetParam()), QSize(400, 300));
    // Group 2's field gets focus; its state must survive the other groups' changes.
    ui.run_task(gui::focus(gui::Id("field-2")));
    ui->render();
    // counts is a live reference, while builds and layouts below are copies that stay at their
    // values from before the message.
    auto& counts = *ui.state().counts;
    const auto builds = *ui.state().builds;
    const auto layouts = counts.layouts;
    ui.run_task(gui::Task<Message>::done(Bump{0})); // group 0's version changes
    EXPECT_EQ((*ui.state().builds)[0], builds.at(0) + 1);
    for (int g : {1, 2, 3})
        EXPECT_EQ((*ui.state().builds)[g], builds.at(g)) << g;
    EXPECT_EQ(counts.layouts["1.0"], layouts.at("1.0"));
    EXPECT_EQ(counts.layouts["3.0"], layouts.at("3.0"));
    // The label "0.1" did not exist before the message, so 1 means the new subtree was laid out
    // exactly once.
    EXPECT_EQ(counts.layouts["0.1"], 1);
    const auto draws = counts.draws;
    // One draw from the first render; handling the message has drawn nothing by itself.
    EXPECT_EQ(draws.at("3.0"), 1);
    ui->render();
    EXPECT_EQ(counts.draws["0.1"], 1);
    EXPECT_EQ(counts.draws["3.0"], draws.at("3.0")); // painted from its kept picture
    // The focused field in group 2 still takes the keys.
    ui->type_text("x");
    // Had group 2 lost its focus, no Typed message would arrive and the text would still be empty.
    EXPECT_EQ(ui.state().text, "x");
}

TEST_P(Lazy, AnOperationKeepsTheLayoutAndPictureOfEverySubtreeItDoesNotChange) {
    Headless ui(State{}, groups_app(GetParam()), QSize(400, 300));
    ui->render();
    auto& counts = *ui.state().counts;
    auto layouts = counts.layouts;
    auto draws = counts.draws;
    // Focusing group 2's field changes group 2 only.
    ui.run_task(gui::focus(gui::Id("field-2")));
    ui->render();
    // Focus does not change the version, so the leaf keeps the label "2.0" and the extra work
    // shows as a higher count under it.
    EXPECT_GT(counts.layouts["2.0"], layouts.at("2.0"));
    EXPECT_GT(counts.draws["2.0"], draws.at("2.0"));
    for (const char* kept : {"0.0", "1.0", "3.0"}) {
        EXPECT_EQ(counts.layouts[kept], layouts.at(kept)) << kept;
        EXPECT_EQ(counts.draws[kept], draws.at(kept)) << kept;
    }
    // Moving the focus to group 1 changes group 1 and group 2, which loses it.
    layouts = counts.layouts;
    draws = counts.draws;
    ui.run_task(gui::focus(gui::Id("field-1")));
    ui->render();
    for (const char* changed : {"1.0", "2.0"}) {
        EXPECT_GT(counts.layouts[changed], layouts.at(changed)) << changed;
        EXPECT_GT(counts.draws[changed], draws.at(changed)) << changed;
    }
    for (const char* kept : {"0.0", "3.0"})
        EXPECT_EQ(counts.layouts[kept], layouts.at(kept)) << kept;
    // Operations that only look, or look for an id no widget has, change nothing.
    layouts = counts.layouts;
    draws = counts.draws;
    EXPECT_TRUE(ui->bounds_of(gui::Id("field-3")));
    ui.run_task(gui::scroll_to(gui::Id("nowhere"), gui::AbsoluteOffset{0, 40}));
    ui->render();
    EXPECT_EQ(counts.layouts, layouts);
    EXPECT_EQ(counts.draws, draws);
    // Focusing the focused field again puts its caret at the end: group 1 is laid out and drawn again.
    ui.run_task(gui::focus(gui::Id("field-1")));
    ui->render();
    EXPECT_GT(counts.layouts["1.0"], layouts.at("1.0"));
    EXPECT_GT(counts.draws["1.0"], draws.at("1.0"));
    for (const char* kept : {"0.0", "2.0", "3.0"}) {
        EXPECT_EQ(counts.layouts[kept], layouts.at(kept)) << kept;
        EXPECT_EQ(counts.draws[kept], draws.at(kept)) << kept;
    }
    ui->type_text("y");
    EXPECT_EQ(ui.state().text, "y");
}

INSTANTIATE_TEST_SUITE_P(InAColumnOrScrolled, Lazy, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Scrolled" : "Plain"; });

// A long page kept by a lazy element inside a scrollable: scrolling lays none of it out again, unless it
// holds a lazy column, whose rows coming into view are laid out.
TEST(LazyInAScrollable, ScrollingAroundAKeptSubtreeLaysItOutAgainOnlyWhereItDependsOnWhatIsInView) {
    for (const bool lazy_column : {false, true}) {
        SCOPED_TRACE(lazy_column ? "lazy column" : "plain column");
        gui::Application<State, Message> app;
        app.update = [](State&, Message) -> gui::Task<Message> { return {}; };
        app.view = [lazy_column](const State& state) -> Element {
            // The key is always 0, so scrolling never gives a reason to rebuild the page, and any
            // new layout must come from the column itself.
            Element page = gui::lazy<Message>(0, [&state, lazy_column](int) -> Element {
                std::vector<Element> rows;
                for (int i = 0; i < 100; ++i)
                    rows.push_back(Element(std::make_shared<CountingLeaf>("r" + std::to_string(i), state.counts)));
                return gui::column<Message>(std::move(rows)).lazy(lazy_column);
            });
            return gui::scrollable<Message>(std::move(page)).id(gui::Id("page")).height(Length::fixed(200));
        };
        Headless ui(State{}, app, QSize(400, 300));
        ui->render();
        const auto layouts = ui.state().counts->layouts;
        // Rows are 20 high. If they touch, offset 1000 puts r50 at the top (1000 / 20), and the
        // 200-high view ends at 1200, where r60 starts.
        ui.run_task(gui::scroll_by(gui::Id("page"), QPointF(0, 1000)));
        ui->render();
        auto& now = ui.state().counts->layouts;
        EXPECT_EQ(now["r0"], layouts.at("r0"));
        // A lazy column may not have laid out r60 before the scroll, so the snapshot may lack it
        // and at() could throw. The live count is checked instead.
        if (lazy_column)
            EXPECT_GE(now["r60"], 1);
        else
            EXPECT_EQ(now["r60"], layouts.at("r60"));
    }
}

TEST(Incremental, AnUnchangedUpdateBuildsNoViewAndNoSubscriptions) {
    Headless ui(State{}, groups_app(), QSize(400, 300));
    const auto views = ui->runtime().views_built();
    const int subscriptions = ui.state().subscriptions;
    ui->advance(std::chrono::milliseconds(100)); // ten ticks
    // Shows the ticks, one per 10 ms, really arrived; without this the unchanged counters below
    // could pass because nothing happened.
    EXPECT_EQ(ui.messages().size(), 10u);
    EXPECT_EQ(ui->runtime().views_built(), views);
    EXPECT_EQ(ui.state().subscriptions, subscriptions);
    // Lands on group 0's button and sends Bump{0}, a real change, which must build exactly one
    // more view.
    ui->click({20, 10});
    EXPECT_EQ(ui->runtime().views_built(), views + 1);
}

TEST(Incremental, PointerMovesOverAStaticViewBuildAndLayOutNothing) {
    Headless ui(State{}, groups_app(), QSize(400, 300));
    const auto views = ui->runtime().views_built();
    const auto layouts = ui.state().counts->layouts;
    // Spreads the pointer over and between the widgets: i = 43 gives x = 301 % 300 = 1 and y = 473
    // % 200 = 73.
    for (int i = 0; i < 50; ++i)
        ui->move_to({static_cast<double>(i * 7 % 300), static_cast<double>(i * 11 % 200)});
    ui->move_to({20, 10});
    EXPECT_EQ(ui->host().cursor_shape(), gui::CursorShape::Pointer); // hover still follows the pointer
    EXPECT_EQ(ui->runtime().views_built(), views);
    EXPECT_EQ(ui.state().counts->layouts, layouts);
}

TEST(BadInput, AMessageOfTheWrongTypeIsDroppedWithOneLine) {
    // A custom widget that publishes an int into an application whose messages are a variant.
    class WrongPublisher final : public gui::Widget {
      public:
        gui::Node layout(gui::Tree&, const gui::Limits&) const override { return gui::Node::leaf(QSizeF(50, 50)); }
        gui::EventStatus on_event(gui::Tree&, const gui::Event& event, const gui::Node& node, const gui::Cursor& cursor,
                                  gui::Shell& shell) const override {
            // Publishes only when the press is inside its own bounds, so a click reaches one of
            // the two widgets in the row, even though both return Ignored.
            if (gui::event_as<gui::mouse::ButtonPressed>(event) && cursor.is_over(node.bounds))
                shell.publish(std::any(42));
            return gui::EventStatus::Ignored;
        }
    };
    std::vector<std::string> lines;
    // The sink writes into lines by reference, so the previous sink must be put back before lines
    // goes out of scope. The inner block destroys the application first, while the sink is still
    // in place.
    auto previous = gui::set_log_sink([&](std::string_view line) { lines.emplace_back(line); });
    {
        gui::Application<State, Message> app = groups_app();
        app.view = [](const State&) -> Element {
            struct Child {};
            // This publisher sits behind a map from Child, so its int fails to match Child rather
            // than Message. The click at x = 10 tests the direct path and the one at x = 60 the
            // mapped path, with one log line each.
            gui::Element<Child> inner(std::make_shared<WrongPublisher>());
            return gui::row<Message>(
                {Element(std::make_shared<WrongPublisher>()), inner.map([](Child) { return Message(Tick{}); })});
        };
        Headless ui(State{}, app, QSize(200, 100));
        ui->click({10, 10});
        ui->click({60, 10});
        EXPECT_TRUE(ui.messages().empty());
        EXPECT_EQ(lines.size(), 2u);
        ui.run_task(gui::Task<Message>::done(Tick{})); // the runtime carries on
        // Only the Tick is recorded; the two dropped ints never count as messages.
        EXPECT_EQ(ui.messages().size(), 1u);
    }
    gui::set_log_sink(previous);
}

} // namespace
} // namespace incremental_test

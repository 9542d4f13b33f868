/*
 * Runs a small application headless and checks how a canvas that owns its state handles presses,
 * pointer moves, wheel turns, keys and replacement by another canvas. Input sent through Headless
 * reaches sketch_events, which changes the canvas's Sketch and may publish a Message; update logs
 * that message in State::seen, and view builds the elements from State. The Sketch is never part
 * of State, so the tests read seen for what was published and rendered pixels for what the canvas
 * remembers.
 */
#include "gui/gui.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace stateful_canvas_test {
namespace {

using gui::CanvasInput;
using gui::CanvasReply;

// std::variant can be compared only when each alternative can, so the defaulted comparisons here
// and below are what lets a test compare whole vectors of Message. The point is relative to the
// canvas, not to the window.
struct Clicked {
    int count;
    QPointF at;
    friend bool operator==(const Clicked&, const Clicked&) = default;
};
struct Typed {
    std::string text;
    friend bool operator==(const Typed&, const Typed&) = default;
};
struct Swap {
    friend bool operator==(const Swap&, const Swap&) = default;
};
using Message = std::variant<Clicked, Typed, Swap>;

// What the canvas keeps between frames: its presses, the last pointer place and wheel turns.
struct Sketch {
    int presses = 0;
    int released = 0;
    std::optional<QPointF> pointer;
    float wheel = 0;
};
// State of the canvas that Swap puts in place of the sketch. That canvas has no event handler, so
// presses stays 0 and it paints dark gray.
struct Other {
    int presses = 0;
};

struct State {
    int rebuilds = 0;
    bool other = false;
    std::vector<Message> seen;
};

// The first matching branch answers the event, except that a release is counted and then falls
// through to the empty reply at the end.
CanvasReply<Message> sketch_events(Sketch& sketch, const CanvasInput& input) {
    // Dereferencing position relies on over being true only when there is a position. The count
    // goes up before it is published, so the first press sends 1.
    if (gui::event_as<gui::mouse::ButtonPressed>(input.event) && input.over) {
        ++sketch.presses;
        return CanvasReply<Message>::publish(Clicked{sketch.presses, *input.position});
    }
    if (gui::event_as<gui::mouse::ButtonReleased>(input.event) && input.over)
        ++sketch.released;
    if (gui::event_as<gui::mouse::CursorMoved>(input.event)) {
        // Leaving the canvas clears the pointer, otherwise the mark would stay painted at the last
        // place inside.
        sketch.pointer = input.over ? input.position : std::nullopt;
        return {std::nullopt, false, true};
    }
    if (const auto* wheel = gui::event_as<gui::mouse::WheelScrolled>(input.event); wheel && input.over) {
        sketch.wheel += wheel->delta.y;
        return CanvasReply<Message>::captured();
    }
    // Unlike the mouse branches this one does not look at over: a focused canvas gets its keys
    // wherever the pointer is.
    if (const auto* key = gui::event_as<gui::keyboard::KeyPressed>(input.event))
        return CanvasReply<Message>::publish(Typed{key->text});
    return {};
}

gui::Application<State, Message> canvas_app() {
    gui::Application<State, Message> app;
    app.update = [](State& state, Message message) -> gui::Task<Message> {
        if (std::holds_alternative<Swap>(message))
            state.other = !state.other;
        // Swap is logged like the rest, so a check of seen made after a swap has to count it too.
        state.seen.push_back(std::move(message));
        ++state.rebuilds;
        return {};
    };
    app.view = [](const State& state) -> gui::Element<Message> {
        // Both branches are turned into Element so that the conditional has one type whichever
        // canvas is built.
        gui::Element<Message> canvas =
            state.other
                ? gui::Element<Message>(gui::stateful_canvas<Message, Other>(
                                            [](const Other& other, QPainter& painter, const QRectF& bounds) {
                                                painter.fillRect(bounds, other.presses ? Qt::red : Qt::darkGray);
                                            })
                                            .width(gui::Length::fixed(100))
                                            .height(gui::Length::fixed(50)))
                : gui::Element<Message>(
                      gui::stateful_canvas<Message, Sketch>(
                          [](const Sketch& sketch, QPainter& painter, const QRectF& bounds) {
                              // One 10-pixel square per press, and a mark where the pointer is.
                              for (int i = 0; i < sketch.presses; ++i)
                                  painter.fillRect(QRectF(bounds.left() + 10 * i, bounds.top(), 10, 10), Qt::blue);
                              // The pointer is relative to the canvas, so the corner of bounds is
                              // added back: (50, 20) is painted at window (50, 40).
                              if (sketch.pointer)
                                  painter.fillRect(QRectF(bounds.topLeft() + *sketch.pointer, QSizeF(2, 2)), Qt::green);
                          })
                          .on_event(sketch_events)
                          .id(gui::Id("sketch"))
                          .focusable()
                          .width(gui::Length::fixed(100))
                          .height(gui::Length::fixed(50)));
        // The spacer puts the canvas at y 20 to 70, so a press at window (15, 30) reaches
        // sketch_events as (15, 10).
        return gui::column<Message>({gui::space().height(gui::Length::fixed(20)), canvas});
    };
    return app;
}

using Headless = gui::Headless<State, Message>;

TEST(StatefulCanvas, KeepsItsStateAcrossViewsAndDrawsFromIt) {
    Headless ui(State{}, canvas_app(), QSize(200, 100));
    ui->click({15, 30});
    ui->click({25, 80}); // below the canvas: not its press
    ui->click({40, 45});
    EXPECT_EQ(ui.state().seen, (std::vector<Message>{Clicked{1, {15, 10}}, Clicked{2, {40, 25}}}));
    ui->move_to({50, 40});
    QImage image = ui->render();
    // Two presses fill x 0 to 20 at y 20 to 30, so x 5 and 15 are blue while x 25 still shows the
    // background.
    EXPECT_EQ(image.pixelColor(5, 25), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(15, 25), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(25, 25), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(50, 40), QColor(Qt::green));

    // Wheel turns over it are taken; the state changed without a message.
    ui->scroll({50, 40}, {gui::ScrollDelta::Unit::Lines, 0, 2});
    EXPECT_EQ(ui.state().seen.size(), 2u);

    // A canvas of another state type at the same place starts afresh, and so does the first
    // one when it comes back.
    ui.run_task(gui::Task<Message>::done(Swap{}));
    image = ui->render();
    EXPECT_EQ(image.pixelColor(5, 25), QColor(Qt::darkGray));
    ui.run_task(gui::Task<Message>::done(Swap{}));
    image = ui->render();
    // A Sketch that had kept its two presses would paint this pixel blue again.
    EXPECT_EQ(image.pixelColor(5, 25), QColor(Qt::white));
}

TEST(StatefulCanvas, KeysArriveOnlyWhileItHasTheFocus) {
    Headless ui(State{}, canvas_app(), QSize(200, 100));
    ui->press_key(gui::Key::character("a"), {}, "a");
    EXPECT_TRUE(ui.state().seen.empty());
    ui->click({10, 30});
    ui->press_key(gui::Key::character("b"), {}, "b");
    ui->click({150, 90}); // a press elsewhere takes the focus away
    ui->press_key(gui::Key::character("c"), {}, "c");
    // The focus task finds the canvas by its id, so keys reach it again without a press that would
    // add another Clicked.
    ui.run_task(gui::focus(gui::Id("sketch")));
    ui->press_key(gui::Key::character("d"), {}, "d");
    EXPECT_EQ(ui.state().seen, (std::vector<Message>{Clicked{1, {10, 10}}, Typed{"b"}, Typed{"d"}}));
}

} // namespace
} // namespace stateful_canvas_test

/*
 * Tests the runtime that ties state, view, subscriptions and tasks together. A message goes into
 * the application's update, which changes the state and may return a task; the view and
 * subscriptions then follow the new state. Most tests run this inside a headless window, while the
 * start tests use a host of their own that can claim not to be shown yet. Work on other threads is
 * awaited with wait_until(), and errors are checked through a captured log. Further down come
 * operations on the widget tree and repaints limited to an area.
 */
#include "test_app.hpp"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <stdexcept>
#include <thread>

namespace gui_test {
namespace {

using namespace std::chrono_literals;

Element empty_view(const State&) {
    return gui::space();
}

// An application whose view notes the value of each state it is built from.
gui::Application<State, Message> recording_app(std::vector<std::string>& viewed) {
    // The vector is captured by reference and has to outlive the application and the windows made
    // from it.
    return app([&viewed](const State& state) -> Element {
        viewed.push_back(state.value);
        return gui::space();
    });
}

// The answer must pass through the update before any view is built, so the user never sees a frame
// of the waiting state.
TEST(Start, WorkFinishedBeforeTheStartIsTakenInBeforeTheFirstView) {
    std::vector<std::string> viewed;
    auto application = recording_app(viewed);
    // Looks only at the state it is given: "read" yields one message "read answered", an empty
    // value yields none. That lets the same application serve both halves of the test.
    application.finished_before_start = [](const State& state) {
        return state.value.empty() ? std::vector<Message>{} : std::vector<Message>{Typed{state.value + " answered"}};
    };
    State waiting;
    waiting.value = "read";
    Headless ui(waiting, application, QSize(100, 100));
    EXPECT_EQ(ui.take_messages(), std::vector<Message>{Typed{"read answered"}});
    // One view, built with the answer in.
    EXPECT_EQ(viewed, std::vector<std::string>{"read answered"});
    EXPECT_EQ(ui->runtime().views_built(), 1);

    // Nothing finished: the first view is the state as made.
    viewed.clear();
    Headless idle(State{}, application, QSize(100, 100));
    EXPECT_TRUE(idle.take_messages().empty());
    EXPECT_EQ(viewed, std::vector<std::string>{""});
}

// A window the platform has not shown yet, until the test shows it.
class UnshownHost final : public gui::Host {
  public:
    bool shown = false;
    // Counts the requests for a repaint, so a test can tell that the runtime still asks for a
    // frame while its views are held back.
    int repaints = 0;
    QSize size() const override { return {100, 100}; }
    void set_title(const std::string&) override {}
    void request_repaint() override { ++repaints; }
    void resize(QSize) override {}
    void close() override {}
    void exit() override {}
    gui::Clipboard& clipboard() override { return clipboard_; }
    void set_cursor_shape(gui::CursorShape) override {}
    void set_input_method(const std::optional<gui::InputMethodRequest>&) override {}
    std::vector<std::string> choose_files(const gui::FileDialog&) override { return {}; }
    // The runtime asks this to decide whether a changed state is worth a view yet. While it is
    // false, views wait.
    bool shows_frames() const override { return shown; }

  private:
    // A member, because clipboard() hands out a reference that has to stay valid as long as the
    // host.
    gui::HeadlessHost::MemoryClipboard clipboard_;
};

// A runtime started for a window not shown yet, with a view that notes the states it is built from.
struct StartedUnshown {
    // The order of the members matters. The runtime is built from references to the ones above it,
    // so it has to be constructed after them and destroyed before them.
    std::vector<std::string> viewed;
    State state;
    UnshownHost host;
    gui::Runtime runtime{gui::erase_types(state, recording_app(viewed)), host};
    StartedUnshown() { runtime.start({}); }
};

// Messages change the state straight away, shown or not; only the view waits. The three updates
// therefore cost a single view, built from the last value.
TEST(Start, MessagesBeforeTheWindowIsShownBuildOneViewWhenItIsFirstPainted) {
    StartedUnshown started;
    // These names are bound to the members themselves, so changes made by the runtime show up in
    // them.
    auto& [viewed, state, host, runtime] = started;
    for (const char* value : {"one", "two", "three"})
        runtime.run_task(gui::Task<Message>::done(Typed{value}).actions());
    EXPECT_EQ(state.value, "three");
    EXPECT_TRUE(viewed.empty());
    EXPECT_GT(host.repaints, 0);

    host.shown = true;
    QImage frame(100, 100, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&frame);
        // Painting finds a view waiting and builds it first, so the first frame shows the newest
        // state.
        runtime.paint(painter);
    }
    EXPECT_EQ(viewed, std::vector<std::string>{"three"});
    EXPECT_EQ(runtime.views_built(), 1);

    // Once a frame is out, each message builds its view again at once.
    runtime.run_task(gui::Task<Message>::done(Typed{"four"}).actions());
    EXPECT_EQ(viewed.back(), "four");
    EXPECT_EQ(runtime.views_built(), 2);
}

// A key needs a widget to go to, so unlike a pointer move it cannot wait for the first frame.
TEST(Start, AKeyTypedBeforeTheWindowIsShownActsOnTheViewOfTheNewestState) {
    gui::ensure_gui_application();
    State state;
    UnshownHost host;
    gui::Runtime runtime(gui::erase_types(state, app([](const State& s) -> Element {
                                              return gui::text_input<Message>("", s.value)
                                                  .id(gui::Id("field"))
                                                  .on_input([](std::string v) { return Message(Typed{std::move(v)}); });
                                          })),
                         host);
    runtime.start({});
    runtime.run_task(gui::Task<Message>::done(Typed{"draft"}).actions());
    // No widget exists yet to take the focus. The request has to be kept and applied when the view
    // is finally built.
    runtime.run_task(gui::Task<Message>(gui::focus(gui::Id("field"))).actions());
    EXPECT_EQ(runtime.views_built(), 0);
    // A pointer that merely crosses the unshown window builds nothing.
    runtime.handle_event(gui::mouse::CursorMoved{QPointF(10, 10)});
    EXPECT_EQ(runtime.views_built(), 0);

    gui::keyboard::KeyPressed pressed;
    pressed.key = pressed.modified_key = gui::Key::character("x");
    pressed.text = "x";
    // This one call builds the view with "draft" in the field, gives the field the waiting focus
    // and then delivers the key. Had any of these been missed, the value would be "x" or still
    // "draft".
    runtime.handle_event(pressed);
    // The field the key reached was focused and held the draft.
    EXPECT_EQ(state.value, "draftx");
}

// Covers a window that never gets a first frame, for which painting cannot be what builds the
// waiting view.
TEST(Start, AWindowLeftUnshownBuildsItsViewsOnceItStopsWaitingForItsFirstFrame) {
    StartedUnshown started;
    auto& [viewed, state, host, runtime] = started;
    runtime.run_task(gui::Task<Message>::done(Typed{"one"}).actions());
    EXPECT_TRUE(viewed.empty());
    // As the window does when its wait for the first frame ends without one.
    host.shown = true;
    runtime.build_waiting_view();
    EXPECT_EQ(viewed, std::vector<std::string>{"one"});
    // Must not build a second view: the list checked at the end has one entry for each message.
    runtime.build_waiting_view(); // nothing waits any more
    runtime.run_task(gui::Task<Message>::done(Typed{"two"}).actions());
    EXPECT_EQ(viewed, (std::vector<std::string>{"one", "two"}));
}

// The timer fires every 5 ms of the window's simulated time: not at 4, once at 5, and at 10 and 15
// on the way to 17.
TEST(Subscriptions, TimerFiresRepeatedlyWhileTheStateAsksForIt) {
    State initial;
    initial.timer_on = true;
    Headless ui(initial, app(empty_view), QSize(100, 100));
    ui->advance(4ms);
    EXPECT_EQ(ui.state().ticks, 0);
    ui->advance(1ms);
    EXPECT_EQ(ui.state().ticks, 1);
    ui->advance(12ms); // every tick on the way fires, in order
    EXPECT_EQ(ui.state().ticks, 3);
    // Written directly into the state, past the update, so the runtime does not notice it until
    // the empty task below makes it look at the subscriptions again.
    ui.state().timer_on = false;
    ui.run_task({}); // the subscription is rebuilt after every update
    ui->advance(40ms);
    EXPECT_EQ(ui.state().ticks, 3);
}

// The same key takes two paths. Without focus it falls through to the subscription as Pressed;
// with the field focused it is used up there and comes back as Typed only.
TEST(Subscriptions, KeyPressesNoWidgetTookReachTheKeyboardSubscription) {
    auto application = app([](const State& state) -> Element {
        return gui::text_input<Message>("", state.value).id(gui::Id("field")).on_input([](std::string v) {
            return Message(Typed{std::move(v)});
        });
    });
    application.subscription = [](const State&) {
        return gui::on_key_press([](const gui::keyboard::KeyPressed& key) -> std::optional<Message> {
            // Named keys have to be told apart from characters; as_character() gives a null
            // pointer for a key that is not one.
            if (key.key.is_named(gui::NamedKey::F5))
                return Pressed{key.modifiers.control ? "ctrl+f5" : "f5"};
            if (const auto* c = key.key.as_character())
                return Pressed{*c};
            // An empty result publishes nothing for the key.
            return std::nullopt;
        });
    };
    Headless ui(State{}, application, QSize(200, 100));
    ui->press_key(gui::Key::named(gui::NamedKey::F5), {.control = true});
    ui->press_key(gui::Key::character("k"), {}, "k");
    EXPECT_EQ(ui.take_messages(), (std::vector<Message>{Pressed{"ctrl+f5"}, Pressed{"k"}}));
    ui.run_task(gui::focus(gui::Id("field")));
    ui->press_key(gui::Key::character("k"), {}, "k"); // the focused field takes it
    EXPECT_EQ(ui.take_messages(), std::vector<Message>{Typed{"k"}});
}

// A close request is only a message here. The window stays open until the application itself
// decides to close it, which leaves room to ask about unsaved work.
TEST(Subscriptions, CloseRequestReachesTheUpdateAsAMessage) {
    auto application = app(empty_view);
    application.subscription = [](const State&) { return gui::on_close_requested(Message(Pressed{"close"})); };
    Headless ui(State{}, application, QSize(100, 100));
    ui->send(gui::window::CloseRequested{});
    EXPECT_EQ(ui.take_messages(), std::vector<Message>{Pressed{"close"}});
    EXPECT_FALSE(ui->host().closed());
}

TEST(Tasks, BlockingJobsRunOffTheInterfaceThreadAndReturnAsMessages) {
    const auto interface_thread = std::this_thread::get_id();
    Headless ui(State{}, app(empty_view), QSize(100, 100));
    // Two jobs that wait for each other finish only if the pool grows beyond one thread.
    auto gate = std::make_shared<std::atomic<int>>(0);
    // The gate is shared by value, so it stays alive for the jobs even if the test ends early on a
    // failed assertion.
    auto job = [gate, interface_thread](int value) {
        return [gate, interface_thread, value] {
            if (std::this_thread::get_id() == interface_thread)
                throw std::logic_error("ran on the interface thread");
            // Each job counts itself in before it waits. Run one after the other on a single
            // thread, the first would wait for the second without end, and the wait below would
            // time out.
            gate->fetch_add(1);
            while (gate->load() < 2)
                std::this_thread::yield();
            return value;
        };
    };
    auto to_message = [](int v) { return Message(JobDone{v}); };
    ui.run_task(gui::Task<Message>::batch({gui::blocking(job(1), to_message), gui::blocking(job(2), to_message)}));
    ASSERT_TRUE(ui->wait_until([&] { return ui.state().results.size() == 2; }, 30s));
    // The jobs may finish in either order, so the results are sorted before they are compared.
    std::sort(ui.state().results.begin(), ui.state().results.end());
    EXPECT_EQ(ui.state().results, (std::vector<int>{1, 2}));
}

TEST(BadInput, ThrowingTaskLogsOneLineAndTheApplicationKeepsRunning) {
    CapturedLog log;
    Headless ui(State{}, app(empty_view), QSize(100, 100));
    // The exception is thrown on a pool thread and has to be caught there. It produces a log line
    // and no message, so no result arrives for this job.
    ui.run_task(gui::blocking([]() -> int { throw std::runtime_error("disk on fire"); },
                              [](int v) { return Message(JobDone{v}); }));
    ui.run_task(gui::blocking([] { return 7; }, [](int v) { return Message(JobDone{v}); }));
    // Waits for the number of open jobs to reach zero rather than for a result, because the failed
    // job never delivers one and its log line must be in before it is counted.
    ASSERT_TRUE(ui->wait_until([&] { return ui->runtime().pending_jobs() == 0; }, 30s));
    EXPECT_EQ(ui.state().results, std::vector<int>{7});
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("disk on fire"), std::string::npos);
}

// Each of the two operations logs a line of its own. The callback of bounds() is not called with
// an empty rectangle, so the application gets no message at all.
TEST(BadInput, OperationOnAnUnknownIdLogsAndDoesNothing) {
    CapturedLog log;
    Headless ui(State{}, app([](const State&) { return gui_test::Element(gui::text("x")); }), QSize(100, 100));
    ui.run_task(gui::focus(gui::Id("nowhere")));
    ui.run_task(gui::bounds(gui::Id("nowhere"), [](QRectF r) { return Message(Measured{r}); }));
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_EQ(log.lines().size(), 2u);
}

TEST(BadInput, IdUsedTwiceLogsAndTheFirstWidgetKeepsTheIdsState) {
    CapturedLog log;
    Headless ui(
        State{}, app([](const State& state) -> Element {
            // Both fields carry the same id but put a different prefix in their messages, which
            // shows which one received the text.
            auto field = [&](const char* name) {
                return gui::text_input<Message>("", state.value).id(gui::Id("same")).on_input([name](std::string v) {
                    return Message(Pressed{name + v});
                });
            };
            return gui::column<Message>({field("first:"), field("second:")});
        }),
        QSize(200, 100));
    EXPECT_FALSE(log.lines().empty());
    // The id is ambiguous here, and the focus must settle on the first field alone; if both had
    // it, "second:a" would appear as well.
    ui.run_task(gui::focus(gui::Id("same")));
    ui->type_text("a");
    EXPECT_EQ(ui.take_messages(), std::vector<Message>{Pressed{"first:a"}});
}

TEST(State, WidgetStateFollowsItsIdWhenTheViewMovesIt) {
    // The scrolled list moves from the first to the second place in the column; its offset stays.
    struct Flag {
        bool moved = false;
    };
    // Kept outside the application's state so the test can change the shape of the view without
    // sending a message.
    auto moved = std::make_shared<Flag>();
    Headless ui(State{}, app([moved](const State&) -> Element {
                    std::vector<Element> rows;
                    for (int i = 0; i < 100; ++i)
                        rows.push_back(gui::text("row").height(gui::Length::fixed(20)));
                    Element list = gui::scrollable<Message>(gui::column<Message>(std::move(rows)))
                                       .id(gui::Id("list"))
                                       .height(gui::Length::fixed(100))
                                       .on_scroll([](gui::Viewport v) {
                                           return Message(Typed{std::to_string(int(v.offset.y()))});
                                       });
                    if (!moved->moved)
                        return gui::column<Message>({list});
                    return gui::column<Message>({gui::text("header").height(gui::Length::fixed(10)), list});
                }),
                QSize(200, 200));
    ui->scroll({50, 50}, {gui::ScrollDelta::Unit::Pixels, 0, -300});
    EXPECT_EQ(ui.take_messages(), std::vector<Message>{Typed{"300"}});
    moved->moved = true;
    // An empty task is enough to have the view built again with the header in place.
    ui.run_task({});
    // The list now starts 10 pixels lower. Starting from the kept offset, 300 + 10 gives 310; a
    // list that had lost its state would report 10.
    ui->scroll({50, 60}, {gui::ScrollDelta::Unit::Pixels, 0, -10});
    EXPECT_EQ(ui.take_messages(), std::vector<Message>{Typed{"310"}});
}

// The inner element and the inner task know only Child. Mapping turns their messages into the
// outer type, here with one added for the button so that 41 must arrive as 42 and a skipped
// mapping would show.
TEST(Map, ChildMessagesAreWrappedOnTheWayUp) {
    struct Child {
        int n;
    };
    Headless ui(State{}, app([](const State&) -> Element {
                    gui::Element<Child> inner =
                        gui::button<Child>(gui::text("child")).on_press(Child{41}).width(gui::Length::fixed(80));
                    return inner.map([](Child c) { return Message(JobDone{c.n + 1}); });
                }),
                QSize(200, 100));
    ui->click({10, 10});
    EXPECT_EQ(ui.take_messages(), std::vector<Message>{JobDone{42}});
    gui::Task<Child> child_task = gui::Task<Child>::done(Child{1});
    ui.run_task(child_task.map([](Child c) { return Message(JobDone{c.n}); }));
    EXPECT_EQ(ui.take_messages(), std::vector<Message>{JobDone{1}});
}

TEST(Tasks, MeasureBoundsAndClipboardAndWindowRequests) {
    Headless ui(State{}, app([](const State&) -> Element {
                    return gui::container<Message>(
                               gui::space().width(gui::Length::fixed(30)).height(gui::Length::fixed(20)))
                        .id(gui::Id("box"))
                        .padding(5);
                }),
                QSize(200, 100));
    // The padding belongs to the box: 30 + 2 × 5 = 40 wide and 20 + 2 × 5 = 30 high.
    ui.run_task(gui::bounds(gui::Id("box"), [](QRectF r) { return Message(Measured{r}); }));
    EXPECT_EQ(ui.take_messages(), std::vector<Message>{Measured{QRectF(0, 0, 40, 30)}});
    ui.run_task(gui::clipboard_write("hello"));
    // The clipboard may hold no text, and the callback then gets an empty optional.
    ui.run_task(gui::clipboard_read([](std::optional<std::string> t) { return Message(Typed{t.value_or("")}); }));
    EXPECT_EQ(ui.take_messages(), std::vector<Message>{Typed{"hello"}});
    ui.run_task(gui::resize_window(QSize(300, 120)));
    // Asked after the resize, so 300 shows that the new size is already in force for the next
    // task.
    ui.run_task(gui::window_size([](QSize s) { return Message(JobDone{s.width()}); }));
    EXPECT_EQ(ui.take_messages(), std::vector<Message>{JobDone{300}});
    ui.run_task(gui::exit());
    EXPECT_TRUE(ui->host().exit_requested());
}

} // namespace
} // namespace gui_test

namespace gui_test {
namespace {

TEST(Tasks, FileDialogAnswersComeBackAfterTheUpdateAndCancelGivesNoPaths) {
    Headless ui(State{}, app([](const State&) { return gui_test::Element(gui::space()); }), QSize(100, 100));
    auto ask = [] {
        return gui::file_dialog(
            gui::FileDialog{
                gui::FileDialog::Kind::OpenFile, "Open a disk image", "", {"Disk images (*.d64 *.d81)"}, ""},
            [](std::vector<std::string> paths) {
                return Message(Typed{paths.empty() ? std::string("cancelled") : paths.front()});
            });
    };
    // The answer has to be in place before the dialog is asked for, since the headless host
    // replies with it instead of showing anything.
    ui->host().set_file_dialog_answer({"/tmp/game.d64"});
    ui.run_task(ask());
    EXPECT_TRUE(ui.messages().empty()); // the dialog waits for the end of the update
    ASSERT_TRUE(ui->wait_until([&] { return !ui.messages().empty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(ui.take_messages(), std::vector<Message>{Typed{"/tmp/game.d64"}});
    // A cancelled dialog is an empty list of paths, not an error, and it still sends its message.
    ui->host().set_file_dialog_answer({});
    ui.run_task(ask());
    ASSERT_TRUE(ui->wait_until([&] { return !ui.messages().empty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(ui.take_messages(), std::vector<Message>{Typed{"cancelled"}});
    // The host keeps the dialogs it was asked for, so the request itself can be checked along with
    // the answers.
    ASSERT_EQ(ui->host().dialogs().size(), 2u);
    EXPECT_EQ(ui->host().dialogs()[0].title, "Open a disk image");
}

} // namespace
} // namespace gui_test

namespace gui_test {
namespace {

// Finds an entry inside a horizontal scroller and chains a scroll that brings it into view.
class RevealEntry final : public gui::Operation {
  public:
    // The runtime walks the widget tree and reports its containers and scrollers one by one. This
    // only notes what it needs; the decision waits for finish(), when both the entry and its strip
    // have been seen.
    void container(const std::optional<gui::Id>& id, const QRectF& bounds) override {
        // A container without an id compares unequal to any id, so no separate check is needed.
        if (id == gui::Id("entry"))
            entry_ = bounds;
    }
    void scrollable(const std::optional<gui::Id>& id, const QRectF& bounds, const QRectF& content, QPointF,
                    gui::ScrollTarget&) override {
        if (id == gui::Id("strip")) {
            view_ = bounds;
            content_ = content;
        }
    }
    gui::OperationOutcome finish() override {
        // If either widget is not in the tree, nothing is chained and the view stays where it is.
        // The content rectangle is set together with the view, so checking the view covers both.
        if (!entry_ || !view_)
            return {};
        // Measured from the content's own left edge, which turns the entry's position into a
        // distance along the strip.
        const float right = static_cast<float>(entry_->right() - content_->left());
        // Scrolling to this offset lines the entry's right edge up with the right edge of the
        // view. The vertical axis is left out.
        return {{},
                gui::scroll_to_operation(gui::Id("strip"), {right - static_cast<float>(view_->width()), std::nullopt})};
    }

  private:
    std::optional<QRectF> entry_, view_, content_;
};

TEST(Operations, ACustomOperationCanChainAScrollToBringAnEntryIntoView) {
    Headless ui(
        State{}, app([](const State&) -> Element {
            std::vector<Element> tabs;
            for (int i = 0; i < 20; ++i) {
                auto tab =
                    gui::container<Message>(gui::space()).width(gui::Length::fixed(50)).height(gui::Length::fixed(20));
                if (i == 12)
                    tab.id(gui::Id("entry"));
                tabs.push_back(tab);
            }
            return gui::scrollable<Message>(gui::row<Message>(std::move(tabs)))
                .id(gui::Id("strip"))
                .direction(gui::ScrollDirection::Horizontal)
                .width(gui::Length::fixed(200))
                .height(gui::Length::fixed(30))
                .on_scroll([](gui::Viewport v) { return Message(JobDone{static_cast<int>(v.offset.x())}); });
        }),
        QSize(300, 100));
    ui.run_task(gui::operate(std::make_shared<RevealEntry>()));
    // Entry 12 ends at 650; a 200-pixel view shows it when scrolled to 450.
    ui->scroll({100, 10}, {gui::ScrollDelta::Unit::Pixels, 0, 0});
    // A delta of 1 moves back by one pixel, so the expected 449 proves that the operation had
    // scrolled to 450. It is also the only message: the scroll made by the operation and the one
    // with no distance publish nothing.
    ui->scroll({100, 10}, {gui::ScrollDelta::Unit::Pixels, 1, 0});
    EXPECT_EQ(ui.take_messages(), std::vector<Message>{JobDone{449}});
}

} // namespace
} // namespace gui_test

namespace gui_test {
namespace {

// Two coloured boxes side by side; "left" recolours the left one and says only its box changed.
struct Boxes {
    bool left_red = false;
    bool right_red = false;
};

gui::Application<Boxes, Message> boxes_app() {
    gui::Application<Boxes, Message> application;
    // The returned task decides how much is drawn again. Naming an area is a promise that nothing
    // outside it changed, since the rest of the window keeps the pixels of the last frame.
    application.update = [](Boxes& state, Message message) -> gui::Task<Message> {
        const auto* pressed = std::get_if<Pressed>(&message);
        if (pressed && pressed->name == "left") {
            state.left_red = !state.left_red;
            // Matches the left box as laid out by the view below: 50 × 50 at the corner. The two
            // have to be changed together.
            return gui::repaint_only(QRectF(0, 0, 50, 50));
        }
        if (pressed && pressed->name == "right")
            state.right_red = !state.right_red;
        return {};
    };
    application.view = [](const Boxes& state) -> Element {
        auto box = [](bool red) {
            return gui::container<Message>(gui::space())
                .width(gui::Length::fixed(50))
                .height(gui::Length::fixed(50))
                .style(
                    gui::ContainerStyle{.background = red ? gui::Color::rgb8(255, 0, 0) : gui::Color::rgb8(0, 0, 255)});
        };
        return gui::row<Message>({box(state.left_red), box(state.right_red)});
    };
    application.subscription = [](const Boxes&) {
        return gui::on_key_press([](const gui::keyboard::KeyPressed& key) -> std::optional<Message> {
            // Any character other than "l" counts as "right"; named keys send nothing.
            if (const auto* c = key.key.as_character())
                return Pressed{*c == "l" ? "left" : "right"};
            return std::nullopt;
        });
    };
    return application;
}

gui::keyboard::KeyPressed key_press(const std::string& text) {
    gui::keyboard::KeyPressed press;
    press.key = gui::Key::character(text);
    press.modified_key = press.key;
    press.text = text;
    return press;
}

// A repaint request is an optional rectangle, where an empty one stands for the whole window.
TEST(Repaints, AnUpdateThatNamesItsAreaRepaintsOnlyThatArea) {
    gui::Headless<Boxes, Message> ui(Boxes{}, boxes_app(), QSize(100, 50));
    QImage frame = ui->render();
    // Throws away the requests from starting up and drawing the first frame, so that the list read
    // next belongs to the key press alone.
    ui->host().take_repaints();

    ui->send(key_press("l"));
    const auto repaints = ui->host().take_repaints();
    ASSERT_EQ(repaints.size(), 1u);
    ASSERT_TRUE(repaints.front());
    EXPECT_EQ(*repaints.front(), QRectF(0, 0, 50, 50));
    // Painting that area over the last frame gives the new frame.
    ui->render_area_into(frame, *repaints.front());
    EXPECT_EQ(frame, ui->render());
    EXPECT_EQ(frame.pixelColor(25, 25), QColor(255, 0, 0));
    EXPECT_EQ(frame.pixelColor(75, 25), QColor(0, 0, 255));

    // An update that names no area repaints everything.
    ui->send(key_press("r"));
    EXPECT_EQ(ui->host().take_repaints(), (std::vector<std::optional<QRectF>>{std::nullopt}));
}

} // namespace
} // namespace gui_test

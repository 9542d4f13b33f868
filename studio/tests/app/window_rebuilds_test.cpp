// The headless window over the ACME starter counts the views it builds. A key typed into the editor builds one;
// its release, the modifier keys of a chord and the changes of the modifiers held build none, so a chord that
// opens Keyboard Shortcuts builds one view for all its fourteen events. The fast tick after activity builds none
// while nothing is under way and its one view when it slows; while a build runs, every tick builds the view again
// and the build's end reaches the status line.

#include "app/app_fixture.hpp"
#include "app/drawn_texts.hpp"
#include "app/headless_studio.hpp"
#include "app/menu_keys.hpp"
#include "build/support.hpp"

#include <studio/app/keyboard_owner.hpp>
#include <studio/app/menu_bar.hpp>

#include <gui/headless.hpp>

namespace studio::app::testing {
namespace {

using Ui = gui::Headless<Held, Message>;

gui::keyboard::KeyPressed pressed(gui::Key key, gui::Modifiers held, std::string text = {}) {
    gui::keyboard::KeyPressed press;
    press.key = press.modified_key = std::move(key);
    press.modifiers = held;
    press.text = std::move(text);
    return press;
}

gui::keyboard::KeyReleased released(gui::Key key, gui::Modifiers held) {
    gui::keyboard::KeyReleased release;
    release.key = release.modified_key = std::move(key);
    release.modifiers = held;
    return release;
}

// The events the window sends for a chord pressed key by key and let go in reverse, as Qt reports them: each
// modifier key's press after the change of the modifiers it makes, each release before the change.
std::vector<gui::Event> chord_events(const std::vector<gui::NamedKey>& modifier_keys, const std::string& letter) {
    std::vector<gui::Event> events;
    std::vector<gui::Modifiers> held{{}};
    for (const gui::NamedKey key : modifier_keys) {
        gui::Modifiers more = held.back();
        more.control = more.control || key == gui::NamedKey::Control;
        more.shift = more.shift || key == gui::NamedKey::Shift;
        more.alt = more.alt || key == gui::NamedKey::Alt;
        held.push_back(more);
        events.emplace_back(gui::keyboard::ModifiersChanged{more});
        events.emplace_back(pressed(gui::Key::named(key), more));
    }
    events.emplace_back(pressed(gui::Key::character(letter), held.back()));
    events.emplace_back(released(gui::Key::character(letter), held.back()));
    for (std::size_t i = modifier_keys.size(); i > 0; --i) {
        events.emplace_back(released(gui::Key::named(modifier_keys[i - 1]), held[i]));
        events.emplace_back(gui::keyboard::ModifiersChanged{held[i - 1]});
    }
    return events;
}

class WindowRebuilds : public StudioFixture {
  protected:
    // The terminal's shell is one that writes nothing of its own: a real shell redraws its prompt whenever the
    // terminal's size reaches it, and each such redraw wakes the window with a tick and a view of its own, at a
    // moment the machine's load decides. The terminal's wakes have tests of their own.
    const build::testing::ScopedEnv quiet_shell_{"SHELL", "/bin/cat"};

    std::unique_ptr<Ui> open() {
        make_demo_project();
        start(root_.string());
        settle();
        app_->window_width = 1024;
        app_->window_height = 768;
        auto ui = std::make_unique<Ui>(Held{std::move(app_)}, headless_application(true), QSize(1024, 768));
        (*ui)->send(gui::window::Focused{});
        return ui;
    }

    // Runs the window's clock and its finished jobs until the check holds, or a minute passes.
    static bool run_until(Ui& ui, const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            ui->wait_until(done, std::chrono::milliseconds(10));
            ui->advance(std::chrono::milliseconds(33));
        }
        return true;
    }

    static long long views(Ui& ui) { return ui->runtime().views_built(); }

    // The views built for a run of events.
    static long long views_for(Ui& ui, const std::vector<gui::Event>& events) {
        const long long before = views(ui);
        for (const auto& event : events)
            ui->send(event);
        return views(ui) - before;
    }
};

TEST_F(WindowRebuilds, AKeyBuildsOneViewAndItsReleaseTheModifiersAndTheQuietTickNone) {
    auto ui = open();
    StudioApp& app = *ui->state().app;
    ASSERT_TRUE(run_until(*ui, [&] { return !work_pending(app) && app.editor.has_open_document(); }));
    ASSERT_EQ(keyboard_owner(app), KeyboardOwner::Document);

    // A character typed into the document: one view for the press. (Its release may build one more: the
    // edited line's highlighting is under way, and the editor takes its answer with any key.)
    const gui::Key x = gui::Key::character("x");
    EXPECT_EQ(views_for(*ui, {pressed(x, {}, "x")}), 1);
    (*ui)->send(released(x, {}));
    EXPECT_NE(app.editor.active_document().text()->buffer().text().to_string().find('x'), std::string::npos);

    // The chord of Keyboard Shortcuts, fourteen events: one view, the one that shows the dialog.
    ASSERT_TRUE(run_until(*ui, [&] { return !work_pending(app); }));
    const auto chord = chord_events({gui::NamedKey::Control, gui::NamedKey::Shift, gui::NamedKey::Alt}, "h");
    ASSERT_EQ(chord.size(), 14u);
    EXPECT_EQ(views_for(*ui, chord), 1);
    EXPECT_TRUE(app.dialogs.shortcuts);
    EXPECT_TRUE(drawn_text(*ui, "Close (Esc)").has_value());
    // Escape closes it: one view again.
    const gui::Key escape = gui::Key::named(gui::NamedKey::Escape);
    EXPECT_EQ(views_for(*ui, {pressed(escape, {}), released(escape, {})}), 1);
    EXPECT_FALSE(app.dialogs.shortcuts);

    // The typing made work for the tick (the highlighting of the edited line); once it is done, the fast ticks
    // that follow build nothing until the tick slows down, which builds the one view that takes its new pace.
    ASSERT_TRUE(run_until(*ui, [&] { return !work_pending(app); }));
    ASSERT_LT(app.idle + 10, quiet_ticks) << "the test needs ten fast ticks left";
    ui->take_messages();
    long long before = views(*ui);
    for (int i = 0; i < 10; ++i)
        (*ui)->advance(std::chrono::milliseconds(33));
    EXPECT_EQ(std::ranges::count_if(ui->take_messages(),
                                    [](const Message& m) { return std::holds_alternative<msg::Tick>(m); }),
              10);
    EXPECT_EQ(views(*ui) - before, 0);
    before = views(*ui);
    ASSERT_TRUE(run_until(*ui, [&] { return app.idle >= quiet_ticks; }));
    EXPECT_EQ(views(*ui) - before, 1);
    // Slowed down and with nothing to poll, the tick sleeps.
    EXPECT_TRUE(std::ranges::none_of(timer_messages(app),
                                     [](const Message& m) { return std::holds_alternative<msg::Tick>(m); }));
    app_ = std::move(ui->state().app);
}

TEST_F(WindowRebuilds, WhileABuildRunsEachTickBuildsTheViewAndItsEndReachesTheStatusLine) {
    auto ui = open();
    StudioApp& app = *ui->state().app;
    ASSERT_TRUE(run_until(*ui, [&] { return !work_pending(app); }));

    ASSERT_TRUE(press_menu_keys(ui->driver(), menu_keys(menu_bar::studio_menus(app), "Build", "Build")));
    ASSERT_EQ(app.build.status(), build::BuildStatus::Running);
    const long long before = views(*ui);
    ui->take_messages();
    ASSERT_TRUE(run_until(*ui, [&] { return app.build.status() != build::BuildStatus::Running; }));
    const auto ticks = std::ranges::count_if(ui->take_messages(),
                                             [](const Message& m) { return std::holds_alternative<msg::Tick>(m); });
    EXPECT_GE(views(*ui) - before, ticks) << "a tick while the build ran built no view";
    ASSERT_EQ(app.build.status(), build::BuildStatus::Succeeded) << app.build.output();
    (*ui)->render();
    const auto texts = drawn_texts(*ui);
    EXPECT_TRUE(std::ranges::any_of(texts, [](const auto& t) { return t.second.starts_with("√ gen "); }))
        << "the status line does not show the build's end";
    app_ = std::move(ui->state().app);
}

} // namespace
} // namespace studio::app::testing

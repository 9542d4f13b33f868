/*
 * Checks the text field by driving it headless with clicks, keys, clipboard and input method text,
 * then reading the state and the messages it sent. Typing reaches the focused field, whose
 * on_input callback wraps the new text in a message; for the "name" field that is Typed, which
 * update stores in State::value and the view hands back to the field. Tests therefore preset
 * State::value to give the field its text, and focus it by a click or a task before sending keys.
 */
#include "test_app.hpp"

#include <gtest/gtest.h>

namespace gui_test {
namespace {

using gui::Key;
using gui::NamedKey;

// The two fields answer with different messages, so a test can tell which one took the text. The
// second is always shown with an empty value and its Pressed changes no state, so what is typed
// there is seen only in the messages.
Headless field_app() {
    return Headless(State{}, app([](const State& state) -> Element {
                        return gui::column<Message>({
                            gui::text_input<Message>("name", state.value)
                                .id(gui::Id("name"))
                                .on_input([](std::string v) { return Message(Typed{std::move(v)}); })
                                .on_submit(Submitted{})
                                .width(gui::Length::fixed(300)),
                            gui::text_input<Message>("other", "").id(gui::Id("other")).on_input([](std::string v) {
                                return Message(Pressed{std::move(v)});
                            }),
                        });
                    }),
                    QSize(400, 200));
}

TEST(TextInput, TypingGoesNowhereUntilTheFieldIsFocusedByAClick) {
    auto ui = field_app();
    ui->type_text("x");
    EXPECT_TRUE(ui.messages().empty());
    ui->click({20, 10});
    ui->type_text("hé!");
    EXPECT_EQ(ui.state().value, "hé!");
    // The message carries the field's whole text and not the last character alone, which is why
    // update can simply assign it.
    EXPECT_EQ(ui.messages().back(), Message(Typed{"hé!"}));
    ui->press_key(Key::named(NamedKey::Enter));
    EXPECT_EQ(ui.messages().back(), Message(Submitted{}));
}

TEST(TextInput, DoubleClickSelectsTheWordUnderThePointer) {
    auto ui = field_app();
    ui.state().value = "alpha beta_2 gamma";
    ui.run_task(gui::focus(gui::Id("name")));
    // Both clicks land on "beta_2", and typing replaces the selection. The underscore and the
    // digit count as part of the word; otherwise pieces of it would be left around the z.
    ui->click({90, 10});
    ui->click({90, 10});
    ui->type_text("z");
    EXPECT_EQ(ui.state().value, "alpha z gamma");
    // Two presses further apart than a double click only place the cursor.
    ui->click({20, 10});
    ui->advance(std::chrono::milliseconds(500));
    ui->click({20, 10});
    ui->type_text("!");
    std::string typed = ui.state().value;
    // The exact cursor place does not matter here: erase reports one "!" and the rest must be
    // unchanged. Had the second click selected "alpha", that word would be gone.
    EXPECT_EQ(std::erase(typed, '!'), 1u) << "inserted, nothing selected";
    EXPECT_EQ(typed, "alpha z gamma");
}

// The system's own count wins over the time the presses are handled: a frame that took long between them
// never splits a double click.
TEST(TextInput, APressTheSystemCountsAsADoubleClickSelectsTheWordHoweverLateItIsHandled) {
    auto ui = field_app();
    ui.state().value = "alpha beta_2 gamma";
    ui.run_task(gui::focus(gui::Id("name")));
    ui->click({90, 10});
    ui->advance(std::chrono::milliseconds(900));
    // The flag set to true marks this press as a double click. No position is sent, so the press
    // falls where the earlier click left the pointer, at (90, 10).
    ui->send(gui::Event(gui::mouse::Event(gui::mouse::ButtonPressed{gui::MouseButton::Left, true})));
    ui->send(gui::Event(gui::mouse::Event(gui::mouse::ButtonReleased{gui::MouseButton::Left})));
    ui->type_text("z");
    EXPECT_EQ(ui.state().value, "alpha z gamma");
}

TEST(TextInput, EscapeLetsGoOfTheKeyboardAndIsLeftForTheOwner) {
    auto program = app([](const State& state) -> Element {
        return gui::text_input<Message>("name", state.value)
            .id(gui::Id("name"))
            .on_input([](std::string v) { return Message(Typed{std::move(v)}); })
            .width(gui::Length::fixed(300));
    });
    // Replaces the timer subscription that app() installed. It listens for keys outside the field,
    // so the message arrives only if the field passes Escape on; returning nullopt sends nothing
    // for other keys.
    program.subscription = [](const State&) {
        return gui::on_key_press([](const gui::keyboard::KeyPressed& key) -> std::optional<Message> {
            if (key.key.is_named(NamedKey::Escape))
                return Message(Pressed{"escape"});
            return std::nullopt;
        });
    };
    Headless ui(State{}, program, QSize(400, 100));
    ui->click({20, 10});
    ui->type_text("a");
    // Drops the messages from the click and the "a", so the last check can demand that Escape's
    // message is the only one. A "b" that still reached the field would add a Typed.
    ui.take_messages();
    ui->press_key(Key::named(NamedKey::Escape));
    ui->type_text("b");
    EXPECT_EQ(ui.state().value, "a");
    EXPECT_EQ(ui.messages(), (std::vector<Message>{Pressed{"escape"}}));
}

// The cases start with the cursor at the end of "ab cdéøe". Two backspaces take "e" and then both
// UTF-8 bytes of "ø", leaving "ab cdé"; two steps left stop before "ø", so delete leaves "ab
// cdée".
TEST(TextInput, EditingKeysMoveTheCursorOverWholeCharactersAndSelect) {
    struct Case {
        const char* name;
        std::vector<std::pair<Key, gui::Modifiers>> keys;
        const char* expected;
    };
    const gui::Modifiers none;
    const gui::Modifiers shift{.shift = true};
    const gui::Modifiers ctrl{.control = true};
    const std::vector<Case> cases = {
        {"backspace removes whole multi-byte characters",
         {{Key::named(NamedKey::Backspace), none}, {Key::named(NamedKey::Backspace), none}},
         "ab cdé"},
        {"left twice then delete",
         {{Key::named(NamedKey::ArrowLeft), none},
          {Key::named(NamedKey::ArrowLeft), none},
          {Key::named(NamedKey::Delete), none}},
         "ab cdée"},
        {"ctrl+backspace removes a word", {{Key::named(NamedKey::Backspace), ctrl}}, "ab "},
        {"home then shift+right twice selects, typing replaces",
         {{Key::named(NamedKey::Home), none},
          {Key::named(NamedKey::ArrowRight), shift},
          {Key::named(NamedKey::ArrowRight), shift},
          {Key::character("z"), none}},
         "z cdéøe"},
        {"select all and delete", {{Key::character("a"), ctrl}, {Key::named(NamedKey::Delete), none}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh application, so no cursor or selection carries over from the one
        // before.
        auto ui = field_app();
        ui.state().value = "ab cdéøe";
        ui.run_task(gui::focus(gui::Id("name")));
        for (const auto& [key, modifiers] : c.keys) {
            // Text goes along only with a plain character key. Ctrl+A is sent with empty text, so
            // it acts as a shortcut and does not type an "a".
            const auto* character = key.as_character();
            ui->press_key(key, modifiers, character && modifiers.none() ? *character : "");
        }
        EXPECT_EQ(ui.state().value, c.expected);
    }
}

TEST(TextInput, CopyCutAndPasteUseTheClipboard) {
    auto ui = field_app();
    ui.state().value = "copy me";
    ui.run_task(gui::select_all(gui::Id("name")));
    ui.run_task(gui::focus(gui::Id("name")));
    // Selects once more after focusing, so the copy takes the whole text wherever focusing left
    // the cursor.
    ui.run_task(gui::select_all(gui::Id("name")));
    ui->press_key(Key::character("c"), {.control = true});
    EXPECT_EQ(ui->host().memory_clipboard().text, "copy me");
    // End drops the selection; otherwise the paste would replace "copy me" and not follow it.
    ui->press_key(Key::named(NamedKey::End));
    ui->host().memory_clipboard().text = " and\nyou";
    ui->press_key(Key::character("v"), {.control = true});
    // The field holds a single line, so the pasted line break has become a space.
    EXPECT_EQ(ui.state().value, "copy me and you");
}

TEST(TextInput, InputMethodCompositionShowsAndTheCommitIsInsertedAtTheCursor) {
    auto ui = field_app();
    ui.state().value = "ab";
    ui.run_task(gui::focus(gui::Id("name")));
    // Moves the cursor between "a" and "b", so text appended at the end would not pass for text
    // inserted at the cursor.
    ui->press_key(Key::named(NamedKey::ArrowLeft));
    ui->preedit("に");
    EXPECT_EQ(ui.state().value, "ab"); // composing changes nothing yet
    ui->render();
    ASSERT_TRUE(ui->host().input_method()); // the field asks for the input method while focused
    ui->commit("日本");
    EXPECT_EQ(ui.state().value, "a日本b");
    // An empty commit must neither insert anything nor remove what was committed before.
    ui->commit("");
    EXPECT_EQ(ui.state().value, "a日本b");
}

TEST(TextInput, FocusMovesBetweenFieldsAndAClickElsewhereDropsIt) {
    auto ui = field_app();
    ui.run_task(gui::focus(gui::Id("other")));
    ui->type_text("q");
    EXPECT_EQ(ui.messages().back(), Message(Pressed{"q"}));
    ui.run_task(gui::focus(gui::Id("name")));
    ui->type_text("w");
    EXPECT_EQ(ui.state().value, "w");
    // This point lies below both fields, so the press hits neither and the "e" that follows has
    // nowhere to go.
    ui->click({350, 150});
    ui->type_text("e");
    EXPECT_EQ(ui.state().value, "w");
    ui->render();
    EXPECT_FALSE(ui->host().input_method());
}

// Tab's walk stays inside its scope, goes round at either end and starts at the first (last) field when the
// focus is elsewhere.
TEST(TextInput, FocusStepsThroughTheFieldsOfAScopeAndWrapsRound) {
    // Each field is always shown empty and puts its own name before the text, so an "x" typed into
    // "a" arrives as "a:x". The inner lambda copies name because the parameter is gone once field
    // returns.
    auto field = [](std::string name) {
        return Element(gui::text_input<Message>(name, "").id(gui::Id(name)).on_input([name](std::string typed) {
            return Message(Pressed{name + ":" + typed});
        }));
    };
    // The view holds field by reference, so field has to be declared before ui and outlive it.
    Headless ui(State{}, app([&](const State&) -> Element {
                    return gui::column<Message>(
                        {field("outside"),
                         Element(gui::container(Element(gui::column<Message>({field("a"), field("b"), field("c")})))
                                     .id(gui::Id("scope")))});
                }),
                QSize(400, 300));
    // Finds the focused field by typing into it and cutting the last message at the colon. A lost
    // "x" would leave the previous message last, but expected names differ from step to step, so a
    // stuck or lost focus still fails.
    auto typed_into = [&] {
        ui->type_text("x");
        const auto* pressed = std::get_if<Pressed>(&ui.messages().back());
        return pressed ? pressed->name.substr(0, pressed->name.find(':')) : std::string("(none)");
    };
    ui.run_task(gui::focus(gui::Id("outside")));
    // True steps forward. From "outside" the walk enters at "a", goes from "c" round to "a", then
    // back round to "c" and on to "b"; "outside" is never visited because it lies beyond the
    // scope.
    const std::vector<std::pair<bool, std::string>> steps = {{true, "a"}, {true, "b"},  {true, "c"},
                                                             {true, "a"}, {false, "c"}, {false, "b"}};
    for (const auto& [forward, expected] : steps) {
        ui.run_task(forward ? gui::focus_next(gui::Id("scope")) : gui::focus_previous(gui::Id("scope")));
        EXPECT_EQ(typed_into(), expected);
    }
    ui.run_task(gui::focus(gui::Id("outside")));
    ui.run_task(gui::focus_previous(gui::Id("scope")));
    EXPECT_EQ(typed_into(), "c");
}

} // namespace
} // namespace gui_test

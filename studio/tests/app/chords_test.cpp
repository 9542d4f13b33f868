// Linux key presses as X11 and Qt report them, turned into the studio's messages.

#include <studio/app/key_map.hpp>
#include <studio/shortcuts/registry.hpp>

#include <ui/keys/key_chord.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>

namespace studio::app::testing {
namespace {

using gui::Code;
using gui::keyboard::KeyPressed;

// Checks which studio command, if any, a key press stands for. Presses are built by hand from a
// character, a key place and modifiers, then looked up in the key map; small helpers sort the
// command found by its scope into global, quit or zoom. The first tests use chosen presses with
// known answers. The last two walk the shortcut registry and its unlisted rows, so a row added
// there is checked against the key map and against the other rows without a new case.
struct Press {
    std::string key; // the logical key as reported
    Code code;
    // The cases fill these flags by position, in the order shift, control, alt: {"t", Code::KeyT,
    // false, true, true} is Ctrl+Alt+T.
    bool shift = false;
    bool control = false;
    bool alt = false;
};

KeyPressed press_of(const Press& p) {
    KeyPressed press;
    press.key = gui::Key::character(p.key);
    press.modified_key = press.key;
    // The place of the key travels with its character. For the Cyrillic case the character is и,
    // and only KeyB tells the lookup that this is the B key.
    press.physical = {p.code, 0};
    press.modifiers.shift = p.shift;
    press.modifiers.control = p.control;
    press.modifiers.alt = p.alt;
    return press;
}

// The studio's command for a press, as the routing looks it up.
const chords::Command* command_for(const KeyPressed& press) {
    return chords::find(chords::pressed(press));
}

// Empty both when no command matches and when the match has another scope, so a quit or zoom chord
// gives nothing here even though the key map knows it.
std::optional<Message> reserved_global(const KeyPressed& press) {
    const chords::Command* command = command_for(press);
    if (command == nullptr || command->scope != chords::Command::Scope::Global)
        return std::nullopt;
    return command->message;
}

bool quit_chord(const KeyPressed& press) {
    const chords::Command* command = command_for(press);
    return command != nullptr && command->scope == chords::Command::Scope::Quit;
}

std::optional<msg::ZoomStep> zoom_step(const KeyPressed& press) {
    const chords::Command* command = command_for(press);
    if (command == nullptr || command->scope != chords::Command::Scope::Zoom)
        return std::nullopt;
    // Relies on each command of Zoom scope carrying a msg::Zoom; with another message std::get
    // throws and the test fails.
    return std::get<msg::Zoom>(command->message).step;
}

TEST(GlobalChords, ControlChordModeKeysGiveTheStudioMessages) {
    struct Case {
        std::string name;
        Press press;
        // Empty means that the studio must leave the press to whatever has the focus.
        std::optional<Message> expected;
    };
    const std::vector<Case> cases{
        {"Ctrl+Shift+B builds", {"b", Code::KeyB, true, true}, msg::Build{}},
        {"Ctrl+Shift+Alt+B uses the active file as entry",
         {"b", Code::KeyB, true, true, true},
         msg::UseActiveFileAsEntry{}},
        {"Ctrl+Shift+Alt+R builds and runs", {"r", Code::KeyR, true, true, true}, msg::BuildAndRun{}},
        {"Ctrl+Shift+R runs", {"R", Code::KeyR, true, true}, msg::Run{}},
        {"Ctrl+Alt+T cycles the theme", {"t", Code::KeyT, false, true, true}, msg::NextTheme{}},
        {"Ctrl+Alt+R resets the machine",
         {"r", Code::KeyR, false, true, true},
         msg::MachineAction{{build::machine::Message::Kind::Reset, 0}}},
        {"Ctrl+Shift+2 arrives as @ and still focuses the terminal",
         {"@", Code::Digit2, true, true},
         msg::FocusRegion{Region::Terminal}},
        {"Ctrl+Shift+1 arrives as ! and focuses the editor",
         {"!", Code::Digit1, true, true},
         msg::FocusRegion{Region::Editor}},
        {"Ctrl+Shift+comma arrives as < and opens the settings",
         {"<", Code::Comma, true, true},
         msg::OpenSettings{msg::remembered_settings_page}},
        {"Ctrl+Shift+J toggles the terminal", {"j", Code::KeyJ, true, true}, msg::TerminalToggled{}},
        {"Ctrl+Shift+Alt+J toggles the dock", {"j", Code::KeyJ, true, true, true}, msg::DockToggled{}},
        {"plain Ctrl+B stays the editor's and vim's", {"b", Code::KeyB, false, true}, std::nullopt},
        {"Ctrl+Shift+X is nothing of the studio's", {"x", Code::KeyX, true, true}, std::nullopt},
        {"Shift+B types", {"b", Code::KeyB, true}, std::nullopt},
        {"a Cyrillic layout's B key still builds", {"и", Code::KeyB, true, true}, msg::Build{}},
    };
    for (const auto& c : cases) {
        auto got = reserved_global(press_of(c.press));
        EXPECT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        // Nothing is left to compare when either side is empty, and the lines below dereference
        // both. A mismatch has already been reported by the check above, and the remaining cases
        // still run.
        if (!got || !c.expected)
            continue;
        // Equal indexes prove only that both are the same kind of message. A case whose fields
        // matter needs a comparison of its own, like the two below.
        EXPECT_EQ(got->index(), c.expected->index()) << c.name;
        // Without this, Ctrl+Shift+2 could focus the editor instead of the terminal and still
        // pass, as both give a FocusRegion.
        if (std::holds_alternative<msg::FocusRegion>(*got)) {
            EXPECT_EQ(std::get<msg::FocusRegion>(*got).region, std::get<msg::FocusRegion>(*c.expected).region)
                << c.name;
        }
        // The action is compared too, so that another machine command cannot pass for the reset.
        if (std::holds_alternative<msg::MachineAction>(*got)) {
            EXPECT_EQ(std::get<msg::MachineAction>(*got).action, std::get<msg::MachineAction>(*c.expected).action)
                << c.name;
        }
    }
}

TEST(GlobalChords, DividerNudgesByArrows) {
    // Control and Alt are always held; the flag adds Shift. An arrow has no character, so it is
    // given as a named key.
    auto arrow = [](gui::NamedKey key, bool shift) {
        KeyPressed press;
        press.key = gui::Key::named(key);
        press.modifiers = {.shift = shift, .control = true, .alt = true};
        return press;
    };
    // Takes it for granted that the chord was found and holds a nudge, so it suits only arrows
    // that have a command. The Shift+Left check below tests the optional itself.
    auto nudge = [](const std::optional<Message>& m) { return std::get<msg::DividerNudged>(*m); };
    // Without Shift, up and down belong to the terminal's divider; with Shift they move the
    // output's. Right gives a step of 1, while Left with Shift held has no command at all.
    EXPECT_EQ(nudge(reserved_global(arrow(gui::NamedKey::ArrowDown, false))).divider, geometry::Divider::Terminal);
    EXPECT_EQ(nudge(reserved_global(arrow(gui::NamedKey::ArrowUp, true))).divider, geometry::Divider::Output);
    EXPECT_EQ(nudge(reserved_global(arrow(gui::NamedKey::ArrowRight, false))).step, 1);
    EXPECT_FALSE(reserved_global(arrow(gui::NamedKey::ArrowLeft, true)));
}

TEST(GlobalChords, QuitZoomAndClipboard) {
    EXPECT_TRUE(quit_chord(press_of({"q", Code::KeyQ, true, true})));
    // Shift is part of the chord: Ctrl+Q alone must not quit.
    EXPECT_FALSE(quit_chord(press_of({"q", Code::KeyQ, false, true})));
    // Shift changes the reported character, so the zoom keys arrive as +, _ and ) from the places
    // of =, - and 0. An empty result compares unequal to a step, so a lost chord fails the check
    // without being dereferenced.
    EXPECT_EQ(zoom_step(press_of({"+", Code::Equal, true, true})), msg::ZoomStep::Larger);
    EXPECT_EQ(zoom_step(press_of({"_", Code::Minus, true, true})), msg::ZoomStep::Smaller);
    EXPECT_EQ(zoom_step(press_of({")", Code::Digit0, true, true})), msg::ZoomStep::Default);
    EXPECT_EQ(zoom_step(press_of({"=", Code::Equal, false, true})), std::nullopt);
    // The clipboard lookup takes the key alone, without modifiers. It has to accept a capital C,
    // which is what a press with Shift held may report, and x is not one of its operations.
    EXPECT_EQ(chords::clipboard_op(gui::Key::character("C")), chords::ClipboardOp::Copy);
    EXPECT_EQ(chords::clipboard_op(gui::Key::character("v")), chords::ClipboardOp::Paste);
    EXPECT_EQ(chords::clipboard_op(gui::Key::character("x")), chords::ClipboardOp::None);
}

TEST(GlobalChords, EveryRegistryRowIsOneChordOfTheKeyMap) {
    // The press each row's label asks for, as X11 reports it: the key's own character at its US place.
    auto press_for = [](const shortcuts::Shortcut& row) {
        const ui::keys::KeyChord chord = ui::keys::chord_of_label(row.label_kind, row.chord);
        KeyPressed press;
        press.modifiers = chord.modifiers;
        // A label's key is either a named key or a piece of text, and each kind needs its own
        // constructor. A third kind would make the std::get below throw.
        if (const auto* named = std::get_if<gui::NamedKey>(&chord.key))
            press.key = gui::Key::named(*named);
        else
            press.key = gui::Key::character(std::get<std::string>(chord.key));
        press.modified_key = press.key;
        return press;
    };
    std::set<ui::keys::KeyChord> seen;
    for (const shortcuts::Shortcut& row : shortcuts::registry()) {
        SCOPED_TRACE(std::string(row.action));
        const KeyPressed press = press_for(row);
        // insert reports false when the chord is already in the set. This runs before the rows are
        // split by kind, so an Explorer key may not share a chord with a studio-wide one either.
        EXPECT_TRUE(seen.insert(ui::keys::chord_by_place(press)).second) << "two rows share one chord";
        const chords::Command* command = command_for(press);
        if (!row.works_everywhere) {
            // The Explorer's keys belong to the file tree, not to the studio-wide map.
            EXPECT_EQ(command, nullptr);
            continue;
        }
        // Stops the test at the first row without a command, since the next line dereferences it.
        // The trace above names the row.
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->scope, chords::Command::Scope::Global);
        // Compares pointers: the lookup by press and the lookup by place must reach the very same
        // entry, not two that look alike.
        EXPECT_EQ(chords::key_map().find(ui::keys::chord_by_place(press)), command);
    }
}

TEST(GlobalChords, TheUnlistedRowsAreChordsOfTheirOwnThatNoLookupFinds) {
    std::set<ui::keys::KeyChord> listed;
    for (const shortcuts::Shortcut& row : shortcuts::registry())
        listed.insert(ui::keys::chord_of_label(row.label_kind, row.chord));
    for (const shortcuts::Shortcut& row : shortcuts::unlisted()) {
        SCOPED_TRACE(std::string(row.chord));
        // Searching by the label's text must miss these rows, though the key map may well act on
        // their chords.
        EXPECT_EQ(shortcuts::find_chord(row.chord), nullptr);
        const ui::keys::KeyChord chord = ui::keys::chord_of_label(row.label_kind, row.chord);
        EXPECT_FALSE(listed.contains(chord)) << "an unlisted chord takes a listed one's place";
        // Rows marked as_typed are left out of this check. The others must be in the key map, so
        // being unlisted does not mean that the chord does nothing.
        if (!row.as_typed) {
            EXPECT_NE(chords::key_map().find(chord), nullptr);
        }
    }
}

} // namespace
} // namespace studio::app::testing

#include "app_harness.hpp"

#include <file_manager/app/keys.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace file_manager::app {
namespace {

namespace fs = std::filesystem;
using gui::NamedKey;
using testing::AppHarness;

struct Held {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
};

// The key and its modified form get the same value, so Ctrl+Shift+= arrives as "=" in both and not
// as "+". Shortcuts are thus tested against the character given here.
gui::Event press(gui::Key key, Held held = {}) {
    gui::keyboard::KeyPressed event;
    event.key = key;
    event.modified_key = key;
    event.modifiers.control = held.ctrl;
    event.modifiers.shift = held.shift;
    event.modifiers.alt = held.alt;
    return gui::Event(gui::keyboard::Event(std::move(event)));
}
gui::Event named(NamedKey key, Held held = {}) {
    return press(gui::Key::named(key), held);
}
// Takes a string because one character may need several bytes, as the composed one in the table
// below does.
gui::Event letter(std::string text, Held held = {}) {
    return press(gui::Key::character(std::move(text)), held);
}

constexpr Held ctrl_shift{.ctrl = true, .shift = true};

class KeysTest : public ::testing::Test {
  protected:
    // The tree is written before the first task runs, so the left pane starts with two rows, the
    // folder "sub" and then a.txt, while inner.txt appears only once "sub" is opened or expanded.
    KeysTest() {
        fs::create_directories(harness.left_folder() / "sub");
        std::ofstream(harness.left_folder() / "a.txt") << "alpha";
        std::ofstream(harness.left_folder() / "sub" / "inner.txt") << "inner";
        harness.run(std::move(harness.first_task));
    }
    App& app() { return harness.app(); }
    // Returns the task without running it, for tests that look at the messages a key would lead
    // to.
    Task key(const gui::Event& event, gui::EventStatus status = gui::EventStatus::Ignored) {
        return app().handle_event(event, status);
    }
    // Presses the key and runs what it leads to.
    void type(const gui::Event& event, gui::EventStatus status = gui::EventStatus::Ignored) {
        harness.run(key(event, status));
    }
    // Looks in the active pane and replaces its selection, so exactly one entry is selected
    // afterwards and the cursor is on it.
    void cursor_on(std::string_view name) {
        const Entry* entry = harness.entry_named(app().active, name);
        ASSERT_NE(entry, nullptr);
        app().pane(app().active).select_only(entry->id);
    }
    fs::path left_path() { return path_of(app().left.location.id); }

    AppHarness harness;
};

// The index is the alternative's position in the dialog variant: 0 is Create, 1 the rename, 2 the
// delete question and 3 Transfer. Reordering that variant changes what these numbers mean.
bool is_dialog(const App& app, std::size_t index) {
    return app.dialog && app.dialog->index() == index;
}

// Each key as this system presses it, from the panes with nothing open, cursor on a.txt.
TEST_F(KeysTest, PaneKeysAsLinuxPressesThem) {
    struct Row {
        const char* what;
        gui::Event event;
        // The harness is passed too because the Backspace row compares with its root folder.
        std::function<bool(App&, AppHarness&)> holds;
    };
    // The expected values assume the starting state of a new app. Text size 16 after enlarging and
    // 14 after shrinking both start from 15, and selecting all gives 2 for "sub" and a.txt.
    const std::vector<Row> rows = {
        {"Ctrl+Shift+B opens the picker", letter("b", ctrl_shift),
         [](App& a, AppHarness&) { return a.picker.has_value(); }},
        {"Ctrl+B alone does nothing", letter("b", {.ctrl = true}), [](App& a, AppHarness&) { return !a.picker; }},
        {"Tab switches panes", named(NamedKey::Tab), [](App& a, AppHarness&) { return a.active == PaneId::Right; }},
        {"F2 renames", named(NamedKey::F2), [](App& a, AppHarness&) { return is_dialog(a, 1); }},
        {"F4 creates a file", named(NamedKey::F4),
         [](App& a, AppHarness&) {
             // The index is checked first, since std::get throws when the variant holds another
             // dialog.
             return is_dialog(a, 0) && std::get<dialog::Create>(*a.dialog).kind == CreateKind::File;
         }},
        {"F7 creates a folder", named(NamedKey::F7),
         [](App& a, AppHarness&) {
             return is_dialog(a, 0) && std::get<dialog::Create>(*a.dialog).kind == CreateKind::Folder;
         }},
        {"F5 copies", named(NamedKey::F5),
         [](App& a, AppHarness&) {
             return is_dialog(a, 3) && std::get<dialog::Transfer>(*a.dialog).action == TransferAction::Copy;
         }},
        {"F6 moves", named(NamedKey::F6),
         [](App& a, AppHarness&) {
             return is_dialog(a, 3) && std::get<dialog::Transfer>(*a.dialog).action == TransferAction::Move;
         }},
        {"Delete asks to delete", named(NamedKey::Delete), [](App& a, AppHarness&) { return is_dialog(a, 2); }},
        {"F3 does nothing", named(NamedKey::F3), [](App& a, AppHarness&) { return !a.dialog && a.card == Card::None; }},
        {"Backspace goes to the parent", named(NamedKey::Backspace),
         [](App& a, AppHarness& h) { return path_of(a.left.location.id) == h.root.path(); }},
        {"Ctrl+Shift+, shows the settings", letter(",", ctrl_shift),
         [](App& a, AppHarness&) { return a.card == Card::Settings; }},
        {"Ctrl+Shift+Alt+H shows the shortcuts", letter("h", {.ctrl = true, .shift = true, .alt = true}),
         [](App& a, AppHarness&) { return a.card == Card::Shortcuts; }},
        {"Ctrl+Shift+= enlarges the text", letter("=", ctrl_shift),
         [](App& a, AppHarness&) { return a.text_size == 16.0f; }},
        {"Ctrl+Shift+- shrinks the text", letter("-", ctrl_shift),
         [](App& a, AppHarness&) { return a.text_size == 14.0f; }},
        {"Ctrl+Shift+A selects all", letter("a", ctrl_shift),
         [](App& a, AppHarness&) { return a.left.selection.size() == 2; }},
        {"Ctrl+Alt+T is the theme chord and changes nothing here", letter("t", {.ctrl = true, .alt = true}),
         [](App& a, AppHarness&) { return a.card == Card::None && a.active == PaneId::Left; }},
        {"a composed character matches no shortcut", letter("\xc3\xa9", ctrl_shift),
         [](App& a, AppHarness&) { return !a.picker && a.card == Card::None; }},
    };
    for (const auto& row : rows) {
        // Each row gets its own app, because a dialog, card or pane switch left by one key would
        // change what the next one does. The fixture's own harness is not used here.
        AppHarness fresh;
        fs::create_directories(fresh.left_folder() / "sub");
        std::ofstream(fresh.left_folder() / "a.txt") << "alpha";
        fresh.run(std::move(fresh.first_task));
        App& a = fresh.app();
        const Entry* entry = fresh.entry_named(PaneId::Left, "a.txt");
        ASSERT_NE(entry, nullptr);
        // Rename, copy, move and delete need an entry to act on.
        a.left.select_only(entry->id);
        // The task is run as well, so that keys which load a folder, such as Backspace, have
        // finished before the check.
        fresh.run(a.handle_event(row.event, gui::EventStatus::Ignored));
        EXPECT_TRUE(row.holds(a, fresh)) << row.what;
    }
}

TEST_F(KeysTest, CtrlShiftRRunsTheCursorEntryAndOnlyThatChordDoes) {
    cursor_on("a.txt");
    // Collects the mode of each file read a key leads to. The messages are looked at but not sent
    // on to the app, so no program is started.
    const auto run_modes = [](const Task& task) {
        std::vector<OpenMode> modes;
        for (auto& message : AppHarness::results_of(task)) {
            if (const auto* run = std::get_if<msg::Run>(&message)) {
                if (const auto* read = std::get_if<run_msg::HeadRead>(&run->message)) {
                    modes.push_back(read->mode);
                    // a.txt holds the five bytes of "alpha", so a four-byte read ends at "h".
                    EXPECT_EQ(read->result->second, (std::vector<std::uint8_t>{'a', 'l', 'p', 'h'}))
                        << "a run reads four bytes";
                }
            }
        }
        return modes;
    };
    // Comparing whole vectors also catches a key that starts the read twice.
    EXPECT_EQ(run_modes(key(letter("r", ctrl_shift))), std::vector<OpenMode>{OpenMode::Run});
    EXPECT_EQ(run_modes(key(letter("R", ctrl_shift))), std::vector<OpenMode>{OpenMode::Run}) << "either case";
    // The chord has to match exactly: an added Alt, a missing Shift or no modifier at all leads to
    // no read.
    EXPECT_TRUE(run_modes(key(letter("r", {.ctrl = true, .shift = true, .alt = true}))).empty());
    EXPECT_TRUE(run_modes(key(letter("r", {.ctrl = true}))).empty()) << "plain Ctrl keeps its own meaning";
    EXPECT_TRUE(run_modes(key(letter("r"))).empty());
}

TEST_F(KeysTest, AltArrowsWalkTheHistoryAndArrowsMoveTheCursor) {
    cursor_on("sub");
    type(named(NamedKey::Enter));
    EXPECT_EQ(left_path(), harness.left_folder() / "sub");
    // Back and forward follow the visited folders, so "sub" has to be entered first. Backspace
    // further down goes to the parent whatever the history holds.
    type(named(NamedKey::ArrowLeft, {.alt = true}));
    EXPECT_EQ(left_path(), harness.left_folder());
    type(named(NamedKey::ArrowRight, {.alt = true}));
    EXPECT_EQ(left_path(), harness.left_folder() / "sub");
    type(named(NamedKey::Backspace));
    EXPECT_EQ(left_path(), harness.left_folder());

    // The folder sorts before the file, so Down from "sub" lands on a.txt and Home returns to
    // "sub".
    cursor_on("sub");
    type(named(NamedKey::ArrowDown));
    EXPECT_EQ(app().left.cursor, harness.entry_named(PaneId::Left, "a.txt")->id);
    // The cursor moves from a.txt back up to "sub", and both stay selected.
    type(named(NamedKey::ArrowUp, {.shift = true}));
    EXPECT_EQ(app().left.selection.size(), 2u) << "Shift extends the selection";
    type(named(NamedKey::Home));
    EXPECT_EQ(app().left.cursor, harness.entry_named(PaneId::Left, "sub")->id);

    // Right on a folder expands it in place, Right again steps onto its first child, Left on a child
    // does nothing, and Left on the expanded folder collapses it.
    type(named(NamedKey::ArrowRight));
    EXPECT_TRUE(app().left.is_expanded(harness.entry_named(PaneId::Left, "sub")->id));
    // type() has already run whatever the first Right returned, so the child is there to step
    // onto.
    type(named(NamedKey::ArrowRight));
    EXPECT_EQ(app().left.cursor, harness.entry_named(PaneId::Left, "inner.txt")->id);
    type(named(NamedKey::ArrowLeft));
    EXPECT_EQ(app().left.cursor, harness.entry_named(PaneId::Left, "inner.txt")->id);
    cursor_on("sub");
    type(named(NamedKey::ArrowLeft));
    EXPECT_FALSE(app().left.is_expanded(harness.entry_named(PaneId::Left, "sub")->id));
    cursor_on("a.txt");
    type(named(NamedKey::ArrowRight));
    // An empty set also confirms that the collapse above left nothing behind.
    EXPECT_TRUE(app().left.expanded.empty()) << "Right on a file does nothing";
}

TEST_F(KeysTest, CapturedKeysStayInTheirFieldButEscapeClosesWhatTheFieldIsIn) {
    type(letter("b", ctrl_shift));
    ASSERT_TRUE(app().picker);
    // Had these two got through, Enter would have acted on the picker and Backspace would have
    // moved the pane to its parent; the two checks below would show either.
    type(named(NamedKey::Enter), gui::EventStatus::Captured);
    type(named(NamedKey::Backspace), gui::EventStatus::Captured);
    EXPECT_TRUE(app().picker) << "keys the filter field took do not reach the file manager";
    EXPECT_EQ(left_path(), harness.left_folder());
    type(named(NamedKey::ArrowDown));
    EXPECT_EQ(app().picker->highlight, 0u) << "no rows: the highlight stays at 0";
    // Escape is the exception: it closes the picker even when the field reports it as taken.
    type(named(NamedKey::Escape), gui::EventStatus::Captured);
    EXPECT_FALSE(app().picker);

    cursor_on("a.txt");
    type(named(NamedKey::F2));
    ASSERT_TRUE(app().dialog);
    type(letter("x"), gui::EventStatus::Captured);
    type(named(NamedKey::Escape), gui::EventStatus::Captured);
    EXPECT_FALSE(app().dialog);

    app().card = Card::Connections;
    // The event arrives as not taken by any widget, so it is the open card that keeps Tab from
    // switching panes.
    type(named(NamedKey::Tab));
    EXPECT_EQ(app().active, PaneId::Left) << "Tab in a card cycles its fields, not the panes";
    type(named(NamedKey::Escape), gui::EventStatus::Captured);
    EXPECT_EQ(app().card, Card::None);
}

TEST_F(KeysTest, TheClosePromptTakesOnlyEscape) {
    // Set directly, because asking to close with nothing running finishes at once and shows no
    // prompt, as the end of this test confirms.
    app().close_prompt.prompt = true;
    // Each of these would act without the prompt: ask to close, switch panes, or open the entry.
    for (const auto& event : {letter("q", ctrl_shift), named(NamedKey::Tab), named(NamedKey::Enter)}) {
        type(event);
    }
    EXPECT_TRUE(app().close_prompt.prompt);
    EXPECT_EQ(app().active, PaneId::Left);
    EXPECT_TRUE(harness.requests.empty());
    type(named(NamedKey::Escape));
    EXPECT_FALSE(app().close_prompt.prompt);
    // The host is told that the close was called off, exactly once.
    ASSERT_EQ(harness.requests.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<host::CloseCancelled>(harness.requests.front()));

    type(letter("q", ctrl_shift));
    // Requests pile up in the harness, so the cancellation is still first and the new one comes
    // second.
    ASSERT_EQ(harness.requests.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<host::CloseFinished>(harness.requests.back())) << "nothing running: closes";
}

TEST_F(KeysTest, WindowEventsBecomeTheirMessages) {
    // The toolkit's integer sizes and double positions end up as floats in the app's own types.
    type(gui::Event(gui::window::Event(gui::window::Resized{QSize(640, 480)})));
    EXPECT_EQ(app().window_size, (Size{640.0f, 480.0f}));
    type(gui::Event(gui::mouse::Event(gui::mouse::CursorMoved{QPointF(12.0, 34.0)})));
    EXPECT_EQ(app().cursor, (Point{12.0f, 34.0f}));
    type(gui::Event(gui::keyboard::Event(gui::keyboard::ModifiersChanged{gui::Modifiers{.shift = true}})));
    EXPECT_EQ(app().modifiers, modifier_bits::shift);
    type(gui::Event(gui::window::Event(gui::window::CloseRequested{})));
    ASSERT_EQ(harness.requests.size(), 1u);
    // No transfer is running, so the window's close request is answered immediately without a
    // prompt.
    EXPECT_TRUE(std::holds_alternative<host::CloseFinished>(harness.requests.front()));
}

// Tab order of the focus operation, over a list of fields as the views lay them out.
class FakeField final : public gui::FocusTarget {
  public:
    // Whether the field has focus is fixed at construction. Focusing does nothing, because the
    // operation only reads the state and reports the next id.
    explicit FakeField(bool focused) : focused_(focused) {}
    bool is_focused() const override { return focused_; }
    void focus() override {}
    void unfocus() override {}

  private:
    bool focused_;
};

// Plays one Tab press: the operation visits the fields in layout order, as a walk over the widgets
// would, and then names the field to focus. The ids are those of the open card, while laid_out may
// hold others; reverse stands for Shift.
std::optional<std::string> tab(std::vector<std::string> ids, std::optional<std::string> focused, bool reverse,
                               std::vector<std::string> laid_out) {
    keys::CardFocus focus(std::move(ids), reverse);
    for (const auto& id : laid_out) {
        FakeField field(focused && *focused == id);
        focus.focusable(gui::Id(id), QRectF(), field);
    }
    // A field without an id is visited as well and must not affect the answer.
    FakeField unnamed(false);
    focus.focusable(std::nullopt, QRectF(), unnamed);
    return focus.next_id();
}

TEST(CardFocus, CyclesTheFieldsOfTheOpenCardOnly) {
    const std::vector<std::string> sshfs = {"fm-sshfs-remote", "fm-sshfs-mount-point"};
    const std::vector<std::string> laid_out = {"host-search", "fm-sshfs-remote", "fm-sshfs-mount-point"};
    // With two fields, going back from the first wraps to the second, which is also where going
    // forward leads. The wrap forward shows from the second field, which leads to the first.
    EXPECT_EQ(tab(sshfs, "fm-sshfs-remote", true, laid_out), "fm-sshfs-mount-point") << "Shift+Tab wraps";
    EXPECT_EQ(tab(sshfs, "fm-sshfs-remote", false, laid_out), "fm-sshfs-mount-point");
    EXPECT_EQ(tab(sshfs, "fm-sshfs-mount-point", false, laid_out), "fm-sshfs-remote");
    // With nothing focused, Tab starts at the card's first field and Shift+Tab at its last. Focus
    // on a field outside the card counts the same way.
    EXPECT_EQ(tab(sshfs, std::nullopt, false, laid_out), "fm-sshfs-remote");
    EXPECT_EQ(tab(sshfs, std::nullopt, true, laid_out), "fm-sshfs-mount-point");
    EXPECT_EQ(tab(sshfs, "host-search", false, laid_out), "fm-sshfs-remote") << "the host's field is not ours";
    // A card without fields gives no id, even though other fields are laid out.
    EXPECT_EQ(tab({}, std::nullopt, false, laid_out), std::nullopt);
}

} // namespace
} // namespace file_manager::app

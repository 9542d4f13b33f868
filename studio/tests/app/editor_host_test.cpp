// The embedded editor inside the studio's window, driven headless through the studio's own update, view
// and subscription: its band, its size, the keys and the pointer that reach it, and a diagnostic opening
// its file.

#include "app/app_fixture.hpp"
#include "app/pump_until.hpp"
#include "project/child_process.hpp"

#include <studio/app/editor_host/editor_host.hpp>
#include <studio/app/workbench/dock_view.hpp>

#include <editor/render/geometry.hpp>

#include <gui/headless.hpp>

#include <cmath>

namespace studio::app::testing {
namespace {

// The headless runner owns its state; this one points at the fixture's studio.
struct Window {
    // Not owned: the fixture's `app_` holds the studio and must outlive the window. The three
    // functions below dereference this unchecked, so it has to be set before a window is built on
    // it.
    StudioApp* app = nullptr;
};

// Update, view and subscription all go to the same studio, so a message sent through the fixture
// and an event from the headless window change one state, and a test may mix the two.
gui::Application<Window, Message> window_application() {
    return {[](Window& w, Message m) { return update(*w.app, std::move(m)); },
            [](const Window& w) { return view(*w.app); }, [](const Window& w) { return subscription(*w.app); }};
}

gui::Modifiers command_chord() {
    gui::Modifiers held;
    held.control = true;
    held.shift = true;
    return held;
}

// A document without text gives an empty string, so a comparison fails with a message instead of
// dereferencing null.
std::string text_of(const editor::app::EditorApp& editor) {
    const auto* text = editor.active_document().text();
    return text ? text->buffer().text().to_string() : std::string();
}

// Counted from zero: 2 is the third line. The active document must be a text and the caret must
// lie inside it, as neither result is checked before it is used.
std::size_t caret_line(const editor::app::EditorApp& editor) {
    const auto& buffer = editor.active_document().text()->buffer();
    return buffer.position_at(editor.active_pane().caret())->line.value;
}

// Sends messages straight to the studio, with no window around it. Tests that need drawn positions
// or a running clock use EditorWindow below.
class EditorHost : public StudioFixture {
  protected:
    // A fatal failure inside a helper leaves just that helper; the wrapper passes it on, so that
    // the test body is not run on a half-made project.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(make_demo_project()); }

    // The source is written before the studio starts, so that the file is on disk when the studio
    // opens it, and `settle` comes before the checks that the editor has it open.
    void open(std::string_view source) {
        project::testing::write_file(root_ / "main.asm", std::string(source));
        start(root_.string());
        settle();
        ASSERT_TRUE(app_->editor.has_open_document());
        ASSERT_EQ(app_->editor.active_document().path, (root_ / "main.asm").string());
    }

    // Hands the studio the event a real window would send. Until the first one the editor has no
    // region size.
    void resize(int width, int height) { send(msg::Event{gui::window::Resized{QSize(width, height)}}); }

    // A chord is sent with an empty `text`; a typed character carries itself both as the key and
    // as the text.
    void key(gui::Key key, gui::Modifiers held = {}, std::string text = {}) {
        gui::keyboard::KeyPressed press;
        press.key = key;
        press.modified_key = key;
        press.modifiers = held;
        press.text = std::move(text);
        send(msg::Event{gui::keyboard::Event(press)});
    }
    // One key press per byte, so the input has to be plain ASCII. No modifier is held, even for a
    // capital: "iZ" is sent as `i`, then `Z`.
    void type(std::string_view typed) {
        for (char c : typed)
            key(gui::Key::character(std::string(1, c)), {}, std::string(1, c));
    }

    // Computed from the studio's state at the moment of the call and rounded down to whole pixels,
    // so it has to be asked for again after each change.
    std::pair<float, float> expected_region() const {
        const auto size = editor_region_size(*app_);
        return {std::floor(size.width), std::floor(size.height)};
    }
};

constexpr std::string_view clean_source = "        * = $0801\n"
                                          "        !byte $0c,$08,$0a,$00,$9e,$32,$30,$36,$31,$00,$00,$00\n"
                                          "start   inc $d020\n"
                                          "        jmp start\n";

TEST_F(EditorHost, TheEditorIsToldItsRegionAfterEveryChangeOfTheBands) {
    open(clean_source);
    EXPECT_FALSE(app_->editor.region_size) << "no size before the window reported one";
    resize(1024, 768);
    ASSERT_TRUE(app_->editor.region_size);
    EXPECT_EQ(*app_->editor.region_size, expected_region());
    const auto& pane = app_->editor.active_pane();
    // Taken in the 1024 wide window with the sidebar shown, for the comparison at the end of the
    // test.
    const std::size_t columns_with_sidebar = app_->editor.visible_columns_for_pane(pane);

    struct Step {
        std::string name;
        Message message;
    };
    // The steps add up, each starting from what the one before left. The return to the default
    // size has to follow the larger size, or it would change nothing and fail the check for a new
    // region.
    const std::vector<Step> steps{
        {"the window grows", msg::Event{gui::window::Resized{QSize(1280, 1000)}}},
        {"the sidebar hides", msg::SidebarToggled{}},
        {"the dock's output opens", msg::DockToggled{}},
        {"the terminal shows", msg::TerminalToggled{}},
        {"the text grows", msg::Zoom{msg::ZoomStep::Larger}},
        {"the text returns to its default", msg::Zoom{msg::ZoomStep::Default}},
    };
    std::pair<float, float> before = *app_->editor.region_size;
    for (const auto& step : steps) {
        send(step.message);
        ASSERT_TRUE(app_->editor.region_size) << step.name;
        EXPECT_EQ(*app_->editor.region_size, expected_region()) << step.name;
        // Without this, a step that had no effect would pass, since an unchanged region still
        // equals the expected one.
        EXPECT_NE(*app_->editor.region_size, before) << step.name;
        before = *app_->editor.region_size;
    }
    // The zoom reached the studio's cell, and the columns come from the region the studio gave.
    EXPECT_EQ(app_->font_size, app_->editor.font_size);
    // The text is back at its default size, the window went from 1024 to 1280 and the sidebar is
    // gone, so more columns must fit than at the start.
    EXPECT_GT(app_->editor.visible_columns_for_pane(app_->editor.active_pane()), columns_with_sidebar);
}

TEST_F(EditorHost, KeysReachTheEditorOnlyWhileItsRegionHasTheFocus) {
    open(clean_source);
    resize(1024, 768);
    // Vim's insert, then typing.
    type("iZ");
    // Nine characters: the typed `Z` and the eight spaces that began the line. The `i` switched to
    // insert mode and left no text.
    EXPECT_EQ(text_of(app_->editor).substr(0, 9), "Z        ");

    send(msg::FocusRegion{Region::Terminal});
    type("Y");
    // The editor is still in insert mode, so a `Y` that reached it would make the text begin with
    // "ZY".
    EXPECT_EQ(text_of(app_->editor).substr(0, 2), "Z ");
    EXPECT_FALSE(app_->editor.keyboard_granted);

    // From the sidebar only the command chords reach the editor.
    send(msg::FocusRegion{Region::Sidebar});
    type("Q");
    EXPECT_EQ(text_of(app_->editor).substr(0, 2), "Z ");
    // Makes the save below meaningful: with nothing unsaved, the check after the chord would pass
    // without any save.
    ASSERT_TRUE(app_->editor.has_unsaved_changes());
    key(gui::Key::character("s"), command_chord());
    // Lets the save finish before the flag and the file on disk are read.
    settle();
    EXPECT_FALSE(app_->editor.has_unsaved_changes());
    EXPECT_EQ(read_file(root_ / "main.asm").substr(0, 2), "Z ");

    // The studio's chords come first: Ctrl+Shift+B builds and types nothing.
    send(msg::FocusRegion{Region::Editor});
    EXPECT_TRUE(app_->editor.keyboard_granted);
    const std::string typed = text_of(app_->editor);
    key(gui::Key::character("b"), command_chord());
    // Checked against Idle and not against one later state, because the test does not wait for the
    // build to reach a given point.
    EXPECT_NE(app_->build.status(), build::BuildStatus::Idle);
    EXPECT_EQ(text_of(app_->editor), typed);
}

TEST_F(EditorHost, AnOpenEditorQuestionKeepsEveryKeyIncludingTheStudiosChords) {
    open(clean_source);
    resize(1024, 768);
    app_->editor.prompt = editor::app::prompt::Quit{true};
    key(gui::Key::character("b"), command_chord());
    // The same chord starts a build in the test above; here the open question takes it.
    EXPECT_EQ(app_->build.status(), build::BuildStatus::Idle);
    // `b` is no answer to the question, so it stays open, whereas `c` below closes it.
    ASSERT_TRUE(app_->editor.prompt);
    // Even with the terminal focused, the question answers its own keys.
    send(msg::FocusRegion{Region::Terminal});
    type("c");
    EXPECT_FALSE(app_->editor.prompt);
}

TEST_F(EditorHost, TheWheelReachesTheEditorOnlyOverItsRegion) {
    open(clean_source);
    resize(1024, 768);
    send(msg::DockToggled{});
    const auto layout = app_->layout();
    const auto dock = layout.dock();
    // With a closed dock the point at half its height would not lie inside it, and the check below
    // would prove nothing.
    ASSERT_GT(dock.height, 0);
    const gui::ScrollDelta down{gui::ScrollDelta::Unit::Lines, 0, -3};
    // A wheel event carries no position, so the studio goes by the last pointer move. Each wheel
    // turn and press here is therefore preceded by one.
    send(msg::Event{gui::mouse::Event(gui::mouse::CursorMoved{QPointF(400, dock.y + dock.height / 2)})});
    send(msg::Event{gui::mouse::Event(gui::mouse::WheelScrolled{down})});
    EXPECT_FALSE(app_->editor.pending_wheel) << "over the dock";
    // The layout was taken after the dock opened, so this is the shortened editor band and the
    // point below lies clear of the dock.
    const auto editor = layout.editor();
    send(msg::Event{gui::mouse::Event(gui::mouse::CursorMoved{QPointF(editor.x + 200, editor.y + 100)})});
    send(msg::Event{gui::mouse::Event(gui::mouse::WheelScrolled{down})});
    EXPECT_TRUE(app_->editor.pending_wheel) << "over the editor";

    // A left press moves the keyboard to the region under the pointer.
    const auto sidebar = layout.sidebar();
    send(msg::Event{gui::mouse::Event(gui::mouse::CursorMoved{QPointF(sidebar.x + 10, sidebar.y + 10)})});
    send(msg::Event{gui::mouse::Event(gui::mouse::ButtonPressed{gui::MouseButton::Left})});
    send(msg::Event{gui::mouse::Event(gui::mouse::ButtonReleased{gui::MouseButton::Left})});
    EXPECT_EQ(app_->focus, Region::Sidebar);
    send(msg::Event{gui::mouse::Event(gui::mouse::CursorMoved{QPointF(editor.x + 200, editor.y + 100)})});
    send(msg::Event{gui::mouse::Event(gui::mouse::ButtonPressed{gui::MouseButton::Left})});
    EXPECT_EQ(app_->focus, Region::Editor);
}

class EditorWindow : public EditorHost {
  protected:
    // Turns the headless window's clock and the studio's tick until the check holds or twenty seconds pass.
    static bool pump_until(gui::Headless<Window, Message>& ui, const std::function<bool()>& check) {
        // Qualified because the member of the same name hides the free function. Inside this
        // namespace `testing` is the studio's own, not GoogleTest's.
        return testing::pump_until(ui, check, std::chrono::seconds(20));
    }
};

TEST_F(EditorWindow, TheEditorDrawsInItsBandAndAClickPlacesTheCaret) {
    open(clean_source);
    gui::Headless<Window, Message> ui(Window{app_.get()}, window_application(), {1024, 768});
    // The same size as the headless window, so that the studio's layout and the drawn widgets
    // share one set of coordinates. The render after it lays out the strip that is looked up next.
    resize(1024, 768);
    ui->render();
    const auto region = app_->layout().editor();
    const auto bounds = ui->bounds_of(gui::Id("editor-tab-strip"));
    ASSERT_TRUE(bounds);
    const QRectF strip = *bounds;
    EXPECT_EQ(strip.left(), region.x);
    EXPECT_EQ(strip.top(), region.y);
    EXPECT_LE(strip.right(), region.x + region.width);

    // Find the pane's corner from the point the pane reports, then press on line 3, column 1.
    const QPointF probe(region.x + 300, region.y + 200);
    // The move makes the pane record the pointer relative to its own corner. Taking that from the
    // window position gives the corner: a probe at (500, 300) reported as (300, 170) puts it at
    // (200, 130).
    ui->move_to(probe);
    ASSERT_TRUE(app_->editor.drag);
    const QPointF pane = probe - QPointF(app_->editor.drag->second.x, app_->editor.drag->second.y);
    const auto [w, h] = app_->editor.cell_size;
    const float gutter = static_cast<float>(editor::render::gutter_cells(app_->editor, app_->editor.active_pane()));
    // The rows start below the padding, so 2.5 cell heights down is the middle of the third row.
    // Across, 0.2 of a cell past the gutter falls in the first column, on the near side of its
    // character.
    const QPointF line3 =
        pane + QPointF(editor::render::kPanePadding + w * (gutter + 0.2f), editor::render::kPanePadding + h * 2.5f);
    ui->click(line3);
    ui->render();
    EXPECT_EQ(caret_line(app_->editor), 2u);
    EXPECT_EQ(app_->focus, Region::Editor);
    // The keys now type at the press.
    ui->press_key(gui::Key::character("i"), {}, "i");
    ui->press_key(gui::Key::character("X"), {.shift = true}, "X");
    ui->render();
    // The newline before and `start` after the `X` prove both the line and the column of the
    // click.
    EXPECT_NE(text_of(app_->editor).find("\nXstart"), std::string::npos) << text_of(app_->editor);
}

// A wheel turn over the editor glides its text over the next frames and comes to rest on whole rows.
TEST_F(EditorWindow, TheWheelGlidesTheEditorsText) {
    std::string source;
    for (int i = 0; i < 200; ++i)
        source += "        inc $d020\n";
    open(source);
    gui::Headless<Window, Message> ui(Window{app_.get()}, window_application(), {1024, 768});
    resize(1024, 768);
    ui->render();
    const auto region = app_->layout().editor();
    const QPointF inside(region.x + 300, region.y + 200);
    ui->move_to(inside);
    // Three lines down. The turn is still pending right after the event, which the next check
    // needs to see before the clock runs.
    ui->scroll(inside, gui::ScrollDelta{gui::ScrollDelta::Unit::Lines, 0, -3});
    ASSERT_TRUE(app_->editor.pending_wheel);
    ASSERT_TRUE(pump_until(ui, [&] { return !app_->editor.pending_wheel; }));
    const auto& pane = app_->editor.active_pane();
    const float h = app_->editor.cell_size.second;
    // Whole rows and the remaining offset are added up in pixels: with a cell height of 20, three
    // rows at rest give 3 * 20 + 0 = 60. Half a pixel is allowed for rounding.
    EXPECT_NEAR(static_cast<float>(pane.scroll_line) * h + pane.smooth_offset, 3 * h, 0.5f);
}

TEST_F(EditorWindow, AClickOnABuildDiagnosticOpensItsFileAtTheToolsLine) {
    // `strat` is defined nowhere, so the build fails and yields the diagnostic to click.
    open("        * = $0801\nstart   inc $d020\n        jmp strat\n");
    // The entry is somewhere else in the editor, so the click must open main.asm itself.
    app_->editor.create_new_tab();
    gui::Headless<Window, Message> ui(Window{app_.get()}, window_application(), {1024, 768});
    resize(1024, 768);
    ui->render();
    ui->press_key(gui::Key::character("b"), command_chord());
    ASSERT_TRUE(pump_until(ui, [&] { return app_->build.status() == build::BuildStatus::Failed; }));
    ASSERT_FALSE(app_->build.diagnostics().empty());
    const auto& first = app_->build.diagnostics().front();
    // The line is optional and is dereferenced at the end of the test.
    ASSERT_TRUE(first.line);
    ui->render();

    const auto layout = app_->layout();
    const auto dock = layout.dock();
    ASSERT_TRUE(layout.output_shown);
    // The middle of the first diagnostic: down from the dock's top past the divider, one dock row
    // and the body's padding, then half a diagnostic row. A change to the dock's layout has to be
    // followed here.
    const float row_y = dock.y + geometry::divider_thickness + layout.dock_row_height() + view::dock::body_padding_top +
                        view::dock::diagnostic_row_height(layout.scale) / 2;
    ui->click(QPointF(40, row_y));
    // The active tab is the new empty one at first, so the document is tested before its path, and
    // the caret is read once no file work is pending.
    ASSERT_TRUE(pump_until(ui, [&] {
        return app_->editor.has_open_document() &&
               app_->editor.active_document().path == (root_ / "main.asm").string() && !app_->editor.io_pending();
    }));
    EXPECT_EQ(caret_line(app_->editor) + 1, *first.line);
    EXPECT_EQ(app_->focus, Region::Editor);
}

} // namespace
} // namespace studio::app::testing

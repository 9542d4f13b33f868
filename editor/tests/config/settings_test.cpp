/*
 * Drives the settings dialog through the editor's own messages and checks the rows, the editor
 * state and the preferences file that come out. A test builds an editor, reads its rows from
 * settings_schema and sends the message stored in an action or choice, so the route is the one a
 * button press takes. Rows hold the values of the moment they were built, so they are fetched
 * again after a change. Tests that look at the preferences file call adopt_user_preferences before
 * they change anything. The last two tests leave the rows aside and check the toggle's colours and
 * the drawing of the overlay.
 */
#include "app/app_fixtures.hpp"
#include "config/home_fixture.hpp"
#include "modes/key_fixture.hpp"
#include "support/run_program.hpp"

#include <editor/settings/preferences.hpp>
#include <editor/render/settings_dialog.hpp>
#include <editor/render/view.hpp>
#include <editor/settings/settings.hpp>

#include <core/theme/measure_cell.hpp>
#include <gui/embedded_fonts.hpp>
#include <gui/headless.hpp>

#include <gtest/gtest.h>

#include <filesystem>

namespace editor::testing {
namespace {

using namespace app;
using settings::SettingChoice;
using settings::SettingRow;

// Returns a reference into the caller's vector, so a caller that passes a temporary must copy the
// row or finish with it in the same expression. An unknown key throws, which fails the test
// instead of letting it go on with a wrong row.
const SettingRow& row_of(const std::vector<SettingRow>& rows, std::string_view key) {
    for (const auto& row : rows)
        if (row.key == key)
            return row;
    throw std::runtime_error("no row " + std::string(key));
}

// Dropdown and Segmented rows both carry choices, so tests needn't know which of the two a row
// uses. Any other control gives an empty list.
std::vector<SettingChoice> choices_of(const SettingRow& row) {
    if (const auto* list = std::get_if<settings::control::Dropdown>(&row.control))
        return list->choices;
    if (const auto* buttons = std::get_if<settings::control::Segmented>(&row.control))
        return buttons->choices;
    return {};
}

// Collects every selected choice, not just the first, so comparing with a one-element vector also
// proves that nothing else is selected.
std::vector<std::string> selected_labels(const SettingRow& row) {
    std::vector<std::string> out;
    for (const auto& choice : choices_of(row))
        if (choice.selected)
            out.push_back(choice.label);
    return out;
}

// std::get throws if the row holds another kind of control, so a changed control type fails the
// test here.
std::string stepper_value(const SettingRow& row) {
    return std::get<settings::control::Stepper>(row.control).value;
}

// Presses the action or choice of a row with this label, as the dialog's button would.
void press_in_row(EditorApp& editor, std::string_view key, std::string_view label) {
    // The row is copied so that it and its messages outlive the list it came from, also while send
    // changes the editor.
    auto row = row_of(editor.settings_schema(), key);
    // A stepper without a matching action falls through to the loop below, which has no choices to
    // visit for it, and so ends at FAIL.
    if (const auto* stepper = std::get_if<settings::control::Stepper>(&row.control)) {
        for (const auto& action : stepper->actions)
            if (action.label == label)
                return send(editor, action.message);
    }
    for (const auto& choice : choices_of(row))
        if (choice.label == label)
            return send(editor, choice.message);
    // FAIL returns from this helper only. The calling test is marked as failed but carries on with
    // its next line.
    FAIL() << "no " << label << " in " << key;
}

using Settings = OwnHome;

TEST_F(Settings, RowsComeInTheirOrderWithValuesAndSelections) {
    EditorApp editor = fresh_editor();
    auto rows = editor.settings_schema();
    std::vector<std::string> keys;
    for (const auto& row : rows)
        keys.push_back(row.key + "=" + row.label);
    // The numeric indices below rest on this order: rows[0] is the font size, rows[2] the keymap,
    // rows[4] the wrapping and so on. A row added in the middle means changing them too.
    EXPECT_EQ(keys, (std::vector<std::string>{"font_size=Font size", "theme=Theme", "keymap=Keymap", "indent=Indent",
                                              "wrap=Long lines", "menu_bar=Menu bar", "syntax=Syntax",
                                              "basic_auto_line_numbers=BASIC line numbers"}));
    EXPECT_EQ(stepper_value(rows[0]), "15");
    EXPECT_EQ(stepper_value(rows[3]), "4 spaces");
    EXPECT_EQ(selected_labels(rows[4]), std::vector<std::string>{"Scroll"});
    EXPECT_EQ(selected_labels(rows[2]), std::vector<std::string>{"VIM"});
    EXPECT_EQ(rows[6].help, "Changes the **current file** only, and isn't saved.");
    // The help text is optional and is dereferenced next, so a missing one has to stop the test
    // here.
    ASSERT_TRUE(rows[7].help);
    EXPECT_NE(rows[7].help->find("**Ctrl+Enter** always starts a numbered line"), std::string::npos) << *rows[7].help;
    // The empty line between the two paragraphs must survive in the text, not just the words
    // around it.
    EXPECT_NE(rows[7].help->find("above.\n\nA blank line"), std::string::npos);

    press_in_row(editor, "wrap", "Soft wrap");
    // Each press adds one point, so three presses take the size from 15 to the 18 expected below.
    press_in_row(editor, "font_size", "+");
    press_in_row(editor, "font_size", "+");
    press_in_row(editor, "font_size", "+");
    press_in_row(editor, "keymap", "STANDARD");
    rows = editor.settings_schema();
    EXPECT_EQ(selected_labels(rows[4]), std::vector<std::string>{"Soft wrap"});
    EXPECT_EQ(stepper_value(rows[0]), "18");
    EXPECT_EQ(selected_labels(rows[2]), std::vector<std::string>{"STANDARD"});
    // A toggle has no labelled choices for press_in_row to find. It builds its message from the
    // wanted value instead, so make(false) is what switching the menu bar off sends.
    auto toggle = std::get<settings::control::Toggle>(rows[5].control);
    EXPECT_TRUE(toggle.value);
    send(editor, toggle.make(false));
    EXPECT_FALSE(editor.menu_bar_shown);
}

TEST_F(Settings, SteppersStopAtTheirBoundsWithoutWriting) {
    EditorApp editor = fresh_editor();
    config::adopt_user_preferences(editor);
    // The fields are set directly to their upper bounds, which saves nothing, so a file found
    // later could only come from the presses.
    editor.font_size = 40;
    editor.indent_width = 8;
    press_in_row(editor, "font_size", "+");
    press_in_row(editor, "indent", "+");
    EXPECT_EQ(editor.font_size, 40.0f);
    EXPECT_EQ(editor.indent_width, 8u);
    // A press that changes no value must not create the preferences file either.
    EXPECT_FALSE(std::filesystem::exists(file()));
    // The lower bound of the indent is 1, and a press on minus there is just as silent.
    editor.indent_width = 1;
    press_in_row(editor, "indent", "-");
    EXPECT_EQ(editor.indent_width, 1u);
    EXPECT_FALSE(std::filesystem::exists(file()));
    // Going from 40 back to 15 is a real change, so now the file appears. This also shows that
    // saving was active during the presses that wrote nothing.
    press_in_row(editor, "font_size", "Reset");
    EXPECT_EQ(editor.font_size, 15.0f);
    EXPECT_TRUE(std::filesystem::exists(file()));
}

TEST_F(Settings, ThemeChoicesAddAVanishedCurrentThemeInByteOrder) {
    EditorApp editor = fresh_editor();
    // The names are deliberately unsorted, and the current theme, beta, isn't among them.
    editor.theme_names = {"zeta", "alpha", "Mid"};
    editor.theme.name = "beta";
    std::vector<std::string> labels;
    std::vector<bool> selected;
    for (const auto& c : settings::theme_choices(editor)) {
        labels.push_back(c.label);
        selected.push_back(c.selected);
    }
    // With beta added the list is sorted by byte value, not alphabetically without case: the
    // capital M (77) comes before the small a (97), so Mid precedes alpha.
    EXPECT_EQ(labels, (std::vector<std::string>{"Mid", "alpha", "beta", "zeta"}));
    EXPECT_EQ(selected, (std::vector<bool>{false, false, true, false}));
    // Once the current theme is in the list nothing has to be added, and the names keep the order
    // they were given in, unsorted.
    editor.theme.name = "alpha";
    labels.clear();
    for (const auto& c : settings::theme_choices(editor))
        labels.push_back(c.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"zeta", "alpha", "Mid"}));
}

TEST_F(Settings, SyntaxChoicesFollowTheActiveDocument) {
    EditorApp editor = fresh_editor();
    editor.create_tab(loaded_text("10 PRINT \"HI\"\n20 GOTO 10\n", "/tmp/prog.bas"), "prog.bas", true);
    auto choices = settings::syntax_choices(editor);
    // The automatic entry comes first and Plain last, with 19 languages between them. A new
    // language changes this count and may move index 19.
    ASSERT_EQ(choices.size(), 21u);
    EXPECT_EQ(choices.front().label, "Auto (BASIC)");
    EXPECT_TRUE(choices.front().selected);
    EXPECT_EQ(choices[1].label, "6502");
    EXPECT_EQ(choices[19].label, "C");
    EXPECT_EQ(choices.back().label, "Plain");
    press_in_row(editor, "syntax", "Plain");
    auto row = row_of(editor.settings_schema(), "syntax");
    EXPECT_EQ(selected_labels(row), std::vector<std::string>{"Plain"});
    // The name in brackets follows the override: the same entry read BASIC before Plain was
    // chosen.
    EXPECT_EQ(choices_of(row).front().label, "Auto (Plain)");
    press_in_row(editor, "syntax", "Rust");
    EXPECT_EQ(selected_labels(row_of(editor.settings_schema(), "syntax")), std::vector<std::string>{"Rust"});

    (void)editor.open_or_activate_host_tab("build", "Build");
    // A host tab offers no syntax choices, yet the schema keeps all eight rows, so row positions
    // don't depend on the kind of tab.
    ASSERT_TRUE(editor.active_is_host_tab());
    EXPECT_TRUE(settings::syntax_choices(editor).empty());
    EXPECT_EQ(editor.settings_schema().size(), 8u);
}

TEST_F(Settings, DismissPutsBackValuesGroupsAndColoursAndSavesThem) {
    EditorApp editor = fresh_editor();
    config::adopt_user_preferences(editor);
    editor.create_tab(loaded_text("a", "/tmp/a.txt"), "a.txt", true);
    editor.create_tab(loaded_text("b", "/tmp/b.txt"), "b.txt", true);
    const auto first = editor.tabs.entries()[0].id;
    const auto second = editor.tabs.entries()[1].id;
    // The colour is set before the dialog opens, so dismissing has to bring back 2 and not merely
    // remove the later colour.
    editor.tab_colors[first] = 2;
    // The state at this moment is what Escape must return to, so the tabs and the colour have to
    // be in place first.
    send(editor, msg::MenuCommand{app::Command::Settings});
    ASSERT_TRUE(editor.settings_shown);
    press_in_row(editor, "font_size", "+");
    press_in_row(editor, "font_size", "+");
    press_in_row(editor, "font_size", "+");
    press_in_row(editor, "wrap", "Soft wrap");
    press_in_row(editor, "syntax", "Python");
    send(editor, msg::ApplyColor{StripTarget{TargetKind::Tab, first}, 5});
    // The group is made directly on the tabs and not through a settings row, and dismissing must
    // still undo it.
    ASSERT_TRUE(editor.tabs.create_group({first, second}));
    EXPECT_EQ(editor.font_size, 18.0f);
    // Changes reach the file while the dialog is still open. Escape therefore can't just drop
    // them: it has to write the old values again.
    EXPECT_NE(read().find("\"font_size\": 18.0"), std::string::npos) << read();

    press(editor, named_press(gui::NamedKey::Escape));
    EXPECT_FALSE(editor.settings_shown);
    EXPECT_FALSE(editor.settings_modal);
    EXPECT_EQ(editor.font_size, 15.0f);
    EXPECT_FALSE(editor.wrap);
    EXPECT_TRUE(std::holds_alternative<syntax_choice::Automatic>(editor.active_document().syntax_override));
    EXPECT_TRUE(editor.tabs.groups().empty());
    EXPECT_EQ(editor.tab_colors.at(first), 2u);
    // The file is parsed as JSON by Python and not searched as text, so this also proves that it
    // is well formed after the second save. The number prints as 15.0 and JSON false as False.
    auto python = run_program({"python3", "-c", R"(
import json, sys
d = json.load(open(sys.argv[1]))
print(d["font_size"], d["wrap"])
)",
                               file()},
                              "", {"LC_ALL=C"});
    EXPECT_EQ(python.out, "15.0 False\n") << python.err;
}

TEST_F(Settings, OverlayKeysSwitchPagesSaveAndDismiss) {
    EditorApp editor = fresh_editor();
    config::adopt_user_preferences(editor);
    send(editor, msg::OpenSettings{});
    EXPECT_TRUE(editor.has_modal());
    press(editor, named_press(gui::NamedKey::ArrowRight));
    EXPECT_EQ(editor.settings_page, settings::SettingsPage::TabGroups);
    // Tab on the second page leads back to the first.
    press(editor, named_press(gui::NamedKey::Tab));
    EXPECT_EQ(editor.settings_page, settings::SettingsPage::General);
    press(editor, char_press("x"));
    EXPECT_EQ(text_of(editor), "") << "keys go to the overlay, not the text";
    press_in_row(editor, "indent", "+");
    // Enter closes the dialog and keeps the change, so the indent stays at 5 where Escape would
    // have put back 4.
    press(editor, named_press(gui::NamedKey::Enter));
    EXPECT_FALSE(editor.settings_shown);
    EXPECT_EQ(editor.indent_width, 5u);
    EXPECT_NE(read().find("\"indent_width\": 5"), std::string::npos) << read();
}

TEST_F(Settings, AnUnknownThemeOrLanguageChangesNothing) {
    EditorApp editor = fresh_editor();
    config::adopt_user_preferences(editor);
    const std::string before = editor.theme.name;
    send(editor, msg::SetTheme{"no-such-theme"});
    EXPECT_EQ(editor.theme.name, before);
    EXPECT_FALSE(std::filesystem::exists(file()));
    editor.set_machine("vic-20-that-is-not");
    EXPECT_EQ(editor.machine, "c64");

    editor.create_tab(loaded_text("lda #1\n", "/tmp/x.s"), "x.s", true);
    // The pointer is kept so that the later comparisons show the very same language entry is in
    // use.
    const auto* detected = editor.active_document().language;
    editor.set_language("no-such-language");
    EXPECT_EQ(editor.syntax_rules.preferred, nullptr);
    EXPECT_EQ(editor.active_document().language, detected);
    // A known id does set the preference, which shows that the null above came from the unknown
    // name.
    editor.set_language("6502-acme-assembly");
    ASSERT_NE(editor.syntax_rules.preferred, nullptr);
    EXPECT_EQ(editor.syntax_rules.preferred->id, "6502-acme-assembly");
    editor.set_language("");
    EXPECT_EQ(editor.syntax_rules.preferred, nullptr);
    EXPECT_EQ(editor.active_document().language, detected);
}

TEST(SettingsToggler, TracksTintByStateAndHover) {
    const gui::Color on = gui::Color::rgb8(255, 0, 0);
    const gui::Color off = gui::Color::rgb8(0, 0, 255);
    const gui::Color edge = gui::Color::rgb8(0, 255, 0);
    auto style = render::settings_toggler(on, off, edge);
    // The two flags are the state and the hover. Here the toggle is on and not hovered, so the
    // track is a faint 0.12 tint of the on colour while the knob has it at full strength.
    auto resting_on = style({true, false});
    EXPECT_EQ(resting_on.track, on.with_alpha(0.12f));
    EXPECT_EQ(resting_on.knob, on);
    EXPECT_EQ(resting_on.knob_border, edge);
    // Off and hovered takes the off colour with the stronger 0.25 tint, and the track border takes
    // that colour too.
    EXPECT_EQ(style({false, true}).track, off.with_alpha(0.25f));
    EXPECT_EQ(style({false, true}).track_border, off);
}

// The dialog draws at every font size and window size, on both pages, without a crash.
TEST(SettingsDialog, DrawsBothPagesAtEveryFontSize) {
    for (float size : {8.0f, 15.0f, 40.0f})
        for (QSize window : {QSize(1, 1), QSize(400, 300), QSize(900, 700)})
            for (auto page : {settings::SettingsPage::General, settings::SettingsPage::TabGroups}) {
                // Each of the 18 combinations needs its own editor, because it is moved into the
                // headless program at the end of the pass.
                EditorApp editor = fresh_editor();
                editor.create_tab(loaded_text("a"), "a", true);
                editor.create_tab(loaded_text("b"), "b", true);
                (void)editor.tabs.create_group({editor.tabs.entries()[0].id, editor.tabs.entries()[1].id});
                editor.font_size = size;
                // The font size is assigned directly, so the cell size has to be measured for the
                // same size here, or the two would disagree.
                editor.cell_size = core::theme::measure_cell(gui::hack_face(gui::HackFace::Regular), size);
                editor.region_size = std::pair{static_cast<float>(window.width()), static_cast<float>(window.height())};
                editor.open_settings();
                // Set after opening, so the page that opening itself picks doesn't matter.
                editor.settings_page = page;
                // The view is the modal overlay alone and is dereferenced without a check, so the
                // settings must be open before the first draw.
                gui::Application<EditorApp, Message> program(
                    [](EditorApp& state, Message m) { return update(state, std::move(m)); },
                    [](const EditorApp& state) { return *render_host::modal_overlay(state); });
                gui::Headless<EditorApp, Message> ui(std::move(editor), program, window);
                EXPECT_EQ(ui->render().size(), window);
            }
}

} // namespace
} // namespace editor::testing

// The pick lists of the studio's dialogs as a user works them: the keys move in an open list and pick from it
// without reaching the dialog behind, the list opens where the field is drawn and within the window, and the
// wheel over it moves nothing behind the dialog.

#include "app/editor_window.hpp"

#include <studio/app/dialogs/dialogs.hpp>
#include <studio/app/dialogs/internal.hpp>
#include <studio/project/project.hpp>

#include <editor/settings/settings.hpp>

#include <ui/pick_list.hpp>

namespace studio::app::testing {
namespace {

class WindowPickLists : public EditorWindowFixture {
  public:
    void open_settings_page(std::string_view page) {
        press_chord("⌘,");
        ASSERT_TRUE(ui().wait_until([&] { return studio().dialogs.settings.has_value(); }, std::chrono::seconds(30)));
        ui().render();
        ASSERT_NO_FATAL_FAILURE(click_text(page));
    }

    // The Syntax row's field on the Editor page, where it is drawn.
    std::optional<QRectF> syntax_field() {
        const auto name = where("Syntax");
        const auto control = where("15"); // the font size's value: where every row's control starts
        if (!name || !control)
            return std::nullopt;
        const double row = ui::PickListMetrics::at(dialogs::dialog_scale(studio().font_size)).row_height();
        return QRectF(control->left(), name->center().y() - row / 2, 40, row);
    }

    std::string syntax_shown() {
        for (const auto& choice : editor::settings::syntax_choices(studio().editor))
            if (choice.selected)
                return choice.label;
        return "(none)";
    }
};

// New Project ▸ Template: Down moves to the next template and Return picks it; neither reaches the dialog, whose
// Create button Return would press. Escape then closes the list and only the list.
TEST_F(WindowPickLists, TheKeysMoveInTheTemplateListAndPickFromItWithoutCreatingAProject) {
    ASSERT_NO_FATAL_FAILURE(open_window("        rts\n"));
    ASSERT_TRUE(choose("File", "New Project…")) << "the File menu offers New Project";
    ASSERT_TRUE(studio().dialogs.new_project.has_value());
    ui().render();
    const auto field = ui().bounds_of(gui::Id(dialogs::new_project_template_id));
    ASSERT_TRUE(field);
    const std::size_t first = studio().dialogs.new_project->template_index;
    ASSERT_LT(first + 1, project::templates.size());

    ui().click(field->center());
    ui().render();
    named(gui::NamedKey::ArrowDown);
    named(gui::NamedKey::Enter);
    ASSERT_TRUE(studio().dialogs.new_project.has_value()) << "Return picked in the list, it did not create";
    EXPECT_EQ(studio().dialogs.new_project->template_index, first + 1);

    ui().click(field->center());
    ui().render();
    named(gui::NamedKey::ArrowDown);
    named(gui::NamedKey::Escape);
    ASSERT_TRUE(studio().dialogs.new_project.has_value()) << "Escape closed only the list";
    EXPECT_EQ(studio().dialogs.new_project->template_index, first + 1);
    // The list is shut: the next Escape is the dialog's.
    named(gui::NamedKey::Escape);
    EXPECT_FALSE(studio().dialogs.new_project.has_value());
}

// Settings ▸ Editor ▸ Syntax, at 1024 × 768: the list opens under the field and ends inside the window with a
// whole row; the pointer reaches its last choice through the wheel, and the wheel over it never moves the
// editor behind the dialog, also where the list has no further to go.
TEST_F(WindowPickLists, TheSyntaxListEndsInsideTheWindowAndItsWheelMovesNothingBehindTheDialog) {
    std::string source;
    for (int i = 0; i < 200; ++i)
        source += "        inc $d020\n";
    ASSERT_NO_FATAL_FAILURE(open_window(source));
    ASSERT_NO_FATAL_FAILURE(open_settings_page("Editor"));
    const auto field = syntax_field();
    ASSERT_TRUE(field) << all_texts();
    ui().click(QPointF(field->left() + 10, field->center().y()));
    ui().render();
    const auto choices = editor::settings::syntax_choices(studio().editor);
    const double s = dialogs::dialog_scale(studio().font_size);
    const double row = ui::PickListMetrics::at(static_cast<float>(s)).row_height();
    const double room = 768 - field->bottom();
    ASSERT_GT(row * static_cast<double>(choices.size()) + 2, room) << "the list is longer than the room";
    // The list's bottom border, as drawn: within a row of the window's foot, never cut by it.
    const QImage drawn = ui().render();
    const QColor accent = ui::to_gui(studio().theme.accent).to_qcolor();
    const auto is_border = [&](int y) {
        const QColor c = drawn.pixelColor(static_cast<int>(field->left()) + 20, y);
        return std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green()) +
                   std::abs(c.blue() - accent.blue()) <
               90;
    };
    int bottom = 767;
    while (bottom > field->bottom() && !is_border(bottom))
        --bottom;
    EXPECT_GT(bottom, 768 - row - 2) << "the list takes the room below the field";
    EXPECT_GT(bottom - field->bottom(), 10 * row) << "the border found is the list's foot";

    const auto& pane = studio().editor.active_pane();
    const auto scrolled = [&] { return std::pair(pane.scroll_line, pane.smooth_offset); };
    const auto before = scrolled();
    const QPointF inside(field->left() + 10, field->bottom() + 1 + 1.5 * row);
    ui().move_to(inside);
    // Up at the list's top: the list cannot move, and nothing behind the dialog may instead.
    ui().scroll(inside, gui::ScrollDelta{gui::ScrollDelta::Unit::Lines, 0, 3});
    ui().render();
    EXPECT_FALSE(studio().editor.pending_wheel);
    // Down to the list's end, whatever the wheel's step: the last whole row is the last choice.
    for (int turn = 0; turn < 20; ++turn)
        ui().scroll(inside, gui::ScrollDelta{gui::ScrollDelta::Unit::Lines, 0, -3});
    ui().render();
    EXPECT_FALSE(studio().editor.pending_wheel);
    EXPECT_EQ(scrolled(), before) << "the editor behind the dialog kept its place";
    ui().click(QPointF(field->left() + 10, bottom - 0.5 * row));
    ui().render();
    EXPECT_EQ(syntax_shown(), choices.back().label);
}

} // namespace
} // namespace studio::app::testing

// Settings dismissed puts the editor back as it was when the dialog opened: what its rows changed, the active
// file's syntax among them, goes back, and the dialog shows the old choice when it opens again.

#include "app/editor_window.hpp"

#include <studio/app/dialogs/dialogs.hpp>
#include <studio/app/dialogs/internal.hpp>

#include <editor/settings/settings.hpp>

#include <text/context/syntax_state.hpp>

#include <ui/pick_list.hpp>

namespace studio::app::testing {
namespace {

class WindowSettingsDismiss : public EditorWindowFixture {
  public:
    void open_editor_page() {
        press_chord("⌘,");
        ASSERT_TRUE(ui().wait_until([&] { return studio().dialogs.settings.has_value(); }, std::chrono::seconds(30)));
        ui().render();
        ASSERT_NO_FATAL_FAILURE(click_text("Editor"));
        ASSERT_EQ(dialogs::selected_page(studio()), dialogs::Page::Editor);
    }

    // The choice the Syntax row's list shows: the selected one of the row the page is drawn from.
    std::string syntax_shown() {
        for (const auto& choice : editor::settings::syntax_choices(studio().editor))
            if (choice.selected)
                return choice.label;
        return "(none)";
    }

    // Opens the Syntax row's list with a press on it and presses the named choice, where the list draws it: the
    // list lies below the field, or above it when there is more room there, one row per choice.
    void choose_syntax(std::string_view label) {
        const auto name = where("Syntax");
        const auto control = where("15"); // the font size's value: where every row's control starts
        ASSERT_TRUE(name && control) << all_texts();
        const auto metrics = ui::PickListMetrics::at(dialogs::dialog_scale(studio().font_size));
        const double row = metrics.row_height();
        const QRectF field(control->left(), name->center().y() - row / 2, 40, row);
        ui().click(QPointF(field.left() + 10, field.center().y()));
        ui().render();
        const auto choices = editor::settings::syntax_choices(studio().editor);
        const auto found = std::ranges::find_if(choices, [&](const auto& c) { return c.label == label; });
        ASSERT_NE(found, choices.end()) << label;
        const auto index = static_cast<double>(found - choices.begin());
        const double border = ui::DropdownTheme::from(studio().theme).list().border.width;
        const double wanted = row * static_cast<double>(choices.size()) + 2 * border;
        const double below = 768 - field.bottom();
        const bool up = wanted > below && field.top() > below;
        const double height = std::min(wanted, up ? field.top() : below);
        const double top = up ? field.top() - height : field.bottom();
        ui().click(QPointF(field.left() + 10, top + border + (index + 0.5) * row));
        ui().render();
    }

    // The language the active document is coloured with now.
    std::string colouring() {
        const auto* text = studio().editor.active_document().text();
        const auto* state = text ? text::context::SyntaxState::of(text->buffer()) : nullptr;
        const auto* language = state ? state->language() : nullptr;
        return language ? std::string(language->name) : std::string("plain");
    }
};

TEST_F(WindowSettingsDismiss, EscapeAfterChoosingBasicColoursTheFileAsBeforeAndShowsTheOldChoice) {
    ASSERT_NO_FATAL_FAILURE(open_window("        lda #$01\n        rts\n"));
    const std::string before = colouring();
    ASSERT_NE(before, "BASIC");
    ASSERT_NO_FATAL_FAILURE(open_editor_page());
    const std::string shown_before = syntax_shown();
    ASSERT_EQ(shown_before.rfind("Auto (", 0), 0u) << shown_before;

    ASSERT_NO_FATAL_FAILURE(choose_syntax("BASIC"));
    ASSERT_EQ(syntax_shown(), "BASIC");
    ASSERT_EQ(colouring(), "BASIC");

    named(gui::NamedKey::Escape);
    ASSERT_FALSE(studio().dialogs.settings.has_value());
    EXPECT_EQ(colouring(), before);

    ASSERT_NO_FATAL_FAILURE(open_editor_page());
    EXPECT_EQ(syntax_shown(), shown_before);
}

TEST_F(WindowSettingsDismiss, SaveKeepsTheChosenSyntax) {
    ASSERT_NO_FATAL_FAILURE(open_window("        rts\n"));
    ASSERT_NO_FATAL_FAILURE(open_editor_page());
    ASSERT_NO_FATAL_FAILURE(choose_syntax("BASIC"));
    ASSERT_EQ(syntax_shown(), "BASIC");
    ASSERT_NO_FATAL_FAILURE(click_text("Save"));
    ASSERT_FALSE(studio().dialogs.settings.has_value());
    EXPECT_EQ(colouring(), "BASIC");
}

} // namespace
} // namespace studio::app::testing

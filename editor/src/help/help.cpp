/*
 * Builds the help dialog from the editor's state: a rail of categories beside a title, a key hint
 * and the chosen page's rows. The page is kept in the editor as a text key, and clicking a rail
 * entry carries such a key in a message. Sizes are multiplied by the interface scale, so the
 * layout grows with the font.
 */
#include <editor/help/help.hpp>

#include <editor/render/dialog_frame.hpp>
#include <editor/render/geometry.hpp>

#include <ui/color.hpp>
#include <ui/start_page.hpp>

#include <fmt/format.h>

namespace editor::help {

namespace {

using app::Message;
using render::Element;

// An unknown key falls back to General, so drawing always has a page.
HelpPage selected(const app::EditorApp& editor) {
    return page_from_key(editor.help_page).value_or(HelpPage::General);
}

Element text_at(std::string text, float size, gui::Color color) {
    return gui::text(std::move(text))
        .font(gui::Font{})
        .size(size)
        .line_height(gui::LineHeight::relative(1.3f))
        .color(color);
}

} // namespace

Element help_cmd_row(const app::EditorApp& editor, const std::string& keys, const std::string& description) {
    const float s = render::interface_scale(editor.font_size);
    const auto size = render::dialog_size(editor);
    Element key_text = text_at(keys, 14 * s, ui::to_gui(editor.theme.accent));
    Element what = text_at(description, 14 * s, ui::to_gui(editor.theme.fg));
    // Too narrow for two columns, the keys go above the description. At scale 1, width 800 and
    // rail 160 leave 588, so a row; width 700 leaves 488, so a stack.
    if (std::max(size.width - size.rail - 52, 1.0f) < 520 * s)
        return gui::column<Message>({std::move(key_text), std::move(what)}).spacing(4 * s);
    // The fixed key width lines the descriptions up from row to row.
    return gui::row<Message>(
               {gui::container<Message>(std::move(key_text)).width(gui::Length::fixed(170 * s)), std::move(what)})
        .spacing(12 * s);
}

Element page_body(const app::EditorApp& editor) {
    const float s = render::interface_scale(editor.font_size);
    auto column = gui::column<Message>().spacing(6 * s).width(gui::Length::fill());
    for (const auto& row : page_rows(editor, selected(editor)))
        column.push(help_cmd_row(editor, row.keys, row.description));
    return column;
}

Element overlay(const app::EditorApp& editor) {
    const float s = render::interface_scale(editor.font_size);
    const HelpPage page = selected(editor);
    std::vector<ui::RailEntry<Message>> entries;
    // The bound must equal the number of pages in kPages, since each index is cast to a HelpPage
    // and used to look up its label.
    for (int i = 0; i < 7; ++i) {
        const auto each = static_cast<HelpPage>(i);
        entries.push_back({std::string(page_label(each)), each == page,
                           Message(app::msg::ShowHelpPage{std::string(page_key(each))})});
    }
    Element rail = ui::settings_rail<Message>(std::move(entries), ui::to_gui(editor.theme.fg),
                                              ui::to_gui(editor.theme.accent), render::dialog_size(editor).rail, s);
    Element content = gui::column<Message>({text_at(fmt::format("{} — {}", page_label(page), editor.help_title_product),
                                                    18 * s, ui::to_gui(editor.theme.accent)),
                                            text_at("← / → or Tab: category · ↑ / ↓: scroll · Esc: close", 12 * s,
                                                    ui::to_gui(editor.theme.muted)),
                                            page_body(editor)})
                          .spacing(10 * s)
                          .width(gui::Length::fill());
    // The scroll id differs per page, so pages don't share one.
    return render::dialog_frame(editor, std::move(rail), std::move(content),
                                render::close_button(editor, Message(app::msg::ToggleHelp{})), scroll_id(page));
}

} // namespace editor::help

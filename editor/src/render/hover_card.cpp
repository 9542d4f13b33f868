// The hover card: it works on the one line under the pointer, its extent and one token lookup.

#include <editor/render/geometry.hpp>
#include <editor/render/hover_card.hpp>

#include <text/context/syntax_state.hpp>
#include <text/machine/machine.hpp>

#include <ui/color.hpp>
#include <ui/controls.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace editor::render {

namespace {

using app::Message;

// "$" and hexadecimal digits that fit in 32 bits.
std::optional<std::uint32_t> dollar_address(std::string_view text) {
    // Nine characters are the sign and eight digits, so the value below cannot overflow 32 bits; a
    // lone sign is refused.
    if (text.size() < 2 || text.size() > 9 || text[0] != '$')
        return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text.substr(1)) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0)
            return std::nullopt;
        // For "$d020" the value goes 13, 208, 3330, 53280.
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

} // namespace

// Finds the token under the point held in editor.drag and looks up its help. Each missing piece,
// from the pane to the help entry, ends in an empty result, which hover_card takes as no card.
std::optional<HoverText> hover_text(const app::EditorApp& editor) {
    if (!editor.drag || editor.tabs.empty() || editor.active_is_host_tab())
        return std::nullopt;
    const auto [pane_id, point] = *editor.drag;
    if (editor.markdown_panes.contains(pane_id))
        return std::nullopt;
    // Only the active tab is searched, so a point recorded for a pane elsewhere gives nothing.
    const app::EditorPane* pane = editor.active_tab().panes.find(pane_id);
    if (pane == nullptr)
        return std::nullopt;
    const auto found = editor.documents.find(pane->document);
    if (found == editor.documents.end() || found->second.text() == nullptr || found->second.language == nullptr)
        return std::nullopt;
    const auto& document = found->second;
    const text::TextBuffer& buffer = document.text()->buffer();
    const auto [cell_width, line_height] = editor.cell_size;
    if (!(cell_width > 0) || !(line_height > 0))
        return std::nullopt;

    // Off the text: above the first row, past the last, or over the gutter.
    const float y = point.y - kPanePadding + pane->smooth_offset;
    if (y < 0)
        return std::nullopt;
    const auto rows = visible_rows(editor, *pane);
    const auto row = static_cast<std::size_t>(std::floor(y / line_height));
    // text_offset_at_point moves a point below the text to the last row and a point over the
    // gutter to the first column. The tests here must therefore come first, or help would appear
    // for a token the pointer is not on.
    if (row >= rows.size() || rows[row].line >= buffer.len_lines())
        return std::nullopt;
    const float x = point.x - kPanePadding - cell_width * static_cast<float>(gutter_cells(editor, *pane));
    if (x < 0)
        return std::nullopt;
    // Rounding is off so that the character under the pointer is taken, not the nearest boundary.
    const auto offset = text_offset_at_point(editor, *pane, false, point.x, point.y);
    if (!offset)
        return std::nullopt;

    const auto* syntax = text::context::SyntaxState::of(buffer);
    if (syntax == nullptr)
        return std::nullopt;
    const auto token = syntax->token_at(offset->value);
    if (!token)
        return std::nullopt;
    const auto extent = buffer.line_extent(text::LineNo(rows[row].line));
    // A token can run over several lines; only its part on the pointed line becomes the word.
    const text::CharOffset start = std::max(token->start, extent.start), end = std::min(token->end, extent.end);
    if (end <= start)
        return std::nullopt;
    const std::string word = buffer.text().slice(start, end);

    // A number that names a register of the current machine is described by that machine. If any
    // step fails, control falls through to the language's own help. The address is padded to four
    // digits, so "$1f" is titled "$001F".
    if (token->kind == text::context::TokenKind::Number)
        if (const auto address = dollar_address(word))
            if (const auto* machine = text::machine::machine(editor.machine))
                if (auto info = machine->describe_register(*address))
                    return HoverText{fmt::format("${:04X} {}", *address, info->name), {info->description}};
    auto help = document.language->hover_for(token->kind, word);
    if (!help)
        return std::nullopt;
    return HoverText{std::move(help->title), std::move(help->lines)};
}

std::optional<Element> hover_card(const app::EditorApp& editor) {
    // Checked first, so no lookup is done while a modal is open.
    if (editor.has_modal())
        return std::nullopt;
    auto text = hover_text(editor);
    if (!text)
        return std::nullopt;
    const auto& t = editor.theme;
    const float f = editor.font_size;
    auto column = gui::column<Message>().spacing(2);
    // Both sizes follow the editor font down to a floor: font 14 gives 11.9 for the title and 10.5
    // for the lines, font 10 gives the floors 10 and 9.
    column.push(Element(gui::text(std::move(text->title))
                            .font(gui::Font{})
                            .size(std::max(0.85f * f, 10.0f))
                            .line_height(gui::LineHeight::relative(1.3f))
                            .color(ui::to_gui(t.accent))));
    for (auto& line : text->lines)
        column.push(Element(gui::text(std::move(line))
                                .font(gui::Font{})
                                .size(std::max(0.75f * f, 9.0f))
                                .line_height(gui::LineHeight::relative(1.3f))
                                .color(ui::to_gui(t.fg))));
    Element card = gui::container<Message>(Element(std::move(column)))
                       .padding(8)
                       .style(ui::modal_card(ui::to_gui(t.surface), ui::to_gui(t.accent)));
    // Placed 18 below the pointer, at its x, by empty space above and to the left.
    const app::Point pointer = editor.pointer;
    // The card is placed by editor.pointer, while its content came from the point in editor.drag.
    // A negative coordinate is raised to zero, because it becomes the size of a spacer.
    Element across = gui::row<Message>(
        {Element(gui::Space{gui::Length::fixed(std::max(pointer.x, 0.0f)), gui::Length::shrink()}), std::move(card)});
    // The vertical spacer is stacked above the row that already holds the horizontal one, so
    // together they set the card's top left corner.
    return Element(gui::column<Message>(
        {Element(gui::Space{gui::Length::shrink(), gui::Length::fixed(std::max(pointer.y + 18, 0.0f))}),
         std::move(across)}));
}

} // namespace editor::render

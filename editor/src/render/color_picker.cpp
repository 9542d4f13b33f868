/*
 * Draws the menu that picks a colour for a tab or a group, as a popup just below the point the
 * menu holds. The overlay reads the editor's state and changes none of it: a chosen swatch or a
 * closing popup comes back as a message. With no menu open, or with its target gone, there is
 * nothing to draw.
 */
#include <editor/render/color_picker.hpp>

#include <editor/render/geometry.hpp>

#include <ui/color.hpp>
#include <ui/controls.hpp>
#include <ui/decorations.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace editor::render {

namespace {

using app::Message;
namespace msg = app::msg;

Element picker_text(std::string text, float size, gui::Color color) {
    return Element(gui::text(std::move(text))
                       .font(gui::Font{})
                       .size(size)
                       .line_height(gui::LineHeight::relative(1.3f))
                       .color(color));
}

} // namespace

std::pair<float, float> color_picker_position(const app::EditorApp& editor) {
    if (!editor.color_menu)
        return {0.0f, 0.0f};
    const float x = editor.color_menu->at.x;
    // The popup sits 8 below the point, and neither coordinate goes under zero: a point at (-5,
    // 20) gives (0, 28).
    const float y = editor.color_menu->at.y + 8.0f;
    // A pointer position that is no number places the picker at the corner.
    return {std::isfinite(x) ? std::max(0.0f, x) : 0.0f, std::isfinite(y) ? std::max(0.0f, y) : 0.0f};
}

std::optional<Element> color_picker_overlay(const app::EditorApp& editor) {
    // The target may go away while its menu is still open, so it is checked before its slot is
    // looked up.
    if (!editor.color_menu || !editor.color_target_alive(editor.color_menu->target))
        return std::nullopt;
    const auto& menu = *editor.color_menu;
    const auto& t = editor.theme;
    const float s = interface_scale(editor.font_size);
    const bool group = menu.target.kind == app::TargetKind::Group;
    std::vector<gui::Color> palette;
    for (const auto& colour : group ? t.group_colors : t.tab_palette)
        palette.push_back(ui::to_gui(colour));
    std::optional<std::size_t> chosen;
    if (auto slot = editor.selected_slot(menu.target))
        chosen = static_cast<std::size_t>(*slot);
    const app::StripTarget target = menu.target;
    // The callback holds its own copy of the target, so it does not depend on editor.color_menu
    // still being there when a swatch is pressed. An empty slot is passed on as empty rather than
    // turned into a number.
    std::function<Message(std::optional<std::size_t>)> choose = [target](std::optional<std::size_t> slot) {
        return Message(msg::ApplyColor{target, slot ? std::optional<std::uint64_t>(*slot) : std::nullopt});
    };
    auto column = gui::column<Message>().spacing(6);
    column.push(picker_text(group ? "Group colour" : "Tab colour", 13, ui::to_gui(t.fg)));
    column.push(ui::color_swatches<Message>(palette, chosen, ui::to_gui(t.accent), false, choose, s));
    // Highlight 0 stands for the automatic colour and the slots are captioned from 1, so a
    // highlight of 3 reads "Slot 3".
    column.push(picker_text(menu.highlighted == 0 ? std::string("Auto") : fmt::format("Slot {}", menu.highlighted), 11,
                            ui::to_gui(t.muted)));
    Element card = gui::container<Message>(std::move(column))
                       .padding(10)
                       .style(ui::modal_card(ui::to_gui(t.surface), ui::to_gui(t.accent)));
    const auto [x, y] = color_picker_position(editor);
    return ui::anchored_popup<Message>(std::move(card), Message(msg::CloseColorMenu{}), x, y);
}

} // namespace editor::render

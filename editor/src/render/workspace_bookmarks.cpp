/*
 * Builds the sidebar beside the panes: the bookmark list with its buttons, then a notice from the
 * explorer. workspace_sidebar calls the other two builders and leaves out a section that returns
 * nothing, while without an explorer the sidebar itself is absent. The elements only read the
 * editor's state; clicks go out as messages that name a bookmark either by its row or by its id.
 */
#include <editor/render/workspace_bookmarks.hpp>

#include <editor/render/geometry.hpp>

#include <ui/color.hpp>
#include <ui/controls.hpp>
#include <ui/icons/icon.hpp>

namespace editor::render {

namespace {

using app::Message;
namespace msg = app::msg;

// Not multiplied by the interface scale, unlike the text inside, so a larger font leaves less room
// for the labels but takes none from the panes.
constexpr float kSidebarWidth = 260.0f;

// The size is used as given, so callers apply the interface scale themselves.
Element sidebar_text(std::string text, float size, gui::Color color) {
    return Element(gui::text(std::move(text))
                       .font(gui::Font{})
                       .size(size)
                       .line_height(gui::LineHeight::relative(1.3f))
                       .color(color));
}

Element bookmark_button(const app::EditorApp& editor, ui::icons::Icon icon, gui::Color color, std::string tip,
                        Message message, float s) {
    return ui::tooltip<Message>(ui::icons::icon_button<Message>(icon, std::move(message), color, s), std::move(tip),
                                editor.theme, gui::Placement::Bottom);
}

} // namespace

std::optional<Element> bookmarks_section(const app::EditorApp& editor) {
    // The explorer is tested first because the second test dereferences it. With no bookmarks the
    // whole section goes, heading included.
    if (!editor.explorer || editor.explorer->bookmarks().entries().empty())
        return std::nullopt;
    const auto& t = editor.theme;
    const float s = interface_scale(editor.font_size);
    const auto& entries = editor.explorer->bookmarks().entries();
    // Labels are matched to entries by index, so bookmark_labels has to give one label per entry
    // in the same order.
    const auto labels = editor.explorer->bookmark_labels();
    auto column = gui::column<Message>().spacing(3);
    column.push(sidebar_text("BOOKMARKS", 11 * s, ui::to_gui(t.muted)));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Moving and removing use the id, which stays with the bookmark, while selecting and
        // activating below use its row. A change of order therefore cannot turn a move or removal
        // towards another bookmark.
        const std::uint64_t id = entries[i].id;
        // The label fills the width that is left, which keeps the three buttons at the right edge
        // and makes the whole stretch clickable.
        Element label = gui::container<Message>(sidebar_text(labels[i], 13 * s, ui::to_gui(t.fg)))
                            .padding(gui::Padding::symmetric(3 * s, 5 * s))
                            .width(gui::Length::fill());
        // Only the label is wrapped, so the buttons beside it stay outside this press area. One
        // press selects the bookmark and a double click activates it.
        Element pressable = gui::mouse_area<Message>(std::move(label))
                                .on_press(Message(msg::SelectBookmark{i}))
                                .on_double_click(Message(msg::ActivateBookmarkAt{i}))
                                .interaction(gui::CursorShape::Pointer);
        // The step is -1 for up and 1 for down. Both arrows appear on each row, the first and last
        // included, so a message can ask for a move past either end of the list.
        column.push(gui::row<Message>({std::move(pressable),
                                       bookmark_button(editor, ui::icons::Icon::MoveUp, ui::to_gui(t.muted),
                                                       "Move this bookmark up", Message(msg::MoveBookmark{id, -1}), s),
                                       bookmark_button(editor, ui::icons::Icon::MoveDown, ui::to_gui(t.muted),
                                                       "Move this bookmark down", Message(msg::MoveBookmark{id, 1}), s),
                                       bookmark_button(editor, ui::icons::Icon::X, ui::to_gui(t.danger),
                                                       "Remove this bookmark \u2014 the file stays",
                                                       Message(msg::RemoveBookmark{id}), s)})
                        .align_items(gui::Align::Center));
    }
    return Element(std::move(column));
}

std::optional<Element> explorer_notice(const app::EditorApp& editor) {
    if (!editor.explorer || !editor.explorer->notice)
        return std::nullopt;
    const auto& notice = *editor.explorer->notice;
    const auto& t = editor.theme;
    // Only errors and warnings have a colour of their own; any other kind of notice uses the
    // normal text colour.
    const gui::Color colour = notice.kind == workspace::NoticeKind::Error     ? ui::to_gui(t.danger)
                              : notice.kind == workspace::NoticeKind::Warning ? ui::to_gui(t.attention)
                                                                              : ui::to_gui(t.fg);
    return sidebar_text(notice.text, 12 * interface_scale(editor.font_size), colour);
}

// With an explorer but neither bookmarks nor a notice, the result is an empty panel of full width,
// so the panes do not move when the first bookmark is added.
std::optional<Element> workspace_sidebar(const app::EditorApp& editor) {
    if (!editor.explorer)
        return std::nullopt;
    auto column = gui::column<Message>().spacing(7).padding(8);
    if (auto bookmarks = bookmarks_section(editor))
        column.push(std::move(*bookmarks));
    if (auto notice = explorer_notice(editor))
        column.push(std::move(*notice));
    gui::ContainerStyle style;
    style.background = ui::to_gui(editor.theme.surface);
    return Element(gui::container<Message>(std::move(column))
                       .width(gui::Length::fixed(kSidebarWidth))
                       .height(gui::Length::fill())
                       .style(style));
}

} // namespace editor::render

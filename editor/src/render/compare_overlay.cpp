/*
 * Draws the two dialogs that set up a comparison: one picks the repository, the other the
 * reference to compare against. Each exists only while its picker is set in the editor, and is
 * built as a column of labels and clickable rows that card() frames over a scrim. The rows change
 * nothing themselves; they send Comparison messages, one to move the highlight and one to commit.
 * Both dialogs are drawn from the picker's state, so a new highlight or filter shows at the next
 * build.
 */
#include <editor/render/compare_overlay.hpp>

#include <editor/render/geometry.hpp>

#include <ui/color.hpp>
#include <ui/controls.hpp>

#include <core/utf8.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace editor::render {
namespace {

using app::Message;
using app::msg::Comparison;
namespace cm = app::compare_msg;

// The most references drawn at once; first_shown_match and the loop in compare_picker_overlay must
// both use it, or the highlighted row could fall outside the rows drawn.
constexpr std::size_t shown_matches = 12;

Element label(std::string text, float size, gui::Color color) {
    return Element(gui::text(std::move(text))
                       .font(gui::Font{})
                       .size(size)
                       .line_height(gui::LineHeight::relative(1.3f))
                       .color(color));
}

// The press message names its row, but the callers' double-click message carries none, so a commit
// acts on whatever the picker has highlighted by then. The highlighted row swaps its colours:
// background-coloured text on the accent.
Element picker_row(const app::EditorApp& editor, std::string text, bool highlighted, Message press, Message twice) {
    const float s = interface_scale(editor.font_size);
    const auto& t = editor.theme;
    gui::ContainerStyle style;
    if (highlighted)
        style.background = ui::to_gui(t.accent);
    Element box = gui::container<Message>(label(std::move(text), 13 * s, ui::to_gui(highlighted ? t.bg : t.fg)))
                      .padding(gui::Padding::symmetric(2 * s, 6 * s))
                      .width(gui::Length::fill())
                      .style(style);
    return gui::mouse_area<Message>(std::move(box))
        .on_press(std::move(press))
        .on_double_click(std::move(twice))
        .interaction(gui::CursorShape::Pointer);
}

Element card(const app::EditorApp& editor, gui::Column<Message> column, float width) {
    const float s = interface_scale(editor.font_size);
    float card_width = width * s;
    // The card keeps 20 free on each side of a known region: at scale 1, a width of 520 in a
    // region 400 wide becomes 360. A region under 40 wide would give a negative width, which the
    // floor of 1 below catches. With no region known, the scaled width stands.
    if (editor.region_size)
        card_width = std::min(card_width, editor.region_size->first - 40);
    Element framed = gui::container<Message>(std::move(column.spacing(6 * s)))
                         .padding(16)
                         .width(gui::Length::fixed(std::max(card_width, 1.0f)))
                         .style(ui::modal_card(ui::to_gui(editor.theme.surface), ui::to_gui(editor.theme.accent)));
    return ui::modal<Message>(std::move(framed), ui::to_gui(editor.theme.scrim));
}

} // namespace

// The head is a variant, and whatever is neither a branch nor a detached commit is shown as having
// no commits. A worktree on main at /src/app reads "/src/app  —  on main  worktree". The kind
// brings its own leading spaces, so an ordinary repository ends without trailing ones.
std::string repository_row_text(const compare::Repository& repository) {
    std::string head;
    if (const auto* branch = std::get_if<comparison::head_state::Branch>(&repository.head))
        head = "on " + branch->name;
    else if (const auto* detached = std::get_if<comparison::head_state::Detached>(&repository.head))
        head = "detached at " + detached->commit.short_form();
    else
        head = "no commits yet";
    std::string kind = repository.kind == comparison::RepositoryKind::Worktree    ? "  worktree"
                       : repository.kind == comparison::RepositoryKind::Submodule ? "  submodule"
                                                                                  : "";
    return fmt::format("{}  \u2014  {}{}", core::utf8::to_lossy(repository.root.path), head, kind);
}

// Scrolls just far enough to keep the highlight on the last row drawn: highlights 0 to 11 start at
// 0, while 15 starts at 4 and shows 4 to 15. The comparison comes before the subtraction because
// the type is unsigned and would wrap below zero.
std::size_t first_shown_match(std::size_t highlighted) {
    return highlighted >= shown_matches - 1 ? highlighted - (shown_matches - 1) : 0;
}

// Every repository gets a row here, with no window as in the reference picker. Failures follow as
// plain labels, so they can be read but not highlighted or chosen.
std::optional<Element> compare_repo_overlay(const app::EditorApp& editor) {
    if (!editor.repo_picker)
        return std::nullopt;
    const float s = interface_scale(editor.font_size);
    const auto& t = editor.theme;
    const auto& picker = *editor.repo_picker;
    auto column = gui::column<Message>({label("Compare in which repository", 15 * s, ui::to_gui(t.accent))});
    for (std::size_t i = 0; i < picker.repositories.size(); ++i) {
        const auto& repository = picker.repositories[i];
        // The message carries the root path rather than the row's index, so it still names this
        // repository if the list has changed before it is handled.
        column.push(picker_row(editor, repository_row_text(repository), i == picker.highlighted,
                               Comparison{cm::RepoPickerSelect{repository.root.path}},
                               Comparison{cm::RepoPickerCommit{}}));
    }
    for (const auto& failure : picker.failures)
        column.push(label(fmt::format("{}: {}", core::utf8::to_lossy(failure.path.path), failure.refusal.display()),
                          11 * s, ui::to_gui(t.danger)));
    column.push(label("Return compares in the highlighted repository, Escape cancels", 11 * s, ui::to_gui(t.muted)));
    return card(editor, std::move(column), 520);
}

std::optional<Element> compare_picker_overlay(const app::EditorApp& editor) {
    if (!editor.compare_picker)
        return std::nullopt;
    const float s = interface_scale(editor.font_size);
    const auto& t = editor.theme;
    const auto& picker = *editor.compare_picker;
    auto column = gui::column<Message>({label("Compare against", 15 * s, ui::to_gui(t.accent))});
    if (picker.filter().empty())
        column.push(label("type to filter, or type any revision", 13 * s, ui::to_gui(t.muted)));
    else
        column.push(label(picker.filter(), 13 * s, ui::to_gui(t.fg)));
    auto matches = picker.matches();
    // An empty list has two meanings: with a listing at hand the filter matched nothing, and
    // without one the references are still being read.
    if (matches.empty())
        column.push(label(picker.listing() ? "no reference matches \u2014 Return compares against what you typed"
                                           : "reading references\u2026",
                          12 * s, ui::to_gui(t.muted)));
    std::size_t first = first_shown_match(picker.highlighted());
    // Two limits end the loop: five matches stop it at five, and thirty stop it after twelve rows.
    // The index i counts within all matches, not within the window, so it can be compared with the
    // highlight directly.
    for (std::size_t i = first; i < matches.size() && i < first + shown_matches; ++i) {
        const auto& reference = *matches[i];
        std::string text = reference.name;
        if (reference.head)
            text += "  (HEAD)";
        if (reference.kind == comparison::ReferenceKind::Remote)
            text += "  remote";
        // The row shows the short name with its suffixes but sends refname, so the added "(HEAD)"
        // and "remote" never reach the message.
        column.push(picker_row(editor, std::move(text), i == picker.highlighted(),
                               Comparison{cm::PickerSelect{reference.refname}}, Comparison{cm::PickerCommit{}}));
    }
    // The mode's name is itself the switch: it shows the mode now in force, and a click asks for
    // the other.
    Element mode = gui::mouse_area<Message>(label(editor.since_common_ancestor ? "Since common ancestor" : "Direct",
                                                  11 * s, ui::to_gui(t.accent)))
                       .on_press(Comparison{cm::PickerToggleMode{}})
                       .interaction(gui::CursorShape::Pointer);
    column.push(Element(gui::row<Message>(
        {std::move(mode), label("  \u2014  Tab or click switches mode, Return or double-click compares, Escape cancels",
                                11 * s, ui::to_gui(t.muted))})));
    return card(editor, std::move(column), 420);
}

} // namespace editor::render

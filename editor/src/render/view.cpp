/*
 * Builds the editor window's element tree from the current EditorApp state and reports user
 * actions as Message values. view_parts is the top: it stacks the tab strip, the body, an optional
 * find bar and the status line, sets the sidebar beside them and floating layers above, and
 * returns the modal separately. A host tab takes another route through host_view_parts. The status
 * line is first collected as plain text segments, measured and shortened to the pane's width, and
 * only then turned into elements. The second namespace holds the pieces shared with a host: the
 * floating layers, the modal and the host's command line.
 */
#include <editor/render/view.hpp>

#include <editor/changelog/changelog.hpp>
#include <editor/help/help.hpp>
#include <editor/legal/legal.hpp>
#include <editor/render/color_picker.hpp>
#include <editor/render/compare_overlay.hpp>
#include <editor/render/find_row.hpp>
#include <editor/render/geometry.hpp>
#include <editor/render/hover_card.hpp>
#include <editor/render/pane_tree.hpp>
#include <editor/render/settings_dialog.hpp>
#include <editor/render/tab_strip.hpp>
#include <editor/render/workspace_bookmarks.hpp>

#include <ui/color.hpp>
#include <ui/controls.hpp>
#include <ui/hex/rows.hpp>
#include <ui/start_page.hpp>

#include <core/keys/chord_label.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

#include <cmath>

namespace editor::render {

namespace {

using app::EditorApp;
using app::Message;
namespace msg = app::msg;

// Returns the label and writes its colour through the out parameter. The standard keymap is
// settled first, so the pane's vim mode is not consulted under it. It reads the active pane, so
// the caller must have made sure that a document tab is active.
std::string mode_label(const EditorApp& editor, gui::Color& color) {
    const auto& t = editor.theme;
    if (editor.keymap_profile == app::KeymapProfile::Standard) {
        color = ui::to_gui(t.muted);
        return "STANDARD";
    }
    switch (editor.active_pane().vim_mode) {
    case app::VimMode::Normal:
        color = ui::to_gui(t.accent);
        return "NORMAL";
    case app::VimMode::Insert:
        color = ui::to_gui(t.accent_2);
        return "INSERT";
    case app::VimMode::Command:
        color = ui::to_gui(t.accent_3);
        return "COMMAND";
    case app::VimMode::Search:
        color = ui::to_gui(t.accent_3);
        return "SEARCH";
    case app::VimMode::Visual:
        color = ui::to_gui(t.selection);
        return "VISUAL";
    case app::VimMode::VisualLine:
        color = ui::to_gui(t.selection);
        return "V-LINE";
    case app::VimMode::VisualBlock:
        color = ui::to_gui(t.selection);
        return "V-BLOCK";
    }
    return {};
}

// The line endings are held as a variant. Only the Uniform alternative names a single ending, so a
// document that holds any other alternative is labelled "Mixed".
std::string line_ending_label(const text::TextFormat& format) {
    if (const auto* uniform = std::get_if<text::LineEndings::Uniform>(&format.line_endings.kind)) {
        switch (uniform->ending) {
        case text::LineEnding::Lf:
            return "LF";
        case text::LineEnding::CrLf:
            return "CRLF";
        case text::LineEnding::Cr:
            return "CR";
        }
    }
    return "Mixed";
}

// What a diff pane's pair compares, older side first.
std::string_view diff_view_label(compare::DiffKind kind) {
    switch (kind) {
    case compare::DiffKind::Head:
        return "HEAD ↔ working";
    case compare::DiffKind::Staged:
        return "HEAD ↔ index";
    case compare::DiffKind::Unstaged:
        return "index ↔ working";
    // A comparison has no fixed pair of sides to name, so it leaves the switch for the general
    // label below.
    case compare::DiffKind::Comparison:
        break;
    }
    return "revision ↔ now";
}

// The one-line prompt open in the status line, if any: the standard map's go to line and marks, vim's command
// line and search.
std::optional<std::string> open_prompt_text(const EditorApp& editor) {
    // This check must come first: the code below asks for the active pane, which needs an open tab
    // that is not a host tab.
    if (editor.tabs.empty() || editor.active_is_host_tab())
        return std::nullopt;
    if (editor.standard_prompt) {
        switch (editor.standard_prompt->kind) {
        case modes::standard::PromptKind::GoToLine:
            return "line " + editor.standard_prompt->text;
        case modes::standard::PromptKind::SetMark:
            return "set mark " + editor.standard_prompt->text;
        case modes::standard::PromptKind::JumpToMark:
            return "jump to mark " + editor.standard_prompt->text;
        }
    }
    // prompt_line is read only under the Vim profile and only in Command or Search mode. Text left
    // in it in another mode is therefore not shown as an open prompt.
    if (editor.keymap_profile != app::KeymapProfile::Vim)
        return std::nullopt;
    if (editor.active_pane().vim_mode == app::VimMode::Command)
        return ":" + editor.prompt_line;
    if (editor.active_pane().vim_mode == app::VimMode::Search)
        return "/" + editor.prompt_line;
    return std::nullopt;
}

// The start page stands in both when no document is open and when the active tab is the welcome
// one. The tab's panes are read only after both cases are ruled out.
Element body_of(const EditorApp& editor) {
    if (!editor.has_open_document() || editor.is_welcome())
        return start_page_element(editor);
    const auto& tab = editor.active_tab();
    return render_pane_tree(editor, tab.panes, tab.focused);
}

} // namespace

std::string chord(std::string_view symbols) {
    return core::keys::chord_label(true, 0, symbols);
}

// The size, 16 times the scale, is the same as in segment_width and in status_line's one_line.
// Change all three together, or the measured widths no longer match what is drawn.
Element status_segment(std::string text, gui::Color color, float scale) {
    return gui::text(std::move(text)).font(gui::Font{}).size(16 * scale).color(color);
}

namespace {

// Lays the text out without wrapping, so that the minimum width of the paragraph is the width of
// the whole text on one line. All the fitting below rests on this number.
float segment_width(const std::string& text, float scale) {
    gui::TextParams params;
    params.size = 16 * scale;
    params.wrapping = gui::Wrapping::None;
    return static_cast<float>(gui::Paragraph({gui::Span(text)}, params).min_bounds().width());
}

// The longest start of the text that fits the room with "…" after it; the whole text when it fits.
std::string elided(const std::string& text, float scale, float room) {
    if (segment_width(text, scale) <= room)
        return text;
    // Byte offsets at which the text may be cut without splitting a UTF-8 character. Continuation
    // bytes have the form 10xxxxxx and are passed over: for "é", bytes C3 A9, C3 is recorded and
    // A9 is not.
    std::vector<std::size_t> cuts;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            cuts.push_back(i);
    // Binary search for the largest count of characters that still fits with "…" after it. It
    // starts at 1, because 0 stands for nothing but the mark. For "abcdef" with room for three
    // letters and the mark, lo=1 and hi=6 try 3, which fits, then 5 and 4, which do not, leaving
    // fits at 3 and the result "abc…".
    std::size_t fits = 0, lo = 1, hi = cuts.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (segment_width(text.substr(0, cuts[mid]) + "…", scale) <= room) {
            fits = mid;
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    // When not even one character fits, "…" comes back although it may itself be wider than the
    // room. Callers that cannot accept that have to check the room themselves, as fit_segments
    // does for the name.
    return fits == 0 ? std::string("…") : text.substr(0, cuts[fits]) + "…";
}

// One piece of the status line before it becomes an element. Keeping plain text and colour apart
// from the widgets lets the fitting step measure, shorten and erase pieces freely.
struct Segment {
    std::string text;
    gui::Color color;
    bool optional = false; // a detail the line gives up when the pane is too narrow for it
};

// What the segments leave of `width` besides the one at `skip`, with the row's padding and spacing.
float room_beside(const std::vector<Segment>& left, const std::vector<Segment>& right, std::size_t skip, float width,
                  float s) {
    // The row pads 10 * s on each side, hence 20 * s. This and the 14 * s of spacing below repeat
    // the numbers in status_line and must change with them.
    float room = width - 20 * s;
    // The extra item stands for the stretch of space between left and right. With four segments on
    // the left and one on the right there are 6 items and so 5 gaps, which take 70 units at scale
    // 1.
    const std::size_t items = left.size() + right.size() + (right.empty() ? 0 : 1);
    room -= 14 * s * static_cast<float>(items - 1);
    for (std::size_t i = 0; i < left.size(); ++i)
        if (i != skip)
            room -= segment_width(left[i].text, s);
    for (const auto& segment : right)
        room -= segment_width(segment.text, s);
    return room;
}

// Every segment keeps to one line: the status message gives up its room first, then the document's name,
// then the details marked optional, last first, then the name itself, so that the position or byte offset
// stays in sight.
void fit_segments(std::vector<Segment>& left, const std::vector<Segment>& right, std::optional<std::size_t> message,
                  std::size_t name_at, float width, float s) {
    // The message is measured against the full, unshortened name and all the details, so it
    // shrinks as far as "…" before any of those is touched. The room can be negative, hence the
    // floor of zero.
    if (message)
        left[*message].text =
            elided(left[*message].text, s, std::max(room_beside(left, right, *message, width, s), 0.0f));
    // Each pass either stops or erases one optional segment, so the loop ends. It stops once the
    // name has room for at least "…", or when no optional segment is left to give up.
    while (true) {
        const float room = room_beside(left, right, name_at, width, s);
        const float name_floor = segment_width("…", s);
        if (room >= name_floor)
            break;
        const auto last_optional =
            std::find_if(left.rbegin(), left.rend(), [](const Segment& x) { return x.optional; });
        if (last_optional == left.rend())
            break;
        // A reverse iterator's base() points one element past the one it refers to, so it is
        // advanced first to get the forward iterator of that same element. The optional segments
        // are pushed after the name, so erasing them leaves name_at and the message's index valid.
        left.erase(std::next(last_optional).base());
    }
    // Measured again, because the loop may have left with too little room once the optional
    // segments ran out.
    const float room = room_beside(left, right, name_at, width, s);
    // Too narrow even for "…": the name is left out, as the tab above the pane names the document.
    if (room < segment_width("…", s))
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(name_at));
    else
        left[name_at].text = elided(left[name_at].text, s, room);
}

} // namespace

// Shows one of three things: an open prompt, the details of the active document, or an empty bar
// when there are no tabs or a host tab is active. The fixed height below applies to all three, so
// the content above does not shift when a prompt opens or closes.
Element status_line(const EditorApp& editor) {
    const float s = interface_scale(editor.font_size);
    const auto& t = editor.theme;
    auto row = gui::row<Message>()
                   .spacing(14 * s)
                   .padding(gui::Padding::symmetric(2 * s, 10 * s))
                   .align_items(gui::Align::Center);
    // An open prompt replaces the whole line. The mode, the name and the position come back when
    // it closes.
    if (auto prompt = open_prompt_text(editor)) {
        // The caret mark stands apart from the prompt's own text.
        row.push(Element(gui::row<Message>({status_segment(std::move(*prompt), ui::to_gui(t.fg), s),
                                            status_segment("▌", ui::to_gui(t.fg), s)})
                             .align_items(gui::Align::Center)));
        row.push(Element(gui::horizontal_space()));
    } else if (!editor.tabs.empty() && !editor.active_is_host_tab()) {
        // Left of the space, then right of it; the status message is the second segment on the left.
        std::vector<Segment> left, right;
        gui::Color mode_color;
        std::string mode = mode_label(editor, mode_color);
        left.push_back({std::move(mode), mode_color});
        // May be null. When there is a message it takes index 1 on the left and moves the name to
        // index 2; the call to fit_segments and the drawing loop both count on this order.
        const auto* status = editor.shown_status();
        if (status) {
            const auto tone = status->tone;
            const auto color = tone == io::Tone::Failure ? t.danger : tone == io::Tone::Attention ? t.attention : t.fg;
            left.push_back({status->text, ui::to_gui(color)});
        }
        const auto& doc = editor.active_document();
        const auto& pane = editor.active_pane();
        std::string name = doc.display_name();
        // A pane that belongs to a diff adds the compared pair, so the name reads for example
        // "main.c  [HEAD ↔ index]".
        if (pane.compare_role)
            name += fmt::format("  [{}]", diff_view_label(pane.compare_role->kind));
        // Only text documents get the "*" for unsaved changes; a byte view never shows it.
        if (!doc.is_bytes() && doc.is_modified())
            name += "*";
        left.push_back({std::move(name), ui::to_gui(t.fg)});
        if (const auto* text = doc.text()) {
            left.push_back({line_ending_label(text->format()), ui::to_gui(t.accent), true});
            left.push_back({text->format().encoding == text::Encoding::Latin1 ? "Latin-1" : "UTF-8",
                            ui::to_gui(t.accent_3), true});
            const auto& buffer = text->buffer();
            // The caret is held to the buffer's length before the lookup, as it may lie beyond the
            // end. If the lookup still yields nothing, a default position is used instead.
            auto at = buffer.position_at(text::CharOffset(std::min(pane.caret().value, buffer.len_chars())));
            const auto position = at.value_or(text::TextPosition{});
            // Line and column count from zero inside and from one on screen, so the start of the
            // document reads "1:1".
            right.push_back({fmt::format("{}:{}", position.line.value + 1, position.column + 1), ui::to_gui(t.muted)});
        } else if (const auto* bytes = std::get_if<io::ByteContent>(&doc.content)) {
            left.push_back({byte_columns_for_pane(editor, pane) == 16 ? "16 bytes/row" : "8 bytes/row",
                            ui::to_gui(t.accent), true});
            left.push_back({"Binary", ui::to_gui(t.accent_3), true});
            const std::size_t n = bytes->bytes.size();
            // The caret is held to the last byte. The empty case is handled apart, because n - 1
            // would wrap around to a huge number at n = 0. With 16 bytes and a caret at 20, the
            // offset shown is 15, hexadecimal F, padded with zeros to the address width.
            const std::size_t offset = n == 0 ? 0 : std::min(pane.byte_caret, n - 1);
            right.push_back(
                {fmt::format("0x{:0{}X} / {} bytes", offset, ui::hex::address_width(n), n), ui::to_gui(t.muted)});
        }
        // Fitting needs the region's width. Until that is known the segments keep their full text,
        // and the elide setting on the left ones is all that shortens them.
        if (editor.region_size)
            fit_segments(left, right, status ? std::optional<std::size_t>(1) : std::nullopt, status ? 2 : 1,
                         editor.region_size->first, s);
        // Moves the text out of the segment, so anything that still needs it, such as the
        // measuring of the right segments, has to happen before this call.
        const auto one_line = [s](Segment& segment) {
            return gui::text(std::move(segment.text))
                .font(gui::Font{})
                .size(16 * s)
                .color(segment.color)
                .wrapping(gui::Wrapping::None);
        };
        // Where the estimate above still leaves too little room, the left segments end in "…" and the right ones
        // (the position) keep theirs; a status message takes the room the others leave.
        for (std::size_t i = 0; i < left.size(); ++i) {
            const bool message = status && i == 1;
            // A message shortened to the room says its whole text on hover.
            const bool shortened = message && left[i].text != status->text;
            auto text = one_line(left[i]).elide();
            if (message)
                text.width(gui::Length::fill());
            // status->text is still whole here, because the segment holds its own copy and only
            // that copy was shortened.
            if (shortened)
                row.push(ui::tooltip<Message>(Element(std::move(text)), status->text, t, gui::Placement::Top));
            else
                row.push(Element(std::move(text)));
        }
        if (!right.empty()) {
            // Without a message, this space pushes the position to the right edge. With one, the
            // message's fill width already does that, and a second stretching item would take room
            // from it.
            if (!status)
                row.push(Element(gui::horizontal_space()));
            for (auto& segment : right) {
                // Rounded up, because a fixed width even a fraction smaller than the text could
                // cut it off.
                const float width = std::ceil(segment_width(segment.text, s));
                row.push(Element(one_line(segment).width(gui::Length::fixed(width))));
            }
        }
    } else {
        row.push(Element(gui::horizontal_space()));
    }
    gui::ContainerStyle style;
    style.background = ui::to_gui(t.surface);
    return gui::container<Message>(Element(std::move(row).width(gui::Length::fill())))
        .width(gui::Length::fill())
        .height(gui::Length::fixed(33 * s))
        .align_y(gui::Align::Center)
        .clip(true)
        .style(style);
}

Element start_page_element(const EditorApp& editor) {
    ui::StartPage<Message> page;
    page.title = "TAMLORE EDITOR";
    page.version = "v1.5.0-alpha.15";
    page.tagline = "A keyboard-first editor for retro code.";
    page.recent_heading = "Recent files";
    // The path is made valid UTF-8 only for display. The message carries the path as stored, so a
    // file whose name is not valid UTF-8 can still be opened.
    for (const auto& path : editor.recent_files)
        page.recent.emplace_back(core::utf8::to_lossy(path), Message(msg::OpenRecent{path}));
    page.recent_empty = fmt::format("No recent files yet — press {} to open one.", chord("⌘O"));
    const auto brief = changelog::latest_brief(3);
    page.notes_heading = fmt::format("What's new — {}", brief.title);
    page.notes = brief.body;
    page.footer = fmt::format("{} open   ·   {} new tab   ·   {} help", chord("⌘O"), chord("⌘T"), chord("⌘/"));
    return ui::start_page<Message>(editor.theme, gui::Font{}, std::move(page));
}

// Returns the body and the modal separately instead of stacking the modal here, so the caller
// decides how to place it over the body.
ViewParts view_parts(const EditorApp& editor) {
    if (!editor.tabs.empty() && editor.active_is_host_tab()) {
        // The host decides what its tab shows, so the body passed in is only a blank area that
        // fills the space. The mapping function returns its argument, as the host's messages are
        // already of the editor's own type.
        auto parts = render_host::host_view_parts<Message>(
            editor, Element(gui::Space{gui::Length::fill(), gui::Length::fill()}), [](Message m) { return m; });
        return {std::move(parts.body), std::move(parts.modal)};
    }
    auto editor_column = gui::column<Message>({tab_strip(editor), body_of(editor)});
    if (editor.find_bar)
        editor_column.push(find_bar_row(editor));
    editor_column.push(status_line(editor));
    Element column = std::move(editor_column).width(gui::Length::fill()).height(gui::Length::fill());
    if (auto sidebar = workspace_sidebar(editor))
        column = gui::row<Message>({std::move(*sidebar), std::move(column)})
                     .width(gui::Length::fill())
                     .height(gui::Length::fill());
    // The mouse area wraps the sidebar as well as the panes, so moves over either are reported.
    // Leaving the area sends PaneMouseLeft.
    Element area =
        gui::mouse_area<Message>(std::move(column))
            .on_move([](QPointF p) {
                return Message(msg::EditorAreaMouseMoved{{static_cast<float>(p.x()), static_cast<float>(p.y())}});
            })
            .on_exit(Message(msg::PaneMouseLeft{}));
    // The floating layers are siblings of the mouse area in the stack, not children of its column,
    // so they take no space from the layout below.
    auto stack = gui::stack<Message>({std::move(area)}).width(gui::Length::fill()).height(gui::Length::fill());
    for (auto& layer : render_host::floating_layers(editor))
        stack.push(std::move(layer));
    return {Element(std::move(stack)), render_host::modal_overlay(editor)};
}

} // namespace editor::render

namespace editor::render_host {

namespace {

using app::EditorApp;
using app::Message;
namespace msg = app::msg;

// Dereferences editor.prompt without a test, so it may be called only while a prompt is set. The
// branch is picked at compile time for each alternative, and one not named here gets the text
// about switching workspaces.
std::string save_prompt_text(const EditorApp& editor) {
    return std::visit(
        [&](const auto& p) -> std::string {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, app::prompt::Quit>)
                return p.kind ? "Save changes before quitting?" : "Save changes before closing this window?";
            else if constexpr (std::is_same_v<P, app::prompt::Open>)
                return "Save changes before opening a new file?";
            else if constexpr (std::is_same_v<P, app::prompt::Close>)
                return editor.close_prompt(p.target);
            else
                return "Save changes before switching workspaces?";
        },
        *editor.prompt);
}

// Each button is a label paired with its colour and the message it sends, and they are laid out in
// the order given. The card comes back already wrapped in the modal with its scrim.
render::Element prompt_card(const EditorApp& editor, std::string text, float width,
                            std::vector<std::pair<std::string, std::pair<gui::Color, Message>>> buttons) {
    const float s = render::interface_scale(editor.font_size);
    auto row = gui::row<Message>().spacing(12);
    for (auto& [label, action] : buttons)
        row.push(ui::accent_button<Message>(label, action.first, s).on_press(action.second));
    float card_width = width * s;
    // Keeps the card within the region, leaving 40 units in all beside it. A width of 340 at scale
    // 1 becomes 260 in a region of 300. In a region under 40 the result is negative, which the
    // floor of 1 below catches.
    if (editor.region_size)
        card_width = std::min(card_width, editor.region_size->first - 40);
    render::Element card =
        gui::container<Message>(gui::column<Message>({render::Element(gui::text(std::move(text))
                                                                          .font(gui::Font{})
                                                                          .size(16)
                                                                          .line_height(gui::LineHeight::relative(1.3f))
                                                                          .color(ui::to_gui(editor.theme.fg))),
                                                      render::Element(std::move(row))})
                                    .spacing(16)
                                    .align_items(gui::Align::Center))
            .padding(20)
            .width(gui::Length::fixed(std::max(card_width, 1.0f)))
            .style(ui::modal_card(ui::to_gui(editor.theme.surface), ui::to_gui(editor.theme.accent)));
    return ui::modal<Message>(std::move(card), ui::to_gui(editor.theme.scrim));
}

// The order of the tests matters: the active document is asked for only once a tab is known to
// exist and not to be a host tab.
bool changed_on_disk_shown(const EditorApp& editor) {
    return !editor.tabs.empty() && !editor.active_is_host_tab() && editor.active_document().changed_on_disk;
}

} // namespace

render::Element host_page_strip(const EditorApp& editor) {
    return render::tab_strip(editor);
}

// Returns nothing when no command line is open. One that is open but still empty shows as a lone
// ":".
std::optional<render::Element> host_command_line(const EditorApp& editor) {
    if (!editor.host_command_line)
        return std::nullopt;
    return render::Element(gui::text(":" + *editor.host_command_line)
                               .font(gui::Font{})
                               .size(editor.font_size)
                               .line_height(gui::LineHeight::relative(1.3f)));
}

// Collects the layers that are present now, possibly none. view_parts pushes them onto its stack
// in this order, with the colour picker last.
std::vector<render::Element> floating_layers(const EditorApp& editor) {
    std::vector<render::Element> layers;
    if (auto card = render::hover_card(editor))
        layers.push_back(std::move(*card));
    if (auto ghost = render::drag_ghost(editor))
        layers.push_back(std::move(*ghost));
    if (auto picker = render::color_picker_overlay(editor))
        layers.push_back(std::move(*picker));
    return layers;
}

bool has_modal(const EditorApp& editor) {
    return changed_on_disk_shown(editor) || editor.prompt.has_value() || editor.help_open ||
           editor.legal_page != app::LegalPage::Closed || editor.repo_picker || editor.compare_picker;
}

// At most one modal is shown, and the first match wins, so the order of the tests is their
// priority. A document changed on disk comes before a pending save prompt, which shows up once the
// first question is answered.
std::optional<render::Element> modal_overlay(const EditorApp& editor) {
    const auto& t = editor.theme;
    if (changed_on_disk_shown(editor))
        return prompt_card(editor, "File changed on disk since it was opened.", 340,
                           {{"Reload", {ui::to_gui(t.accent), Message(msg::ReloadFromDisk{})}},
                            {"Keep Mine", {ui::to_gui(t.accent_2), Message(msg::KeepMine{})}}});
    if (editor.prompt)
        return prompt_card(editor, save_prompt_text(editor), 320,
                           {{"Save", {ui::to_gui(t.accent), Message(msg::PromptSave{})}},
                            {"Discard", {ui::to_gui(t.accent_2), Message(msg::PromptDiscard{})}},
                            {"Cancel", {ui::to_gui(t.muted), Message(msg::PromptCancel{})}}});
    if (editor.settings_shown)
        return render::settings_overlay(editor);
    if (editor.help_open)
        return help::overlay(editor);
    // One overlay serves both legal pages; the flag is true for the licences and false for any
    // other page that is not Closed.
    if (editor.legal_page != app::LegalPage::Closed)
        return legal::overlay(editor, editor.legal_page == app::LegalPage::Licences);
    if (auto repositories = render::compare_repo_overlay(editor))
        return repositories;
    // Reached when nothing above applied. Its result is passed on unchanged, so it also decides
    // whether there is a modal at all.
    return render::compare_picker_overlay(editor);
}

} // namespace editor::render_host

/*
 * Draws the dock, a header with the notices and queue tabs above an optional scrolling body, and
 * computes how tall the body must be to show a conflict question. dock_view takes the body height
 * from its caller and reads the App without changing it; clicks and typing leave as messages.
 * conflict_body_height repeats the layout of the queue tab in numbers, so spacing, padding and
 * text sizes in the drawing and the measuring functions must change together.
 */
#include "window_parts.hpp"

#include <file_manager/columns/cell_text.hpp>

#include <core/utf8.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace file_manager::chrome {

namespace {

namespace msg = app::msg;
using queue::QueueRow;
using queue::QueueRowStatus;

// Holds a reference to the App and is built afresh by dock_view and conflict_body_height, so it
// must not outlive the App. Style callbacks capture colours by value instead of this context,
// which is gone once those functions return.
struct DockContext {
    const app::App& app;
    float t;
    float s;
    gui::Color fg, muted, accent, danger, attention;
};

AppElement dock_line(std::string text, float size, gui::Color colour) {
    return text_line<AppMessage>(std::move(text), size, colour);
}

AppElement dock_button(const DockContext& dock, std::string label, gui::Color colour, AppMessage message) {
    return ui::accent_button<AppMessage>(std::move(label), colour, dock.s).on_press(std::move(message));
}

AppElement dock_tab_chip(const DockContext& dock, std::string label, app::DockTab which) {
    // A hidden dock highlights no tab, though dock_tab keeps the choice for when it is shown
    // again.
    const bool active = !dock.app.dock_hidden && dock.app.dock_tab == which;
    AppElement chip = gui::container(dock_line(std::move(label), dock.t - 1, dock.fg))
                          .padding(gui::Padding::symmetric(4, 12))
                          .style(ui::tab_chip_style(dock.accent, dock.fg, active ? ui::chip_active : 0u));
    return gui::mouse_area(std::move(chip)).on_press(msg::DockTab{which}).interaction(gui::CursorShape::Pointer);
}

std::pair<const char*, gui::Color> notice_look(const DockContext& dock, NoticeTone tone) {
    if (tone == NoticeTone::Attention)
        return {"!", dock.attention};
    if (tone == NoticeTone::Failure)
        return {"✕", dock.danger};
    return {" ", dock.fg};
}

// The latest notice on the header's one line, for when the body has no room: shortened to what the
// window's width leaves beside the arrow and the tabs, its full text as a tooltip.
AppElement latest_notice(const DockContext& dock, const Notice& notice) {
    const auto [glyph, colour] = notice_look(dock, notice.tone);
    // The fixed parts add up to 72, plus the width of sixteen characters. In a window 800 wide,
    // room is 800 - 72 - 16 = 712 less those sixteen characters.
    const float beside_tabs = 8 + 2 * 12 + 2 * 8 + 3 * 8 + 16 * (dock.t - 1) * advance_per_size();
    const float room = dock.app.window_bounds.width - beside_tabs - 2 * 8;
    const std::string full = visible_text(notice.text);
    std::string shown = elide_middle(full, characters_fitting(room, dock.t - 1));
    const bool shortened = shown != full;
    AppElement line =
        gui::row<AppMessage>({dock_line(glyph, dock.t - 1, colour), dock_line(std::move(shown), dock.t - 1, colour)})
            .spacing(8);
    if (!shortened)
        return line;
    return ui::tooltip(std::move(line), full, dock.app.theme, gui::Placement::FollowCursor);
}

AppElement dock_header(const DockContext& dock, bool body_shown) {
    AppElement arrow = gui::mouse_area(dock_line(dock.app.dock_hidden ? "▸" : "▾", dock.t - 1, dock.muted))
                           .on_press(msg::ToggleDock{})
                           .interaction(gui::CursorShape::Pointer);
    auto row = gui::row<AppMessage>({std::move(arrow), dock_tab_chip(dock, "Notices", app::DockTab::Notices),
                                     dock_tab_chip(dock, "Queue", app::DockTab::Queue)})
                   .spacing(8)
                   .padding(gui::Padding::symmetric(4, 8))
                   .align_items(gui::Align::Center)
                   .width(gui::Length::fill());
    // The empty check guards back(), which is undefined on an empty list. The notice appears
    // whichever tab is selected, but not while the dock is hidden.
    if (!dock.app.dock_hidden && !body_shown && !dock.app.notices.empty())
        row.push(latest_notice(dock, dock.app.notices.back()));
    return gui::container(AppElement(row))
        .width(gui::Length::fill())
        .clip()
        .style(surface_style(ui::to_gui(dock.app.theme.surface)));
}

void notice_rows(const DockContext& dock, gui::Column<AppMessage>& column) {
    if (dock.app.notices.empty()) {
        column.push(dock_line("Nothing to report yet.", dock.t - 1, dock.muted));
        return;
    }
    for (const Notice& notice : dock.app.notices) {
        const auto [glyph, colour] = notice_look(dock, notice.tone);
        column.push(gui::row<AppMessage>({dock_line(glyph, dock.t - 1, colour),
                                          AppElement(ui::label_text(visible_text(notice.text), dock.t - 1, colour))})
                        .spacing(8));
    }
}

// Compares the enum's numeric value, so the states from 4 up must be the finished ones. Inserting
// or reordering a status changes which rows offer Cancel and when Clear finished appears.
bool is_finished(QueueRowStatus status) {
    return static_cast<std::uint8_t>(status) >= 4;
}

// The room a line of the dock's body has: the area's width less the body's padding and its scroll bar.
float dock_line_room(const DockContext& dock) {
    constexpr float body_padding = 2 * 12;
    return dock.app.window_bounds.width - body_padding - 12 * dock.s;
}

// The label gets what the dock's width leaves beside the status and the Cancel button, counted in
// characters; a shortened label shows its full text as a tooltip.
AppElement queue_label(const DockContext& dock, const QueueRow& row, const std::string& status) {
    constexpr float gap = 10;
    const float advance = advance_per_size();
    // Label, spacer and status have two gaps between them. size() counts bytes, so the ellipsis in
    // "Cancelling…" counts as three and leaves the label a little less room, not more.
    float room = dock_line_room(dock) - 2 * gap - static_cast<float>(status.size()) * (dock.t - 2) * advance;
    if (!is_finished(row.status)) {
        // Six characters of "Cancel" at size 16, padding of 10 on both sides and 2 more: at scale
        // 1 that is 96 times the advance plus 22. The button also brings a third gap.
        const float cancel_width = 6 * 16 * dock.s * advance + 2 * 10 * dock.s + 2;
        room -= gap + cancel_width;
    }
    const std::string full = visible_text(row.label);
    std::string shown = elide_middle(full, characters_fitting(room, dock.t - 1));
    if (shown == full)
        return dock_line(std::move(shown), dock.t - 1, dock.fg);
    return ui::tooltip(dock_line(std::move(shown), dock.t - 1, dock.fg), full, dock.app.theme,
                       gui::Placement::FollowCursor);
}

AppElement queue_row(const DockContext& dock, const QueueRow& row) {
    const std::string status = queue_status_text(row);
    auto parts = gui::row<AppMessage>({queue_label(dock, row, status), AppElement(gui::horizontal_space()),
                                       dock_line(status, dock.t - 2, dock.muted)})
                     .spacing(10)
                     .align_items(gui::Align::Center)
                     .width(gui::Length::fill());
    if (!is_finished(row.status))
        parts.push(dock_button(dock, "Cancel", dock.danger, msg::CancelJob{row.job_id}));
    return parts;
}

// Must agree with what dock_button draws, because the conflict answers are broken into lines from
// this number before they are laid out. size() counts bytes, which equals characters for the ASCII
// labels passed here.
float dock_button_width(const DockContext& dock, std::string_view label) {
    return static_cast<float>(label.size()) * 16 * dock.s * advance_per_size() + 2 * ui::round_padding(10 * dock.s) + 2;
}

constexpr float conflict_answer_spacing = 8;
constexpr float conflict_line_spacing = 4;
constexpr const char* retro_conflict_note =
    "Nothing is overwritten on a retro target. To replace it, delete the existing item first, then copy again.";

// The first answer of each line when answers of these widths are laid out in their order on as many lines as
// the dock's width needs: each keeps its width and starts a new line where the one it would end has no room.
std::vector<std::size_t> conflict_line_starts(const std::vector<float>& widths, float room) {
    // With room 400 and widths 100, 60, 200, 150 and 80, the first three bring used to 100, 168
    // and 376. Adding 8 + 150 would give 534, so index 3 starts a new line, which ends at 238, and
    // the result is {0, 3}. With no widths it is still {0}.
    std::vector<std::size_t> starts{0};
    float used = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        // The first test lets an answer wider than the room stay alone on its line, instead of
        // starting another line at the same index.
        if (i > starts.back() && used + conflict_answer_spacing + widths[i] > room) {
            starts.push_back(i);
            used = 0;
        }
        used += (i > starts.back() ? conflict_answer_spacing : 0) + widths[i];
    }
    return starts;
}

// 260 at scale 1, cut to the dock's room when that is narrower, and to zero when the room is
// negative.
float conflict_field_width(const DockContext& dock) {
    return std::max(std::min(260 * dock.s, dock_line_room(dock)), 0.0f);
}

// The answers' widths in their order: Replace (where offered), Skip, the name field, Rename incoming, Cancel.
std::vector<float> conflict_answer_widths(const DockContext& dock, bool replace_offered) {
    // One width for each answer conflict_panel adds, under the same replace_offered test. The line
    // starts computed from these are indexes into those answers, so a new answer needs an entry
    // here at the same position.
    std::vector<float> widths;
    if (replace_offered)
        widths.push_back(dock_button_width(dock, "Replace"));
    widths.push_back(dock_button_width(dock, "Skip"));
    widths.push_back(conflict_field_width(dock));
    widths.push_back(dock_button_width(dock, "Rename incoming"));
    widths.push_back(dock_button_width(dock, "Cancel"));
    return widths;
}

AppElement conflict_answer_lines(std::vector<AppElement> answers, const std::vector<std::size_t>& starts) {
    auto lines = gui::column<AppMessage>().spacing(conflict_line_spacing);
    for (std::size_t line = 0; line < starts.size(); ++line) {
        // The last line has no following start, so it runs to the end: starts {0, 3} with five
        // answers give 0 to 2 and 3 to 4.
        const std::size_t end = line + 1 < starts.size() ? starts[line + 1] : answers.size();
        auto row = gui::row<AppMessage>().spacing(conflict_answer_spacing).align_items(gui::Align::Center);
        for (std::size_t i = starts[line]; i < end; ++i)
            row.push(std::move(answers[i]));
        lines.push(AppElement(std::move(row)));
    }
    return lines;
}

// The height of a text wrapped in the dock's width, counted in characters of the monospace face.
float dock_paragraph_height(const DockContext& dock, std::string_view text, float size) {
    const std::size_t characters = core::utf8::char_count(text);
    // At least one character a line avoids a division by zero in a very narrow dock.
    const std::size_t per_line = std::max<std::size_t>(1, characters_fitting(dock_line_room(dock), size));
    // Rounds up: 95 characters at 40 a line give (95 + 39) / 40 = 3 lines. Empty text still takes
    // one.
    const std::size_t lines = std::max<std::size_t>(1, (characters + per_line - 1) / per_line);
    return static_cast<float>(lines) * line_height_factor * size;
}

float dock_button_height(const DockContext& dock) {
    return 16 * dock.s * line_height_factor + 2 * ui::round_padding(4 * dock.s) + 2;
}

// Both the panel and conflict_body_height take the question from here, so the text measured is the
// text drawn.
std::string conflict_question(const queue::ConflictPrompt& prompt) {
    return fmt::format("'{}' already exists in '{}'.", visible_text(prompt.source_name),
                       visible_text(prompt.destination_name));
}

AppElement conflict_panel(const DockContext& dock, const queue::ConflictPrompt& prompt) {
    const app::App& app = dock.app;
    auto panel = gui::column<AppMessage>().spacing(4);
    panel.push(AppElement(ui::label_text(conflict_question(prompt), dock.t - 1, dock.danger)));
    if (!prompt.replace_offered)
        panel.push(AppElement(ui::label_text(retro_conflict_note, dock.t - 2, dock.muted)));
    std::vector<AppElement> answers;
    if (prompt.replace_offered)
        answers.push_back(dock_button(dock, "Replace", dock.danger, msg::ResolveConflict{operation::Replace{}}));
    answers.push_back(dock_button(dock, "Skip", dock.accent, msg::ResolveConflict{operation::Skip{}}));
    const gui::Color surface_2 = ui::to_gui(app.theme.surface_2);
    const gui::Color accent = dock.accent;
    const gui::Color fg = dock.fg;
    // Carries the name as it stood when this view was built. Each edit sends ConflictName, and the
    // next build reads app.conflict_name again. Submitting the field and pressing the button send
    // this same message.
    const AppMessage rename = msg::ResolveConflict{operation::Rename{app.conflict_name}};
    answers.push_back(
        gui::text_input<AppMessage>("New name for the incoming copy", app.conflict_name)
            .id(gui::Id("fm-conflict-name"))
            .size(dock.t - 1)
            .width(gui::Length::fixed(conflict_field_width(dock)))
            .on_input([](std::string text) { return AppMessage(msg::ConflictName{std::move(text)}); })
            .on_submit(rename)
            .style([=](gui::TextInputStatus status) { return ui::text_field(surface_2, accent, fg, status); }));
    answers.push_back(dock_button(dock, "Rename incoming", dock.accent, rename));
    answers.push_back(dock_button(dock, "Cancel", dock.muted, msg::ResolveConflict{operation::Cancel{}}));
    panel.push(conflict_answer_lines(
        std::move(answers),
        conflict_line_starts(conflict_answer_widths(dock, prompt.replace_offered), dock_line_room(dock))));
    return panel;
}

void queue_rows(const DockContext& dock, gui::Column<AppMessage>& column) {
    const std::vector<QueueRow> rows = dock.app.queue.rows();
    if (rows.empty())
        column.push(dock_line("No queued operations.", dock.t - 1, dock.muted));
    bool any_finished = false;
    for (const QueueRow& row : rows) {
        column.push(queue_row(dock, row));
        any_finished = any_finished || is_finished(row.status);
    }
    if (any_finished)
        column.push(dock_button(dock, "Clear finished", dock.muted, msg::ClearFinished{}));
    // The prompt counts only while an operation is active, the same test conflict_body_height
    // makes. Its panel comes last, below the rows and Clear finished.
    const auto& prompt = dock.app.queue.prompt();
    if (dock.app.queue.has_active() && prompt)
        column.push(conflict_panel(dock, *prompt));
}

AppElement dock_body(const DockContext& dock, float height) {
    // Spacing 4 and padding 6 by 12 reappear as plain numbers in dock_line_room and
    // conflict_body_height.
    auto column =
        gui::column<AppMessage>().spacing(4).padding(gui::Padding::symmetric(6, 12)).width(gui::Length::fill());
    if (dock.app.dock_tab == app::DockTab::Queue)
        queue_rows(dock, column);
    else
        notice_rows(dock, column);
    const gui::Color fg = dock.fg;
    const gui::Color accent = dock.accent;
    AppElement scroller =
        gui::scrollable(AppElement(column))
            .id(gui::Id("fm-dock-scroll"))
            .direction(gui::ScrollDirection::Vertical)
            .width(gui::Length::fill())
            .height(gui::Length::fixed(height))
            .style([fg, accent](gui::ScrollableStatus status) { return ui::scrollbar(fg, accent, status); });
    return gui::container(std::move(scroller))
        .width(gui::Length::fill())
        .style(surface_style(ui::to_gui(dock.app.theme.surface_2)));
}

DockContext dock_context(const app::App& app) {
    const auto& theme = app.theme;
    return DockContext{app,
                       app.text_size,
                       chrome_scale(app.text_size),
                       ui::to_gui(theme.fg),
                       ui::to_gui(theme.muted),
                       ui::to_gui(theme.accent),
                       ui::to_gui(theme.danger),
                       ui::to_gui(theme.attention)};
}

} // namespace

// Zero means no conflict is on show in the queue tab, so no height is asked for. Otherwise the sum
// follows queue_rows from top to bottom, and each part above the answers adds the column's spacing
// of 4.
float conflict_body_height(const app::App& app) {
    const auto& prompt = app.queue.prompt();
    if (!prompt || !app.queue.has_active() || app.dock_tab != app::DockTab::Queue)
        return 0;
    const DockContext dock = dock_context(app);
    const float line = line_height_factor * (dock.t - 1);
    const float button = dock_button_height(dock);
    const std::vector<QueueRow> rows = app.queue.rows();
    // Padding above and below, then the rows: three of them give 12 + 3 × (row + 4), where row is
    // the taller of a text line and a button.
    float height = 2 * 6 + static_cast<float>(rows.size()) * (std::max(line, button) + 4);
    if (std::ranges::any_of(rows, [](const QueueRow& row) { return is_finished(row.status); }))
        height += button + 4;
    const std::string question = conflict_question(*prompt);
    height += dock_paragraph_height(dock, question, dock.t - 1) + 4;
    if (!prompt->replace_offered)
        height += dock_paragraph_height(dock, retro_conflict_note, dock.t - 2) + 4;
    const float field = line + 2 * 5 + 2;
    // The starts always contain 0, so lines is at least one and lines - 1 below cannot wrap. Two
    // lines add twice the taller of button and field, plus one spacing of 4.
    const std::size_t lines =
        conflict_line_starts(conflict_answer_widths(dock, prompt->replace_offered), dock_line_room(dock)).size();
    return height + static_cast<float>(lines) * std::max(button, field) +
           static_cast<float>(lines - 1) * conflict_line_spacing;
}

std::string queue_status_text(const queue::QueueRow& row) {
    switch (row.status) {
    case QueueRowStatus::Queued:
        return "Waiting";
    case QueueRowStatus::Running: {
        // Units step by 1024 and the larger ones keep one decimal: 1023 stays 1023 B, 1536 becomes
        // 1.5 KiB and 5242880 becomes 5.0 MiB.
        const std::uint64_t bytes = row.bytes_done;
        if (bytes < 1024)
            return fmt::format("Running · {} B", bytes);
        if (bytes < 1024 * 1024)
            return fmt::format("Running · {:.1f} KiB", static_cast<double>(bytes) / 1024.0);
        return fmt::format("Running · {:.1f} MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    }
    case QueueRowStatus::WaitingForConflict:
        return "Waiting for conflict choice";
    case QueueRowStatus::Cancelling:
        return "Cancelling…";
    case QueueRowStatus::Completed:
        return "Completed";
    case QueueRowStatus::Cancelled:
        return "Cancelled";
    case QueueRowStatus::Failed:
        break;
    }
    return "Failed";
}

AppElement dock_view(const app::App& app, float body_height) {
    const DockContext dock = dock_context(app);
    // An open dock given no height draws only its header; passing body_shown on lets the header
    // show the latest notice instead.
    const bool body_shown = !app.dock_hidden && body_height > 0;
    auto column = gui::column<AppMessage>({dock_header(dock, body_shown)}).width(gui::Length::fill());
    if (body_shown)
        column.push(dock_body(dock, body_height));
    return column;
}

} // namespace file_manager::chrome

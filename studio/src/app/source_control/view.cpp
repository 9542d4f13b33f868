/*
 * Builds the Source Control tab from the git service's last read. Without a repository it shows at
 * most the comparison section and a short notice; otherwise it stacks the branch line, the toolbar
 * with the commit field, the comparison section and one virtual list holding both file lists. The
 * functions here only read the app: a press or an edit becomes a message, and the next view shows
 * what came of it. The git service's busy state decides which of the git controls can be pressed.
 */
#include <studio/app/source_control/comparison_section.hpp>
#include <studio/app/source_control/ops.hpp>

#include <studio/app/workbench/workbench.hpp>

#include <ui/color.hpp>
#include <ui/controls.hpp>

#include <core/utf8.hpp>

#include <fmt/format.h>

#include <cmath>

namespace studio::app::source_control {

namespace {

using Element = gui::Element<Message>;

// One line of the scrolling part: a list's header or one of its entries.
struct ListRow {
    List list = List::Changes;
    std::optional<std::size_t> entry; // none: the header
};

// Both values come from the app's font size and are handed down together, so that text, padding
// and row heights grow in step.
struct Sizes {
    float t = 15; // text size
    float s = 1;  // interface scale
};

// `id` names the button for focus and for tests that point at it.
Element glyph_button(const core::theme::Theme& theme, Sizes sizes, std::string_view id, std::string glyph,
                     std::string tip, std::optional<Message> message) {
    // Having a message is what makes the button live. Without one it is drawn muted and gets no
    // mouse area, but it keeps its tooltip, so its purpose can still be read.
    const bool enabled = message.has_value();
    Element label = gui::text(std::move(glyph)).size(sizes.t).color(ui::to_gui(enabled ? theme.accent : theme.muted));
    Element padded =
        gui::container<Message>(std::move(label)).padding(gui::Padding{2, 6, 2, 6}).id(gui::Id(std::string(id)));
    if (enabled)
        padded = gui::mouse_area<Message>(std::move(padded))
                     .on_press(std::move(*message))
                     .interaction(gui::CursorShape::Pointer);
    return ui::tooltip<Message>(std::move(padded), std::move(tip), theme, gui::Placement::Bottom);
}

Element toolbar(const StudioApp& app, Sizes sizes) {
    const auto& git = app.git;
    const bool idle = !git.busy();
    // Marks are kept per list, so a file that is both staged and changed can be marked for staging
    // without being marked for unstaging.
    const auto changes_marked = git.marked_paths(List::Changes);
    const auto staged_marked = git.marked_paths(List::Staged);
    // Gives the message only when the condition holds; the empty optional is what glyph_button
    // draws as disabled.
    auto when = [](bool enabled, Message message) {
        return enabled ? std::optional<Message>(std::move(message)) : std::nullopt;
    };
    const auto& theme = app.theme;
    auto row = gui::row<Message>().spacing(2).align_items(gui::Align::Center);
    // A Refresh asked while a job runs follows it.
    row.push(glyph_button(theme, sizes, "studio-git-refresh", "↻", "Refresh", msg::Git{action::Refresh{}}));
    // Stage takes the marks of the Changes list and Unstage those of the Staged list. The message
    // carries the paths marked when this view was built.
    row.push(glyph_button(theme, sizes, "studio-git-stage", "+", "Stage the marked files",
                          when(idle && !changes_marked.empty(), msg::Git{action::Stage{changes_marked}})));
    row.push(glyph_button(theme, sizes, "studio-git-unstage", "−", "Unstage the marked files",
                          when(idle && !staged_marked.empty(), msg::Git{action::Unstage{staged_marked}})));
    row.push(glyph_button(theme, sizes, "studio-git-pull", "↓", "Pull (fast-forward only)",
                          when(idle, msg::Git{action::Pull{}})));
    row.push(glyph_button(theme, sizes, "studio-git-push", "↑", "Push", when(idle, msg::Git{action::Push{}})));
    // This one goes to the editor rather than to the git service, so a running git job does not
    // disable it.
    row.push(glyph_button(theme, sizes, "studio-git-compare", "⇄", "Compare Against…",
                          msg::Editor{editor::app::msg::Comparison{editor::app::compare_msg::CompareOpen{}}}));
    return row;
}

Element commit_row(const StudioApp& app, Sizes sizes, bool staged_empty) {
    const auto& theme = app.theme;
    // The service owns the text of the message: the field shows it, and each edit returns as
    // GitMessageChanged, so nothing typed is held in the widget tree.
    const auto& git = app.git;
    auto field = gui::text_input<Message>("Commit message", git.commit_message)
                     .id(gui::Id("studio-git-commit-message"))
                     .size(12 * sizes.s)
                     .padding(gui::Padding{2, 6, 2, 6})
                     .on_input([](std::string text) { return Message(msg::GitMessageChanged{std::move(text)}); })
                     .on_submit(Message(msg::Git{action::Commit{git.commit_message}}))
                     .width(gui::Length::fixed(260 * sizes.s));
    auto button = ui::accent_button<Message>("Commit", ui::to_gui(theme.accent), sizes.s);
    // The button gets its press only with no job running, something staged and a message that is
    // more than white space.
    if (!git.busy() && !staged_empty && !core::utf8::trim(git.commit_message).empty())
        button.on_press(Message(msg::Git{action::Commit{git.commit_message}}));
    return gui::row<Message>({Element(field), Element(button)}).spacing(6).align_items(gui::Align::Center);
}

Element section_header(const core::theme::Theme& theme, std::string_view title, std::size_t count, std::size_t marked,
                       List list, Sizes sizes) {
    // The marked part appears only when there is something to count, as in "Changes (12) · 3
    // marked" against "Changes (12)".
    std::string text =
        marked > 0 ? fmt::format("{} ({}) · {} marked", title, count, marked) : fmt::format("{} ({})", title, count);
    Element label = gui::container<Message>(Element(gui::text(std::move(text))
                                                        .size(12 * sizes.s)
                                                        .line_height(gui::LineHeight::relative(1.3f))
                                                        .color(ui::to_gui(theme.muted))))
                        .padding(gui::Padding{4, 0, 4, 0})
                        .width(gui::Length::fill());
    // The label fills the width, so the whole line can be pressed to toggle the list's marks and
    // not just its words.
    Element target = gui::mouse_area<Message>(std::move(label))
                         .on_press(msg::GitMarksToggled{list})
                         .interaction(gui::CursorShape::Pointer);
    return ui::tooltip<Message>(std::move(target), "Mark or unmark every file in this list", theme,
                                gui::Placement::Bottom);
}

gui::Color tone_colour(const core::theme::Theme& theme, LetterTone tone) {
    switch (tone) {
    case LetterTone::Ok:
        return ui::to_gui(theme.ok);
    case LetterTone::Danger:
        return ui::to_gui(theme.danger);
    case LetterTone::Untracked:
        return ui::to_gui(theme.accent_3);
    // Plain leaves the switch and takes the foreground colour below. There is no default label, so
    // a compiler that warns about unhandled enumerators can point out a tone added later.
    case LetterTone::Plain:
        break;
    }
    return ui::to_gui(theme.fg);
}

// The same entry can be drawn twice, once in each list, with a different letter and its own mark;
// list tells the two rows apart.
Element git_row(const StudioApp& app, const StatusEntry& entry, List list, Sizes sizes) {
    const auto& theme = app.theme;
    const bool marked = app.git.is_marked(list, entry.path);
    const bool busy = app.git.busy();
    const std::string letter = row_letter(entry, list);
    // A marked row is filled with the accent colour, so its letter, path and glyph switch to the
    // background colour to stay readable. The letter's tone is given up for that time.
    const gui::Color letter_colour = marked ? ui::to_gui(theme.bg) : tone_colour(theme, letter_tone(letter));
    const gui::Color path_colour = ui::to_gui(marked ? theme.bg : theme.fg);
    std::string shown = entry.previous ? fmt::format("{} → {}", *entry.previous, entry.path) : entry.path;
    auto row = gui::row<Message>().spacing(8).align_items(gui::Align::Center);
    row.push(Element(gui::text(letter).size(12 * sizes.s).color(letter_colour)));
    // Git paths are bytes and need not be valid UTF-8. Only the shown text is converted; the
    // messages below carry entry.path unchanged, so that they name the real file.
    row.push(Element(
        gui::text(core::utf8::to_lossy(shown)).size(12 * sizes.s).color(path_colour).width(gui::Length::fill())));
    // Only the Changes list offers a discard; a staged row has no such glyph.
    if (list == List::Changes) {
        const gui::Color colour = ui::to_gui(busy ? theme.muted : marked ? theme.bg : theme.accent);
        Element glyph = gui::container<Message>(Element(gui::text("×").size(sizes.t).color(colour)))
                            .padding(gui::Padding{0, 5, 0, 5});
        // During a job the glyph stays in place, muted and without its own press, so the row's
        // layout does not jump when the job starts or ends.
        if (!busy)
            glyph = gui::mouse_area<Message>(std::move(glyph))
                        .on_press(msg::Git{action::Discard{entry.path}})
                        .interaction(gui::CursorShape::Pointer);
        // An untracked file has no committed content to go back to, so its tooltip speaks of the
        // Trash instead.
        row.push(ui::tooltip<Message>(std::move(glyph),
                                      entry.x == '?' ? "Discard (moves the file to the Trash)" : "Discard changes",
                                      theme, gui::Placement::Left));
    }
    gui::ContainerStyle style;
    if (marked)
        style.background = ui::to_gui(theme.accent);
    // The box uses the same 20 units that tab_view gives the virtual list, which rounds them up:
    // at a scale of 1.13 the box is 22.6 high in a row of 23. Change both together.
    Element box = gui::container<Message>(Element(row))
                      .height(gui::Length::fixed(20 * sizes.s))
                      .width(gui::Length::fill())
                      .align_y(gui::Align::Center)
                      .style(style);
    // A press toggles the mark for this path in this list alone, while a double click opens the
    // file whichever list it is in.
    return gui::mouse_area<Message>(std::move(box))
        .on_press(msg::GitMarkToggled{entry.path, list})
        .on_double_click(msg::GitFileOpened{entry.path})
        .interaction(gui::CursorShape::Pointer);
}

Element muted_line(const core::theme::Theme& theme, std::string text, Sizes sizes) {
    return gui::text(std::move(text)).size(12 * sizes.s).color(ui::to_gui(theme.muted));
}

// The comparison section takes the height it needs, or scrolls in what a low dock leaves it.
Element scrolling_section(const StudioApp& app, Element section) {
    return gui::scrollable<Message>(std::move(section))
        .width(gui::Length::fill())
        .height(gui::Length::shrink())
        .style([base = ui::to_gui(app.theme.fg), drag = ui::to_gui(app.theme.accent)](gui::ScrollableStatus status) {
            return ui::scrollbar(base, drag, status);
        });
}

} // namespace

Element tab_view(const StudioApp& app) {
    const Sizes sizes{app.font_size, geometry::chrome_scale(app.font_size)};
    const auto& theme = app.theme;
    const auto& git = app.git;
    auto column = gui::column<Message>()
                      .spacing(2)
                      .padding(gui::Padding{4, 8, 4, 8})
                      .width(gui::Length::fill())
                      .height(gui::Length::fill());
    // Before the first read nothing is known about the project, so the notice about a missing
    // repository waits for has_read. The comparison section is offered in either case.
    if (!git.has_read() || !git.root()) {
        if (auto comparison = comparison_section(app))
            column.push(scrolling_section(app, std::move(*comparison)));
        if (git.has_read())
            column.push(muted_line(theme, "This project is not in a git repository.", sizes));
        return column;
    }
    // These hold indices into entries(), in the service's order. An entry such as "MM" goes into
    // both, so the two sizes can add up to more than the number of entries.
    std::vector<std::size_t> staged;
    std::vector<std::size_t> changes;
    for (std::size_t i = 0; i < git.entries().size(); ++i) {
        if (in_staged(git.entries()[i]))
            staged.push_back(i);
        if (in_changes(git.entries()[i]))
            changes.push_back(i);
    }
    column.push(muted_line(theme, branch_label(git.branch()), sizes));
    column.push(gui::row<Message>({toolbar(app, sizes), commit_row(app, sizes, staged.empty())})
                    .spacing(12)
                    .align_items(gui::Align::Center));
    if (auto comparison = comparison_section(app))
        column.push(scrolling_section(app, std::move(*comparison)));
    if (staged.empty() && changes.empty()) {
        column.push(muted_line(theme, "Nothing to commit — the working tree is clean.", sizes));
        return column;
    }
    // Headers and rows share one height, so a repository with a hundred thousand changes costs a
    // frame no more than one with ten: only the rows in view are built.
    auto rows = std::make_shared<std::vector<ListRow>>();
    // An empty list adds no header. Two staged files and three changes make seven rows: header 0,
    // files 1 and 2, header 3, files 4 to 6.
    auto add = [&rows](List list, const std::vector<std::size_t>& members) {
        if (members.empty())
            return;
        rows->push_back({list, std::nullopt});
        for (std::size_t i : members)
            rows->push_back({list, i});
    };
    add(List::Staged, staged);
    add(List::Changes, changes);
    // The counts are copied out because the two vectors end with this function, while the callback
    // still needs the numbers for its headers.
    const std::size_t staged_count = staged.size();
    const std::size_t changes_count = changes.size();
    const gui::Color base = ui::to_gui(theme.fg);
    const gui::Color drag = ui::to_gui(theme.accent);
    // Rounding up gives each row a whole number of units. The callback holds app by reference and
    // looks entries up by index, so it depends on app outliving the list and on entries() staying
    // as it was when the indices were taken.
    column.push(gui::virtual_list<Message>(static_cast<gui::RowIndex>(rows->size()), std::ceil(20 * sizes.s),
                                           [&app, rows, sizes, staged_count, changes_count](gui::RowIndex index) {
                                               const ListRow& row = (*rows)[static_cast<std::size_t>(index)];
                                               const auto& service = app.git;
                                               if (!row.entry) {
                                                   const bool staged_list = row.list == List::Staged;
                                                   return section_header(
                                                       app.theme, staged_list ? "Staged Changes" : "Changes",
                                                       staged_list ? staged_count : changes_count,
                                                       service.marked_count(row.list), row.list, sizes);
                                               }
                                               return git_row(app, service.entries()[*row.entry], row.list, sizes);
                                           })
                    .id(gui::Id("studio-source-control-rows"))
                    .style([base, drag](gui::ScrollableStatus status) { return ui::scrollbar(base, drag, status); }));
    return column;
}

} // namespace studio::app::source_control

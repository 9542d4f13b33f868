/*
 * Draws the Search tab: a query row on top and, once there are hits, a scrolling list of them. It
 * reads app.search and changes nothing; each press or edit leaves as a PanelMessage wrapped in
 * msg::Search, which comes back through the handler to update. The next view then shows the new
 * state.
 */
#include <studio/app/search_in_files/ops.hpp>

#include <studio/app/workbench/workbench.hpp>

#include <ui/color.hpp>
#include <ui/controls.hpp>

#include <core/utf8.hpp>

#include <fmt/format.h>

#include <cmath>

namespace studio::app::search_in_files {

namespace {

using Element = gui::Element<Message>;

// The application's loop knows only Message, so the panel's own messages travel inside
// msg::Search.
Message wrap(PanelMessage message) {
    return Message(msg::Search{std::move(message)});
}

// A switch of the query: its glyph and frame in the dock's selected-tab colour when on.
Element toggle(const core::theme::Theme& theme, std::string glyph, std::string tip, bool on, PanelMessage message,
               float s) {
    // One colour serves both glyph and frame; the filled background is added only when the switch
    // is on.
    const gui::Color colour = ui::to_gui(on ? theme.accent : theme.muted);
    gui::ContainerStyle style;
    style.border.color = colour;
    style.border.width = 1;
    style.border.radius = gui::Radius::all(3);
    if (on)
        style.background = ui::to_gui(theme.surface_2);
    Element box = gui::container<Message>(Element(gui::text(std::move(glyph)).size(12 * s).color(colour)))
                      .padding(gui::Padding{1, 5, 1, 5})
                      .style(style);
    Element target = gui::mouse_area<Message>(std::move(box))
                         .on_press(wrap(std::move(message)))
                         .interaction(gui::CursorShape::Pointer);
    return ui::tooltip<Message>(std::move(target), std::move(tip), theme, gui::Placement::Bottom);
}

// Typing only stores the text. Enter in the field and the Search button send the same Run message,
// so both start the search in the same way.
Element query_row(const StudioApp& app, float s) {
    const auto& theme = app.theme;
    const Panel& panel = app.search;
    // Taken as values because the style callback below copies them and may run after this function
    // has returned.
    const gui::Color surface = ui::to_gui(theme.surface), accent = ui::to_gui(theme.accent), fg = ui::to_gui(theme.fg);
    auto input = gui::text_input<Message>("Search in project, attached folders and include paths", panel.query)
                     .id(gui::Id(kFieldId))
                     .size(12 * s)
                     .on_input([](std::string text) { return wrap(panel_msg::QueryChanged{std::move(text)}); })
                     .on_submit(wrap(panel_msg::Run{}))
                     .style([=](gui::TextInputStatus status) { return ui::text_field(surface, accent, fg, status); });
    // Whether the query is non-empty is passed along with the Clear message, which empties the
    // query and drops the results.
    Element field = gui::container<Message>(ui::clearable_field<Message>(std::move(input), !panel.query.empty(),
                                                                         wrap(panel_msg::Clear{}), fg, 2, 6, s))
                        .width(gui::Length::fixed(360 * s));
    auto button = ui::accent_button<Message>("Search", accent, s);
    button.on_press(wrap(panel_msg::Run{}));
    auto row = gui::row<Message>().spacing(6).align_items(gui::Align::Center);
    row.push(std::move(field));
    row.push(Element(std::move(button)));
    row.push(toggle(theme, "Aa", "Match case", panel.match_case, panel_msg::ToggleMatchCase{}, s));
    row.push(toggle(theme, "ab", "Whole word", panel.whole_word, panel_msg::ToggleWholeWord{}, s));
    row.push(toggle(theme, ".*", "Regular expression", panel.regex, panel_msg::ToggleRegex{}, s));
    return row;
}

std::string location(const Results& results, const services::search::Hit& hit) {
    const std::string relative = results.relative_path(hit);
    // The bounds test comes first, as it guards the look-up of the root; an index past the end
    // falls through to the plain form.
    if (hit.root < results.roots.size() && results.roots[hit.root].kind != services::search::RootKind::Project)
        return fmt::format("{}/{}:{}", results.roots[hit.root].name(), relative, hit.line);
    return fmt::format("{}:{}", relative, hit.line);
}

// Needs app.search.last to be set and the index to be below its hit count; view sees to both by
// building the list only from existing hits, with their number as its length.
Element hit_row(const StudioApp& app, std::size_t index, float s) {
    const auto& theme = app.theme;
    const Results& results = app.search.last->results;
    const auto& hit = results.hits[index];
    auto row = gui::row<Message>().spacing(8).align_items(gui::Align::Center);
    row.push(Element(gui::text(location(results, hit)).size(12 * s).color(ui::to_gui(theme.accent_2))));
    row.push(Element(gui::text(hit.text).size(12 * s).color(ui::to_gui(theme.fg))));
    // The same height as view gives the virtual list for its rows. Change both together, or the
    // rows will not match the places the list reckons for them. At a scale of 1.25, 18 becomes
    // 22.5 and is rounded up to 23.
    Element box = gui::container<Message>(Element(row))
                      .height(gui::Length::fixed(std::ceil(18 * s)))
                      .width(gui::Length::fill())
                      .align_y(gui::Align::Center);
    // The press carries the index, not the hit; update checks it against the results held at that
    // time.
    return gui::mouse_area<Message>(std::move(box))
        .on_press(wrap(panel_msg::OpenHit{index}))
        .interaction(gui::CursorShape::Pointer);
}

} // namespace

// Every size here is multiplied by one scale taken from the font size, so the tab grows with the
// studio's text.
gui::Element<Message> view(const StudioApp& app) {
    const float s = geometry::chrome_scale(app.font_size);
    auto column = gui::column<Message>()
                      .spacing(4)
                      .padding(gui::Padding{4, 8, 4, 8})
                      .width(gui::Length::fill())
                      .height(gui::Length::fill());
    column.push(query_row(app, s));
    const auto& last = app.search.last;
    // With no results, or none that matched, the query row stands alone.
    if (last && !last->results.hits.empty()) {
        const gui::Color base = ui::to_gui(app.theme.fg), drag = ui::to_gui(app.theme.accent);
        // Rows are built on demand by index, so a long result list does not cost an element for
        // every hit. The row callback holds app by reference, so app must outlive the returned
        // element; the scale is copied.
        column.push(
            gui::virtual_list<Message>(
                static_cast<gui::RowIndex>(last->results.hits.size()), std::ceil(18 * s),
                [&app, s](gui::RowIndex index) { return hit_row(app, static_cast<std::size_t>(index), s); })
                .id(gui::Id("studio-search-hits"))
                .style([base, drag](gui::ScrollableStatus status) { return ui::scrollbar(base, drag, status); }));
    }
    return column;
}

} // namespace studio::app::search_in_files

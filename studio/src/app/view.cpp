/*
 * Builds the whole window from the application state: a title line, the active document, the build
 * output while it is shown, and a status line, stacked in that order on the theme's background.
 * Each helper reads the state through a const reference and returns one element, which view()
 * collects into a column. The way back to the update code is a press on a diagnostic, which sends
 * a message with that diagnostic's position.
 */
#include <studio/app/update.hpp>

#include <ui/color.hpp>

#include <gui/gui.hpp>

#include <core/debug_text.hpp>

#include <fmt/format.h>

namespace studio::app {

namespace {

using Element = gui::Element<Message>;

// Good has no colour of its own and falls out of the switch to the plain foreground colour.
gui::Color notice_color(const StudioApp& app, Tone tone) {
    switch (tone) {
    case Tone::Attention:
        return ui::to_gui(app.theme.attention);
    case Tone::Failure:
        return ui::to_gui(app.theme.danger);
    case Tone::Good:
        break;
    }
    return ui::to_gui(app.theme.fg);
}

Element title_row(const StudioApp& app) {
    std::string title = "No project open";
    // Both the project and the session are dereferenced without another check, so has_project()
    // has to come first.
    if (app.has_project())
        title = fmt::format("{} — {}", app.project->manifest.name, app.session->active);
    return gui::container<Message>(gui::text(std::move(title)).size(14).color(ui::to_gui(app.theme.fg)))
        .padding(6)
        .width(gui::Length::fill());
}

Element editor_area(const StudioApp& app) {
    std::vector<Element> lines;
    // With no document open the column stays empty, but the area still fills its space.
    if (app.editor.has_open_document()) {
        const auto& document = app.editor.active_document();
        std::string name = document.path ? core::path_text(*document.path) : std::string("untitled");
        if (document.is_modified())
            name += " •";
        lines.push_back(gui::text(std::move(name)).size(13).color(ui::to_gui(app.theme.muted)));
        // A document that holds no text shows just its name line.
        if (const auto* text = document.text())
            lines.push_back(gui::text(text->buffer().text().to_string()).size(14).color(ui::to_gui(app.theme.fg)));
    }
    return gui::container<Message>(gui::scrollable<Message>(gui::column<Message>(std::move(lines)).spacing(4)))
        .padding(8)
        .width(gui::Length::fill())
        .height(gui::Length::fill());
}

Element build_output(const StudioApp& app) {
    std::vector<Element> lines;
    // The index goes into the button's message, so it has meaning only against the diagnostics
    // list this view was built from.
    for (std::size_t i = 0; i < app.build.diagnostics().size(); ++i) {
        const auto& d = app.build.diagnostics()[i];
        std::string where = d.file ? core::path_text(*d.file) : std::string();
        if (d.line)
            where += fmt::format(":{}", *d.line);
        lines.push_back(gui::button<Message>(gui::text(fmt::format("{} {}", where, d.message)).size(13))
                            .on_press(msg::DiagnosticPressed{i}));
    }
    lines.push_back(gui::text(app.build.output()).size(13).color(ui::to_gui(app.theme.fg)));
    return gui::container<Message>(gui::scrollable<Message>(gui::column<Message>(std::move(lines))))
        .padding(6)
        .width(gui::Length::fill())
        .height(gui::Length::fixed(app.output_body_height));
}

Element status_row(const StudioApp& app) {
    std::string text = app.notice ? app.notice->text : std::string();
    gui::Color color = app.notice ? notice_color(app, app.notice->tone) : ui::to_gui(app.theme.fg);
    return gui::container<Message>(gui::text(std::move(text)).size(13).color(color))
        .padding(4)
        .width(gui::Length::fill());
}

} // namespace

Element view(const StudioApp& app) {
    std::vector<Element> parts;
    parts.push_back(title_row(app));
    parts.push_back(editor_area(app));
    // The editor area fills the height that is left, so it grows when the output is hidden.
    if (app.output_visible)
        parts.push_back(build_output(app));
    parts.push_back(status_row(app));
    gui::ContainerStyle style;
    style.background = ui::to_gui(app.theme.bg);
    style.text_color = ui::to_gui(app.theme.fg);
    return gui::container<Message>(gui::column<Message>(std::move(parts)))
        .style(style)
        .width(gui::Length::fill())
        .height(gui::Length::fill());
}

} // namespace studio::app

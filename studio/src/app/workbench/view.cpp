/*
 * Builds the whole window's element from the app's state, which it only reads. The view function
 * fills one model region by region: title, menu, editor area, then the sidebar, terminal and dock
 * where the layout shows them, and finally the stacked layers. User actions come back as messages,
 * made by the small functions stored in the model. The finished model is moved into the workbench
 * view, which turns it into elements.
 */
#include <studio/app/projects/recent_checking.hpp>
#include <studio/app/editor_host/editor_host.hpp>
#include <studio/app/menu_bar.hpp>
#include <studio/app/search_in_files/ops.hpp>
#include <studio/app/sidebar/sidebar.hpp>
#include <studio/app/source_control/ops.hpp>
#include <studio/app/terminal/ops.hpp>
#include <studio/app/update.hpp>
#include <studio/app/wizard/flow.hpp>

#include <studio/app/dialogs/dialogs.hpp>
#include <studio/app/dialogs/report_updates.hpp>
#include <studio/app/workbench/dock_header.hpp>
#include <studio/app/workbench/workbench.hpp>
#include <studio/menus/studio_menus.hpp>
#include <studio/recent/recent_projects.hpp>
#include <studio/samples/samples.hpp>
#include <studio/app/workbench/workbench_view.hpp>

#include <ui/start_page.hpp>

namespace studio::app {

namespace {

using Element = gui::Element<Message>;

// Serves two cases: the whole editor area when no project is open, and the page under the editor's
// tab strip when its start page tab is active. Recent projects are opened by path, samples by
// their id through the wizard's messages.
Element start_page(const StudioApp& app) {
    std::vector<recent::SampleEntry> samples;
    for (const auto& sample : samples::all())
        samples.push_back({std::string(sample.id), std::string(sample.label), std::string(sample.lesson)});
    // A sample opens as the set-up wizard's samples do: copied once into the projects folder, then opened.
    auto page = recent::start_page_content<Message>(
        recent_checking::openable(app), samples, msg::NewProject{},
        [](const std::filesystem::path& p) { return Message(msg::OpenRecentProject{p.string()}); },
        [](const std::string& id) { return wizard_flow::wrap(wizard_flow::message::OpenSample{id}); });
    return ui::start_page<Message>(app.theme, gui::Font{}, std::move(page));
}

} // namespace

Element view(const StudioApp& app) {
    const geometry::Workbench bench = app.workbench();
    // This one layout decides which regions are built and gives the dock its scale and body
    // height, so the parts agree within a frame.
    const geometry::Layout layout = app.layout();
    view::workbench::WorkbenchModel<Message> model;
    model.scale = layout.scale;
    model.cell_width = bench.cell_width;
    model.window_width = bench.window_width;
    model.text_size = bench.text_size;
    // Stays empty without a project, and title_text then has to supply the title by itself.
    std::optional<view::workbench::TitleParts> title;
    if (app.has_project()) {
        const auto& target = app.active_target();
        title = view::workbench::TitleParts{app.project->manifest.name, target.name, target.toolchain};
    }
    model.title = view::workbench::title_text(title);
    model.menu = menu_bar::menu_model(app);
    // Kept aside until the layers are stacked below, because the editor's overlay belongs between
    // the studio's dialogs and the confirmation.
    std::optional<Element> editor_overlay;
    if (app.has_project()) {
        // On the editor's start page tab the studio shows its own start page under the editor's tab strip.
        auto editor = app.editor.is_start_page_active() ? editor_parts_around(app, start_page(app)) : editor_parts(app);
        model.editor_area = std::move(editor.body);
        editor_overlay = std::move(editor.modal);
    } else {
        model.editor_area = start_page(app);
    }
    // A hidden region is not built at all; its field in the model keeps its default.
    if (layout.sidebar_shown) {
        model.sidebar = sidebar::sidebar_view(app);
    }
    model.divider_pressed = [](geometry::Divider d) { return Message(msg::DividerPressed{d}); };
    model.divider_double_clicked = [](geometry::Divider d) { return Message(msg::DividerDoubleClicked{d}); };
    if (layout.terminal_shown) {
        // The window's keyboard focus is not tracked yet; the focused region decides alone.
        auto area = terminal::area(app, surface_owns_keyboard(app));
        model.terminal = std::move(area);
    }
    if (layout.dock_shown) {
        view::dock::DockModel<Message> dock;
        dock.expanded = app.output_visible;
        // The two tab enums are converted by plain casts, here and back again in the tab message
        // below. Their values must therefore stay in the same order, and so must the header's
        // labels, which are indexed by the same number.
        dock.tab = static_cast<view::dock::Tab>(app.bottom_tab);
        dock.body_height = layout.output_body_height;
        dock.scale = layout.scale;
        dock.width = bench.window_width;
        // The model holds a pointer to the build's own list, not a copy, so that list must stay in
        // place for as long as the pointer is read. Diagnostics and output are handed over
        // whichever tab is selected.
        dock.diagnostics = &app.build.diagnostics();
        dock.output = app.build.output();
        dock.build_revision = app.build.revision();
        // The status line speaks for the selected tab, expanded or not.
        switch (app.bottom_tab) {
        // The number returned by started() is what the status line prints as the generation. This
        // tab sets no other_body, since its content comes from the diagnostics and output set
        // above.
        case BottomTab::Build:
            dock.status = view::dock::build_status(app.notice, app.has_project(), app.build.status(),
                                                   app.build.started(), app.build.diagnostics(), app.build.artifacts(),
                                                   {app.run.deploy_pending(), app.run.emulator_running()});
            break;
        case BottomTab::SourceControl:
            dock.status = view::dock::service_status(app.git.summary(), app.git.last_error().has_value());
            // The tab's body is built only while the dock is expanded; collapsed, it needs just
            // the status line.
            if (app.output_visible)
                dock.other_body = source_control::tab_view(app);
            break;
        case BottomTab::Search:
            dock.status = view::dock::service_status(app.search.summary(), app.search.error.has_value());
            if (app.output_visible)
                dock.other_body = search_in_files::view(app);
            break;
        }
        // The header's content is a local value, so its strings and cells can be moved into the
        // dock model.
        auto header = workbench::dock_header_content(app);
        dock.machine_label = std::move(header.machine_label);
        dock.machine_cells = std::move(header.machine_cells);
        dock.machine_busy = app.machine.running();
        // Without an offer the field stays unset. With one, pressing it sends the message that
        // opens the update notes.
        if (header.offer)
            dock.offer =
                view::dock::HeaderOffer<Message>{std::move(*header.offer), Message(msg::Update{updates::OpenNotes{}})};
        model.dock = std::move(dock);
    }
    // The order of these functions must match the fields they initialise: toggle, tab choice,
    // machine action, then a pressed diagnostic, which is told by its index.
    model.dock_messages = {[] { return Message(msg::DockToggled{}); },
                           [](view::dock::Tab t) { return Message(msg::DockTabSelected{static_cast<BottomTab>(t)}); },
                           [](build::machine::Message m) { return Message(msg::MachineAction{m}); },
                           [](std::size_t i) { return Message(msg::DiagnosticPressed{i}); }};
    // Bottom to top: the set-up wizard or chooser, the studio's dialogs, the editor's own overlay, a confirmation.
    model.layers = wizard_flow::layers(app);
    for (auto& layer : dialogs::layers(app))
        model.layers.push_back(std::move(layer));
    if (editor_overlay)
        model.layers.push_back(std::move(*editor_overlay));
    // Added last so that a question awaiting an answer is not covered by the dialog or overlay
    // that it may concern.
    if (auto confirmation = dialogs::confirmation_layer(app))
        model.layers.push_back(std::move(*confirmation));
    return view::workbench::view<Message>(app.theme, std::move(model));
}

} // namespace studio::app

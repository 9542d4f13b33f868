/*
 * Gathers what the dock's header shows from the app's state: the machine strip and its label come
 * from the active target and stay at their defaults without a project, while the update offer is
 * asked for either way.
 */
#include <studio/app/workbench/dock_header.hpp>

#include <studio/app/dialogs/report_updates.hpp>
#include <studio/app/workbench/dock_view.hpp>

namespace studio::app::workbench {

DockHeaderContent dock_header_content(const StudioApp& app) {
    DockHeaderContent content;
    if (app.has_project()) {
        const std::string& run_target = app.active_target().run_target;
        content.machine_cells = build::machine::strip(app.machine, run_target);
        content.machine_label = view::dock::machine_strip_label(run_target);
    }
    content.offer = updates::notice(app);
    return content;
}

} // namespace studio::app::workbench

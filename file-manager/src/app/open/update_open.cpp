#include "app/update_arms.hpp"

#include <file_manager/app/open_files.hpp>
#include <file_manager/app/run/run_flow.hpp>

namespace file_manager::app::arms {

namespace {

Task run_cursor(App& app, OpenMode mode) {
    const PaneState& pane = app.pane(app.active);
    if (!pane.cursor) {
        return Task::none();
    }
    return std::move(app.open_file(app.active, *pane.cursor, mode).task);
}

} // namespace

Task Handler::operator()(msg::Run run) {
    if (auto* read = std::get_if<run_msg::HeadRead>(&run.message)) {
        return run_flow::head_read(app, std::move(*read));
    }
    if (std::holds_alternative<run_msg::RunCursor>(run.message)) {
        return run_cursor(app, OpenMode::Run);
    }
    if (std::holds_alternative<run_msg::RunCursorOnMachine>(run.message)) {
        return run_cursor(app, OpenMode::RunOnMachine);
    }
    return run_flow::run_message(app, std::move(run.message));
}

} // namespace file_manager::app::arms

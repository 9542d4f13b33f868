#include "update_arms.hpp"

#include <file_manager/app/open_files.hpp>
#include <file_manager/emulators/classify.hpp>

#include <fmt/format.h>

namespace file_manager::app::arms {

namespace {

using Variant = emulators::FileKind::Variant;

Task run_cursor(App& app, OpenMode mode) {
    const PaneState& pane = app.pane(app.active);
    if (!pane.cursor) {
        return Task::none();
    }
    return std::move(app.open_file(app.active, *pane.cursor, mode).task);
}

// What an opened file's head decides, for the files that are not run: text goes to the host's editor,
// other files and SID tunes to the default application. Runnable kinds belong to the run flow.
Task head_read(App& app, run_msg::HeadRead&& read) {
    if (!read.result) {
        app.notify(failure(fmt::format("Could not read {}: {}", read.name, read.result.error())));
        return Task::none();
    }
    auto& [path, head] = *read.result;
    const auto kind = emulators::classify(path.filename().native(), head);
    if (read.mode != OpenMode::Open) {
        return Task::none();
    }
    if (kind && kind->variant != Variant::SidTune) {
        return Task::none();
    }
    if (!kind && read.facts.opens_in_editor) {
        app.host_requests.push_back(host::OpenInEditor{path});
        return Task::none();
    }
    return app.open_in_default_app(path, std::move(read.name));
}

} // namespace

Task on(App& app, msg::Run&& run) {
    if (auto* read = std::get_if<run_msg::HeadRead>(&run.message)) {
        return head_read(app, std::move(*read));
    }
    if (std::holds_alternative<run_msg::RunCursor>(run.message)) {
        return run_cursor(app, OpenMode::Run);
    }
    if (std::holds_alternative<run_msg::RunCursorOnMachine>(run.message)) {
        return run_cursor(app, OpenMode::RunOnMachine);
    }
    return Task::none();
}

} // namespace file_manager::app::arms

#include "update_arms.hpp"

#include <variant>

namespace file_manager::app {

namespace {

// Leaving a run prompt or a removal confirmation abandons the job that answers it: work that has not yet
// changed anything never will, and its answer is dropped when it comes.
void abandon_left_requests(App& app) {
    auto& removal = app.retro.removal;
    if (removal && (!app.retro.removing_machine || app.retro.removing_machine->id != removal->id)) {
        removal->gate->abandon();
        removal.reset();
    }
    auto& pending = app.run.pending;
    if (pending && pending->answers_prompt && !app.run.prompt) {
        pending->gate->abandon();
        pending.reset();
    }
}

} // namespace

Task App::update(Message message) {
    Task task = std::visit([this](auto&& arm) -> Task { return arms::on(*this, std::move(arm)); },
                           std::move(message.variant()));
    abandon_left_requests(*this);
    // No timer looks at the folders: the system's notices for the ones the panes show now wake the host tick.
    watch_shown_folders();
    Task check = check_cursor_opener();
    if (check.is_none()) {
        return task;
    }
    return Task::batch({std::move(task), std::move(check)});
}

} // namespace file_manager::app

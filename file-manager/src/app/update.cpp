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

// Brings the Notices list to its end, where the newest notice stands. The list is not drawn while the dock
// has no room for its body; nothing is missed then, as the header shows the newest notice.
class NoticesToNewest final : public gui::Operation {
  public:
    void scrollable(const std::optional<gui::Id>& id, const QRectF&, const QRectF&, QPointF,
                    gui::ScrollTarget& target) override {
        if (id == gui::Id("fm-dock-scroll"))
            target.snap_to(gui::RelativeOffset{std::nullopt, 1.0f});
    }
};

} // namespace

Task App::update(Message message) {
    const std::uint64_t notices_before = notices_recorded;
    Task task = core::visit([this](auto&& arm) -> Task { return arms::on(*this, std::move(arm)); }, std::move(message));
    if (notices_recorded != notices_before && dock_tab == DockTab::Notices && !dock_hidden)
        task = Task::batch({std::move(task), Task(gui::operate(std::make_shared<NoticesToNewest>()))});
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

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

// Brings a scroll area to its end, where the newest notice, a transfer's question or a connection's failure
// stands. The dock's list is not drawn while the dock has no room for its body; nothing is missed then, as the
// header shows the newest notice.
class ScrollToEnd final : public gui::Operation {
  public:
    explicit ScrollToEnd(std::string_view id) : id_(std::string(id)) {}
    void scrollable(const std::optional<gui::Id>& id, const QRectF&, const QRectF&, QPointF,
                    gui::ScrollTarget& target) override {
        if (id == id_)
            target.snap_to(gui::RelativeOffset{std::nullopt, 1.0f});
    }

  private:
    gui::Id id_;
};

bool needs_a_look(const std::optional<Notice>& status) {
    return status && status->tone != NoticeTone::Neutral;
}

// What the Connections card reports now: a new failure or warning there is brought into sight.
std::optional<Notice> connections_report(const App& app) {
    if (needs_a_look(app.retro.retro_status))
        return app.retro.retro_status;
    if (needs_a_look(app.sshfs_status))
        return app.sshfs_status;
    return std::nullopt;
}

} // namespace

Task App::update(Message message) {
    const std::uint64_t notices_before = notices_recorded;
    const bool asked_before = queue.prompt().has_value();
    const std::optional<Notice> report_before = connections_report(*this);
    Task task = core::visit(arms::Handler{*this}, std::move(message));
    // A transfer that stops to ask what to do with a name already taken shows its question in the Queue tab,
    // scrolled to where the question stands, so that the dock's small body never hides it.
    const bool asked = queue.prompt().has_value() && !asked_before;
    if (asked) {
        dock_tab = DockTab::Queue;
        dock_hidden = false;
    }
    if (asked || (notices_recorded != notices_before && dock_tab == DockTab::Notices && !dock_hidden))
        task = Task::batch({std::move(task), Task(gui::operate(std::make_shared<ScrollToEnd>("fm-dock-scroll")))});
    if (const auto report = connections_report(*this); card == Card::Connections && report && report != report_before)
        task =
            Task::batch({std::move(task), Task(gui::operate(std::make_shared<ScrollToEnd>("fm-connections-scroll")))});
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

/*
 * Routes source control messages to the functions that act on the shared app: a git action returns
 * the task it is given, while the other messages finish within the call and return an empty task.
 */
#include <studio/app/source_control/handler.hpp>
#include <studio/app/source_control/ops.hpp>

namespace studio::app::source_control {

Task Handler::operator()(msg::Git m) {
    return git(app, std::move(m.action));
}

Task Handler::operator()(msg::GitMessageChanged m) {
    message_changed(app, std::move(m.text));
    return Task::none();
}

Task Handler::operator()(msg::GitFileOpened m) {
    file_opened(app, m.path);
    return Task::none();
}

Task Handler::operator()(msg::GitMarkToggled m) {
    mark_toggled(app, m.path, m.list);
    return Task::none();
}

Task Handler::operator()(msg::GitMarksToggled m) {
    marks_toggled(app, m.list);
    return Task::none();
}

} // namespace studio::app::source_control

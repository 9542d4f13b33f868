/*
 * Hands each of the tab's three messages to the function that does its work; a FileManager message
 * with no content ends here, before the pointer is dereferenced.
 */
#include <studio/app/file_manager_tab/file_manager_tab.hpp>
#include <studio/app/file_manager_tab/handler.hpp>

#include <file_manager/app/message.hpp>

namespace studio::app::file_manager_tab {

Task Handler::operator()(msg::FileManager m) {
    if (!m.message)
        return Task::none();
    return forward(app, m.instance, *m.message);
}

Task Handler::operator()(msg::ApprovalResolved m) {
    return approval_resolved(app, m);
}

Task Handler::operator()(msg::WrittenResolved m) {
    return written_resolved(app, m);
}

} // namespace studio::app::file_manager_tab

/*
 * Brings the dock's Search tab to the front with its field focused, and passes the panel's own
 * messages to update.
 */
#include <studio/app/search_in_files/handler.hpp>
#include <studio/app/search_in_files/ops.hpp>

namespace studio::app::search_in_files {

Task Handler::operator()(msg::SearchInFiles) {
    return Task::batch({app::update(app, msg::DockTabSelected{BottomTab::Search}), focus_field()});
}

Task Handler::operator()(msg::Search m) {
    return update(app, std::move(m.message));
}

} // namespace studio::app::search_in_files

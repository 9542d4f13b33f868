/*
 * Forwards event, key and context menu messages to the App methods that handle them, turning the
 * captured flag back into an event status.
 */
#include "app/update_arms.hpp"

namespace file_manager::app::arms {

Task Handler::operator()(msg::Event event) {
    return app.handle_event(event.event, event.captured ? gui::EventStatus::Captured : gui::EventStatus::Ignored);
}

Task Handler::operator()(msg::Key key) {
    return app.handle_key(key.key, key.modifiers, key.physical);
}

Task Handler::operator()(msg::Context context) {
    return app.context_message(std::move(context.message));
}

} // namespace file_manager::app::arms

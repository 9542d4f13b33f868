#include "update_arms.hpp"

#include <variant>

namespace file_manager::app {

Task App::update(Message message) {
    Task task = std::visit([this](auto&& arm) -> Task { return arms::on(*this, std::move(arm)); },
                           std::move(message.variant()));
    Task check = check_cursor_opener();
    if (check.is_none()) {
        return task;
    }
    return Task::batch({std::move(task), std::move(check)});
}

} // namespace file_manager::app

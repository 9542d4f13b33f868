#include "update_arms.hpp"

#include <variant>

namespace file_manager::app {

Task App::update(Message message) {
    return std::visit([this](auto&& arm) -> Task { return arms::on(*this, std::move(arm)); },
                      std::move(message.variant()));
}

} // namespace file_manager::app

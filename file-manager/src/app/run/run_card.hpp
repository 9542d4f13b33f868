#pragma once

// The card the run flow raises when a run needs an answer or cannot start.

#include "app/chrome/window_parts.hpp"

namespace file_manager::chrome::window_parts {

// None while no run prompt is open.
std::optional<AppElement> run_card(const CardContext& card);

} // namespace file_manager::chrome::window_parts

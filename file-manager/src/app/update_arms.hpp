#pragma once

// The arms of `App::update`, one overload per message, grouped by the file that defines them.

#include <file_manager/app/app.hpp>

namespace file_manager::app::arms {

// A message whose arm is not listed below changes nothing.
template <class M> Task on(App&, M&&) { return Task::none(); }

} // namespace file_manager::app::arms

#pragma once

#include <core/thread_name.hpp>

namespace editor::fs_agent {

using core::name_this_thread;
using core::this_thread_name;

} // namespace editor::fs_agent

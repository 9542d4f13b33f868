#pragma once

// The read helper's failures are core's input-output errors; its wire carries their kinds as numbers.

#include <core/io_error.hpp>

namespace editor::fs_agent {

using core::io_kind_count;
using core::io_kind_for_errno;
using core::IoError;
using core::IoKind;

} // namespace editor::fs_agent

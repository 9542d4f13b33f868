#include "gui/window_thread.hpp"

namespace gui {
namespace {

// Constant-initialised, so that reading it from a libc call made before or outside the toolkit costs nothing.
constinit thread_local int update_or_view_depth = 0;

} // namespace

bool in_update_or_view() noexcept {
    return update_or_view_depth > 0;
}

UpdateOrViewScope::UpdateOrViewScope() noexcept {
    ++update_or_view_depth;
}

UpdateOrViewScope::~UpdateOrViewScope() {
    --update_or_view_depth;
}

} // namespace gui

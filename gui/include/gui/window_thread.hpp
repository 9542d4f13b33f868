#pragma once

namespace gui {

// Whether this thread is running an application's update or view right now. Neither may wait on a file, a
// lock or a service; the window tests interpose those calls and report the ones made while this holds.
bool in_update_or_view() noexcept;

// Marks the thread as inside update or view while it lives (the runtime holds one around each call).
class UpdateOrViewScope {
  public:
    UpdateOrViewScope() noexcept;
    ~UpdateOrViewScope();
    UpdateOrViewScope(const UpdateOrViewScope&) = delete;
    UpdateOrViewScope& operator=(const UpdateOrViewScope&) = delete;
};

} // namespace gui

#pragma once

#include <functional>
#include <string_view>

namespace gui {

// The toolkit reports bad input (a widget id used twice, an operation on an unknown id, a task
// that threw) as one line and carries on. The line goes to standard error unless a sink is set.
void log_line(std::string_view line);

using LogSink = std::function<void(std::string_view)>;
// Replaces the sink and returns the previous one; an empty sink restores standard error.
LogSink set_log_sink(LogSink sink);

} // namespace gui

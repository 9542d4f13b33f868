/*
 * Passes each log line to the sink that is set, or to stderr without one.
 */
#include "gui/log.hpp"

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

namespace gui {
namespace {

std::mutex sink_mutex;
LogSink& sink() {
    static LogSink instance;
    return instance;
}

} // namespace

void log_line(std::string_view line) {
    std::lock_guard lock(sink_mutex);
    if (sink()) {
        // Called with the mutex held, so a sink must not log or replace the sink itself.
        sink()(line);
        return;
    }
    std::fprintf(stderr, "gui: %.*s\n", static_cast<int>(line.size()), line.data());
}

// Returns the former sink, so that the caller can restore it.
LogSink set_log_sink(LogSink new_sink) {
    std::lock_guard lock(sink_mutex);
    return std::exchange(sink(), std::move(new_sink));
}

} // namespace gui

/*
 * Collects reports of text that is cut or crosses the window's edge, and passes them to watches, a
 * sink and, if the environment asks, to a file or standard error. report_clip() takes the place
 * from a per-thread stack of ClipPathSegment names and files the report under one mutex. A watch
 * gets the same text, path and outside flag only once, even after take(). The sink hears of a
 * report only when it is new to at least one watch.
 */
#include "gui/clip_report.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

namespace gui {
namespace {

// One instance serves all threads, and its mutex must be held for every access to the other
// members.
struct ClipRecord {
    std::mutex mutex;
    struct Watched {
        std::vector<ClipReport> reports;
        std::vector<ClipReport> taken; // handed out already: not new again
    };
    std::map<std::size_t, Watched> watches;
    std::size_t next_watch = 1;
    // What standard error was told already, so a text cut in every frame is printed once.
    std::set<std::string> printed;
    ClipSink sink;
};

ClipRecord& clip_record() {
    static ClipRecord record;
    return record;
}

// Kept outside the record so that clip_reports_wanted() can test it without taking the mutex.
std::atomic<int> live_clip_watches{0};

const char* clip_environment_value() {
    // Read once and kept, so changing the variable later in the run has no effect.
    static const char* value = std::getenv("TAMLORE_CLIP_REPORT");
    return value;
}

bool clip_environment_asks() {
    static const bool asks = [] {
        const char* value = clip_environment_value();
        // Unset, empty and exactly "0" mean no; any other value, even "00", means yes.
        return value && *value && std::string_view(value) != "0";
    }();
    return asks;
}

// A value that names a file (it starts with "/") has the lines appended there, so that a test which started
// the program can read them back; any other value prints them to standard error.
void print_clip_line(const std::string& line) {
    const char* value = clip_environment_value();
    if (value && value[0] == '/') {
        // If the file cannot be opened, the line falls through to standard error instead of being
        // lost.
        if (std::FILE* file = std::fopen(value, "a")) {
            std::fprintf(file, "gui: %s\n", line.c_str());
            std::fclose(file);
            return;
        }
    }
    std::fprintf(stderr, "gui: %s\n", line.c_str());
}

// Each thread has its own path, so no lock is needed, and segments opened on one thread do not
// appear in another's reports.
thread_local std::vector<std::string> clip_path_stack;

std::string joined_clip_path() {
    std::string path;
    for (const auto& segment : clip_path_stack) {
        if (!path.empty())
            path += " \u203A ";
        path += segment;
    }
    // Segments "panel" and "list" give "panel › list"; an empty stack gives "window".
    return path.empty() ? std::string("window") : path;
}

} // namespace

// Gives the area that scrolling can bring content into: the visible part, made endless along the
// scrolling axis. No value means no limit. With outer 0,0 100×100 and bounds 20,50 200×200, the
// visible part is 20,50 80×50; scrolling down keeps x from 20 to 100 and frees y.
std::optional<QRectF> whole_area_in_scroll(const std::optional<QRectF>& outer, const QRectF& bounds,
                                           bool scrolls_sideways, bool scrolls_down) {
    if (scrolls_sideways && scrolls_down)
        return std::nullopt;
    const QRectF shown = outer ? outer->intersected(bounds) : bounds;
    // Large but finite, since adding an infinite height to a top of minus infinity would give NaN.
    constexpr double endless = 1e9;
    if (scrolls_sideways)
        return QRectF(-endless, shown.top(), 2 * endless, shown.height());
    if (scrolls_down)
        return QRectF(shown.left(), -endless, shown.width(), 2 * endless);
    return shown;
}

std::string describe(const ClipReport& report) {
    // Only the numbers go through the fixed buffer, where snprintf cuts any excess; text and path
    // may have any length and are joined as strings.
    char numbers[160];
    std::snprintf(numbers, sizeof numbers, " (%.0f\u00D7%.0f at %.0f,%.0f; its lines take %.0f\u00D7%.0f)",
                  report.bounds.width(), report.bounds.height(), report.bounds.x(), report.bounds.y(),
                  report.needed.width(), report.needed.height());
    return std::string(report.outside ? "text across the window's edge \"" : "cut text \"") + report.text + "\" in " +
           report.path + numbers;
}

bool clip_reports_wanted() {
    return live_clip_watches.load(std::memory_order_relaxed) > 0 || clip_environment_asks();
}

void report_clip(ClipReport report) {
    if (!clip_reports_wanted())
        return;
    // A path set by the caller is kept.
    if (report.path.empty())
        report.path = joined_clip_path();
    ClipRecord& record = clip_record();
    std::unique_lock lock(record.mutex);
    if (clip_environment_asks()) {
        std::string line = describe(report);
        // The line includes the rounded numbers, so the same text cut at another size or place
        // prints again.
        if (record.printed.insert(line).second)
            print_clip_line(line);
    }
    bool fresh = false;
    for (auto& [id, watched] : record.watches) {
        auto& reports = watched.reports;
        // Bounds and needed size are left out of the comparison, so text that only moves does not
        // count as new.
        const auto same = [&](const ClipReport& r) {
            return r.text == report.text && r.path == report.path && r.outside == report.outside;
        };
        if (std::ranges::any_of(reports, same) || std::ranges::any_of(watched.taken, same))
            continue;
        reports.push_back(report);
        fresh = true;
    }
    if (fresh && record.sink) {
        // The sink is copied and the lock released before the call, because the mutex is not
        // recursive: a sink that calls take() or set_clip_sink() would otherwise block itself.
        const ClipSink sink = record.sink;
        lock.unlock();
        sink(report);
    }
}

// Returns the previous sink, so that a caller can put it back afterwards.
ClipSink set_clip_sink(ClipSink sink) {
    ClipRecord& record = clip_record();
    std::lock_guard lock(record.mutex);
    return std::exchange(record.sink, std::move(sink));
}

ClipWatch::ClipWatch() {
    ClipRecord& record = clip_record();
    std::lock_guard lock(record.mutex);
    id_ = record.next_watch++;
    // Indexing creates the empty entry that report_clip() will find when it walks the watches.
    record.watches[id_];
    live_clip_watches.fetch_add(1, std::memory_order_relaxed);
}

ClipWatch::~ClipWatch() {
    ClipRecord& record = clip_record();
    std::lock_guard lock(record.mutex);
    record.watches.erase(id_);
    live_clip_watches.fetch_sub(1, std::memory_order_relaxed);
}

std::vector<ClipReport> ClipWatch::take() {
    ClipRecord& record = clip_record();
    std::lock_guard lock(record.mutex);
    auto& watched = record.watches[id_];
    auto reports = std::exchange(watched.reports, {});
    // Remembered so that report_clip() does not hand the same cut to this watch again.
    watched.taken.insert(watched.taken.end(), reports.begin(), reports.end());
    return reports;
}

ClipPathSegment::ClipPathSegment(std::string_view name) {
    if (name.empty() || !clip_reports_wanted())
        return;
    clip_path_stack.emplace_back(name);
    // Records the push itself, because clip_reports_wanted() may answer differently by the time
    // the destructor runs, and an unmatched pop would remove another segment's name.
    pushed_ = true;
}

ClipPathSegment::~ClipPathSegment() {
    if (pushed_)
        clip_path_stack.pop_back();
}

} // namespace gui

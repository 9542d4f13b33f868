/*
 * Turns build state and tool output into the dock's short texts: a status line with its colour, a
 * row for a diagnostic, and the end of a long output with a note on what was left out. The
 * functions work from their arguments alone and keep no state. Colours are named by role here and
 * become real ones only when status_color looks them up in the theme.
 */
#include <studio/app/workbench/dock_text.hpp>

#include <core/utf8.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace studio::view::dock {

namespace {

StatusColor tone_color(build::Tone tone) {
    switch (tone) {
    case build::Tone::Attention:
        return StatusColor::Attention;
    case build::Tone::Failure:
        return StatusColor::Danger;
    // Good news is shown in the plain text colour, not in the green role that a successful build
    // gets.
    case build::Tone::Good:
        break;
    }
    return StatusColor::Fg;
}

std::string file_name_text(const std::filesystem::path& path) {
    return core::utf8::to_lossy(path.filename().native());
}

} // namespace

Status build_status(const std::optional<build::Notice>& notice, bool project_open, build::BuildStatus status,
                    std::uint64_t generation, const std::vector<build::Diagnostic>& diagnostics,
                    const std::vector<build::Artifact>& artifacts, RunActivity activity) {
    // The order of the checks is the priority: a notice hides even the "no project" text, and the
    // build state is looked at last.
    if (notice) {
        return {notice->text, tone_color(notice->tone)};
    }
    if (!project_open) {
        return {"no project", StatusColor::Muted};
    }
    // Deploying wins when the emulator is running as well, so at most one activity is appended.
    const std::string suffix = activity.deploying ? " · ↑ deploying" : activity.emulator_running ? " · ▶ running" : "";
    switch (status) {
    case build::BuildStatus::Idle:
        return {"no build yet" + suffix, StatusColor::Muted};
    case build::BuildStatus::Running:
        return {fmt::format("● building gen {}…{}", generation, suffix), StatusColor::Muted};
    case build::BuildStatus::Succeeded:
        return {fmt::format("√ gen {} · {}{}", generation,
                            artifacts.empty() ? "" : file_name_text(artifacts.front().path), suffix),
                StatusColor::Ok};
    case build::BuildStatus::Failed: {
        // Only errors are counted: with two errors and a warning in generation 4 the line reads "×
        // gen 4 · 2 error(s)".
        const auto errors = std::count_if(diagnostics.begin(), diagnostics.end(), [](const build::Diagnostic& d) {
            return d.severity == build::Severity::Error;
        });
        return {fmt::format("× gen {} · {} error(s){}", generation, errors, suffix), StatusColor::Danger};
    }
    }
    return {};
}

Status service_status(std::string summary, bool failed) {
    return {std::move(summary), failed ? StatusColor::Danger : StatusColor::Muted};
}

std::string diagnostic_text(const build::Diagnostic& d) {
    std::string location;
    // A position needs both file and line, and a missing column counts as 1, as in "main.c:12:1
    // error: …". Otherwise the diagnostic's source stands in brackets.
    if (d.file && d.line) {
        location = fmt::format("{}:{}:{} ", file_name_text(*d.file), *d.line, d.column.value_or(1));
    } else {
        location = fmt::format("[{}] ", d.source);
    }
    // A file name may hold a line break; the row stays one line.
    std::replace(location.begin(), location.end(), '\n', ' ');
    return fmt::format("{}{}: {}", location, d.severity == build::Severity::Error ? "error" : "warning", d.message);
}

OutputTail output_tail(std::string_view output, std::size_t max_lines, std::size_t max_bytes) {
    const auto end = output.find_last_not_of(" \t\r\n\f\v");
    if (end == std::string_view::npos) {
        return {};
    }
    output = output.substr(0, end + 1);
    std::size_t start = output.size();
    std::size_t lines = 0;
    // Walks back one line break per line kept. For "a\nb\nc" and a limit of 2, start goes from 5
    // to 3 to 1, and the step past the break below leaves "b\nc".
    while (start > 0 && lines < max_lines) {
        const auto newline = output.rfind('\n', start - 1);
        start = newline == std::string_view::npos ? 0 : newline;
        ++lines;
        if (newline == std::string_view::npos) {
            break;
        }
    }
    if (start > 0) {
        ++start; // past the line break before the first line kept
    }
    bool cut_bytes = false;
    // The byte limit is applied after the line limit and may begin the tail in mid-line, but not
    // inside a UTF-8 character.
    if (output.size() - start > max_bytes) {
        start = core::utf8::floor_char_boundary(output, output.size() - max_bytes);
        cut_bytes = true;
    }
    OutputTail tail{output.substr(start), std::nullopt};
    if (start > 0) {
        const auto dropped_lines = static_cast<std::size_t>(std::count(output.begin(), output.begin() + start, '\n'));
        tail.cut = cut_bytes ? fmt::format("… output cut: showing its last {} KB", max_bytes / 1024)
                             : fmt::format("… {} earlier line(s) not shown; showing the last {}", dropped_lines, lines);
    }
    return tail;
}

} // namespace studio::view::dock

#pragma once

// The texts of the bottom dock: the status line beside the tabs, the diagnostic rows of the Build tab and
// the tool output shown below them.

#include <studio/build/build_service.hpp>
#include <studio/build/contract.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace studio::view::dock {

enum class StatusColor { Fg, Attention, Danger, Ok, Muted };

struct Status {
    std::string text;
    StatusColor color = StatusColor::Muted;
    friend bool operator==(const Status&, const Status&) = default;
};

struct RunActivity {
    bool deploying = false;
    bool emulator_running = false;
};

// The Build tab's status: the notice when one shows, else the build phrase and what runs.
Status build_status(const std::optional<build::Notice>& notice, bool project_open, build::BuildStatus status,
                    std::uint64_t generation, const std::vector<build::Diagnostic>& diagnostics,
                    const std::vector<build::Artifact>& artifacts, RunActivity activity);

// The Source Control or Search tab's status: the service's summary line, in the danger colour while it holds
// an error.
Status service_status(std::string summary, bool failed);

// "main.asm:12:1 error: …", or "[acme] error: …" for a diagnostic without a place in a file.
std::string diagnostic_text(const build::Diagnostic& diagnostic);

// A runaway tool can print megabytes; the Build tab draws only the end of it.
inline constexpr std::size_t shown_output_lines = 2000;
inline constexpr std::size_t shown_output_bytes = 64 * 1024;

struct OutputTail {
    std::string_view text;          // trailing white space removed
    std::optional<std::string> cut; // the line that says what was left out
};

OutputTail output_tail(std::string_view output, std::size_t max_lines = shown_output_lines,
                       std::size_t max_bytes = shown_output_bytes);

} // namespace studio::view::dock

#pragma once

// The one executable's modes, chosen from the command line before anything else happens.

#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <QSize>

namespace studio::app::startup {

enum class Mode { Helper, Discover, EmbeddedManifest, Studio };

// `arguments` includes the program path. The helper flag counts only right after it; the print flags count
// anywhere, "--discover" winning.
Mode choose_mode(std::span<const std::string_view> arguments);

// The window's size from saved values: both or neither, each finite, above 0 and at most 32767; else
// 1024 × 768.
QSize window_size(std::optional<double> width, std::optional<double> height);

// The print modes: what they write and their exit status.
int discover(std::ostream& out, std::ostream& errors);
int embedded_manifest(std::ostream& out);

// The studio window; returns the exit status.
int run_studio(std::optional<std::string> project_argument);

} // namespace studio::app::startup

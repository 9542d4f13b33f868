#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace studio::app {

// A help row's keys one chord at a time: "Ctrl+Shift+C / X / V" is Ctrl+Shift+C, Ctrl+Shift+X and Ctrl+Shift+V;
// a part without modifiers of its own takes those of the part before it. A run of digits ("Ctrl+1…9") is each of
// its chords.
std::vector<std::string> help_chords(std::string_view keys);

} // namespace studio::app

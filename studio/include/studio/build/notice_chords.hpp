#pragma once

#include <string>
#include <string_view>

namespace studio::build {

// The shown label of a studio chord written with the ⌘ ⇧ ⌃ symbols ("⌘B" → "Ctrl+Shift+B", "⌃⌘R" →
// "Ctrl+Alt+R"), for the notices of the build, run and machine commands.
std::string studio_chord(std::string_view symbols);

} // namespace studio::build

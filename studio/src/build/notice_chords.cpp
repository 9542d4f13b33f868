#include <studio/build/notice_chords.hpp>

#include <studio/menus/chord_labels.hpp>

namespace studio::build {

// The registry holds every chord the build, run and machine commands name, with the label kind that keeps
// ⌘B, ⇧⌘B and ⌃⌘B three different presses; the notices show what the menus show.
std::string studio_chord(std::string_view symbols) {
    return menus::studio_chord(symbols);
}

} // namespace studio::build

#pragma once

#include <span>
#include <string_view>

namespace gui {

// The three Hack faces travel inside the executable so every machine measures and draws the
// same glyphs, whatever fonts the system has installed.
enum class HackFace { Regular, Bold, Italic };

// The face's TrueType file, byte for byte. The bytes live for the whole program.
std::span<const unsigned char> hack_face(HackFace face);

// The family name the faces register under.
constexpr std::string_view hack_family = "Hack";

} // namespace gui

#pragma once

// One line of the file manager's notices dock.

#include <cstdint>
#include <string>

namespace file_manager {

enum class NoticeTone : std::uint8_t {
    Neutral = 0,   // outcomes
    Attention = 1, // refusals, missing input
    Failure = 2,   // every error
};

struct Notice {
    std::string text;
    NoticeTone tone = NoticeTone::Neutral;
    friend bool operator==(const Notice&, const Notice&) = default;
};

} // namespace file_manager

#pragma once

#include <core/theme/theme.hpp>

#include <cstdint>

// A colour written as 0xRRGGBB, the way the theme tables are read.
inline core::theme::Color rgb(std::uint32_t v) {
    return core::theme::Color{static_cast<float>(v >> 16) / 255.0f, static_cast<float>((v >> 8) & 0xFF) / 255.0f,
                              static_cast<float>(v & 0xFF) / 255.0f, 1.0f};
}

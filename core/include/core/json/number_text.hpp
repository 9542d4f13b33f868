#pragma once

#include <string>

namespace core::json {

// Shortest round-trip text of a finite double in the writer's layout: plain decimals with ".0" when
// whole while the number stays within 16 digits and at or above 1e-5, "1e16" / "1.5e-7" beyond.
std::string shortest_f64(double value);

// The same for a 32-bit float (plain decimals up to 13 digits, down to 1e-6).
std::string shortest_f32(float value);

// Every digit written out, never an exponent, ".0" when whole ("1e30" → "1000000000000000000000000000000.0").
// Used where a found number is quoted in an error text.
std::string plain_decimal(double value);

} // namespace core::json

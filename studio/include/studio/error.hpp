#pragma once

#include <fmt/core.h>

#include <string>
#include <string_view>

// A failure the user reads as one plain sentence, with a kind so that code tells failures apart without reading
// the sentence. Each part of the studio names its own kinds (project::Fault, settings::Fault, …) and so has its
// own error type; the sentence is composed where the failure is found, from what was known there.
namespace studio {

template <typename Kind> struct Error {
    Kind kind{};
    std::string sentence;

    const std::string& message() const { return sentence; }
    bool operator==(const Error&) const = default;

    // An error reads as its sentence: a log or a test compares and prints that, and a library whose errors are
    // still plain sentences takes it as one.
    operator std::string() const { return sentence; }
    friend bool operator==(const Error& error, std::string_view text) { return error.sentence == text; }
    template <typename Stream> friend Stream& operator<<(Stream& out, const Error& error) {
        out << error.sentence;
        return out;
    }
};

} // namespace studio

// Formatted, an error is its sentence.
template <typename Kind> struct fmt::formatter<studio::Error<Kind>> : fmt::formatter<std::string_view> {
    template <typename Context> auto format(const studio::Error<Kind>& error, Context& context) const {
        return fmt::formatter<std::string_view>::format(error.sentence, context);
    }
};

#pragma once

// Why a step of the Set Up Machine wizard could not go on, as the one sentence its notice shows, with a kind so
// that code tells failures apart without reading the sentence.

#include <run/setup/setup_error.hpp>

#include <fmt/core.h>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace studio::wizard {

struct WizardError {
    enum class Kind : std::uint8_t {
        Setup,           // the shared set-up could not be read or written
        UnknownHardware, // a connection value for a kind of machine the set-up has no place for
        NoFolder,        // no private folder to build the proof in
        Sample,          // a sample could not be copied, or made the project
    };
    Kind kind = Kind::Setup;
    std::string sentence; // "unknown hardware adapter: c64-ultimate"

    const std::string& message() const { return sentence; }
    bool operator==(const WizardError&) const = default;
    friend bool operator==(const WizardError& error, std::string_view text) { return error.sentence == text; }

    static WizardError setup(const ::run::setup::SetupError& error) { return {Kind::Setup, error.message()}; }
    // The studio's own read of the set-up keeps its failure as the sentence.
    static WizardError setup(std::string sentence) { return {Kind::Setup, std::move(sentence)}; }
};

template <class T> using WizardResult = std::expected<T, WizardError>;

} // namespace studio::wizard

// Formatted, an error is its sentence.
template <> struct fmt::formatter<studio::wizard::WizardError> : fmt::formatter<std::string_view> {
    template <typename Context> auto format(const studio::wizard::WizardError& error, Context& context) const {
        return fmt::formatter<std::string_view>::format(error.sentence, context);
    }
};

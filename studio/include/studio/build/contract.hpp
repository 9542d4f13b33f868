#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The records that cross the toolchain and run adapter interfaces.
namespace studio::build {

enum class Severity { Error, Warning };

// The tone of a notice: 0 good (neutral), 1 attention (amber), 2 failure.
enum class Tone : std::uint8_t { Good = 0, Attention = 1, Failure = 2 };

// A status notice for the studio: one sentence and its tone.
struct Notice {
    std::string text;
    Tone tone = Tone::Good;
    bool operator==(const Notice&) const = default;
};

// What the user can do about a refused build beyond reading why: set up the tool it needs.
enum class Remedy : std::uint8_t { None, SetUpTool };

// Why a build, a run or an image could not be planned or made: the sentence the user reads and what would mend
// it.
struct PlanError {
    std::string text;
    Remedy remedy = Remedy::None;

    PlanError(std::string sentence, Remedy mend = Remedy::None) : text(std::move(sentence)), remedy(mend) {}
    PlanError(const char* sentence) : text(sentence) {}
    bool operator==(const PlanError&) const = default;
    // It prints as its sentence, for a log or a test.
    template <typename Stream> friend Stream& operator<<(Stream& out, const PlanError& error) {
        out << error.text;
        return out;
    }
};

// A tool the build needs is not configured, or its setting names no file.
inline PlanError tool_not_set_up(std::string sentence) {
    return PlanError(std::move(sentence), Remedy::SetUpTool);
}

// One error or warning of a build, as the output pane shows it.
struct Diagnostic {
    std::optional<std::uint64_t> line;
    std::optional<std::uint64_t> column;
    std::string message;
    std::optional<std::filesystem::path> file; // as the tool printed it; the service makes it absolute
    std::string_view source;                   // the adapter id, or "studio"
    Severity severity = Severity::Error;
    Remedy remedy = Remedy::None;

    bool operator==(const Diagnostic&) const = default;
};

// A diagnostic the build service or an adapter's check makes itself: no place in a file.
inline Diagnostic plain_error(std::string message, std::string_view source = "studio") {
    return Diagnostic{std::nullopt, std::nullopt, std::move(message), std::nullopt, source, Severity::Error};
}

// The diagnostic of a build refused before it ran, keeping what would mend it.
inline Diagnostic plan_diagnostic(PlanError error, std::string_view source = "studio") {
    Diagnostic diagnostic = plain_error(std::move(error.text), source);
    diagnostic.remedy = error.remedy;
    return diagnostic;
}

// One file a successful build must have written; the kind chooses how it runs.
struct Artifact {
    std::filesystem::path path;
    std::string_view kind; // "c64-prg", "mega65-prg" or "amiga-exe"

    bool operator==(const Artifact&) const = default;
};

struct Placeholder {
    std::string_view name;
    std::string_view meaning;
};

enum class SettingKind { File, Folder, Text };

// One setting an adapter reads, for the Settings pages and the manual.
struct SettingField {
    std::string_view key;
    std::string_view label;
    SettingKind kind = SettingKind::Text;
    bool required = false;
    bool per_target = false; // the Target page and the project file; else the Machine page and the set-up
};

} // namespace studio::build

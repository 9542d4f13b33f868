#pragma once

#include "run/context/run_context.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>

namespace run {

// Why a run could not be planned: what went wrong, and message(), the one sentence the user reads. The
// sentence is composed where the failure is found, since it names the setting, file or page to fix.
struct PlanError {
    enum class Kind : std::uint8_t {
        Context,            // the caller could not answer for a setting or a password
        NotConfigured,      // a program, file, host or address the run needs is not set
        BadSetting,         // a setting names nothing usable: a missing file or folder, a drawer without a volume
        WrongArtifact,      // the destination does not take that kind of artifact or image
        BadArtifact,        // the artifact's name or path cannot be used there
        UnknownDestination, // no planner has that id, or it is no emulator
        Unreadable,         // a file the plan reads could not be read
        Malformed,          // a configuration file holds what the plan cannot change safely
        WriteFailed,        // a file the plan writes could not be written
    };
    Kind kind = Kind::Context;
    std::string sentence;

    const std::string& message() const { return sentence; }
    bool operator==(const PlanError&) const = default;
};

inline std::unexpected<PlanError> plan_failure(PlanError::Kind kind, std::string sentence) {
    return std::unexpected(PlanError{kind, std::move(sentence)});
}

// A context's answer, its error taken over as the plan's.
inline std::expected<std::optional<std::string>, PlanError> asked(context::Answer answer) {
    if (!answer)
        return plan_failure(PlanError::Kind::Context, std::move(answer).error());
    return std::move(*answer);
}

// The plan's result with its error as the sentence, for callers that carry texts.
template <typename T> std::expected<T, std::string> with_message(std::expected<T, PlanError> planned) {
    if (!planned)
        return std::unexpected(std::move(planned).error().sentence);
    return std::move(*planned);
}

} // namespace run

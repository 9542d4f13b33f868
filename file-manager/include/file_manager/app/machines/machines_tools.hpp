#pragma once

// Two set-up values the connections card edits because runs on machines need them: where the MEGA65's
// etherload tool is, and the deploy drawer of the default Apollo. Saving waits for the set-up's lock, which
// another program may hold, so the write runs off the interface thread within the same limit as saving a
// machine, and its outcome is applied when it answers.

#include <file_manager/app/bounded_job.hpp>
#include <file_manager/app/machines/machines.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace file_manager::machines {

void etherload_input(MachinesState& state, std::string text);
void drawer_input(MachinesState& state, std::string text);

// One of the two values and the text to write, trimmed.
struct ToolToSave {
    enum class Field : std::uint8_t { Etherload, Drawer };
    Field field = Field::Etherload;
    std::string value;
    friend bool operator==(const ToolToSave&, const ToolToSave&) = default;
};

// The field's text when it differs from what the set-up held at the last refresh; none otherwise.
std::optional<ToolToSave> tool_to_save(const MachinesState& state, ToolToSave::Field field);

struct ToolSaveOutcome {
    // The set-up cannot be read, so it must not be written: nothing was tried.
    struct Refused {
        std::string text;
    };
    // The locked write ended; for the drawer, `machine` names the default Apollo it was set on.
    struct Attempted {
        std::expected<void, run::setup::SetupError> result;
        std::string machine;
    };
    // There is no default Apollo to set the drawer on: nothing was written.
    struct NoApollo {};
    // The set-up's lock or the set-up did not answer within the limit. Uncommitted, nothing was written;
    // committed, the write had begun and may still end.
    struct TimedOut {
        bool committed = false;
    };
    std::variant<Refused, Attempted, NoApollo, TimedOut> value;
};

// Writes the value under the set-up's lock, after reading the set-up again there so that what other programs
// wrote meanwhile stays; writes only when something changed, and only while `gate` still wants it.
ToolSaveOutcome save_tool_job(const run::setup::SetupFile& file, const ToolToSave& tool, background::Gate& gate);

// The set-up's own check, then the write, giving up after `limit` unless the write has begun; a lock freed
// after that writes nothing. Meant for a blocking job.
ToolSaveOutcome bounded_tool_save(run::setup::SetupFile file, ToolToSave tool, std::chrono::milliseconds limit,
                                  std::shared_ptr<background::Gate> gate = std::make_shared<background::Gate>());

// What the card and the notices show after the save job; true when the set-up is to be read again.
bool apply_tool_save(MachinesState& state, const ToolToSave& tool, const ToolSaveOutcome& outcome,
                     const Notify& notify);

} // namespace file_manager::machines

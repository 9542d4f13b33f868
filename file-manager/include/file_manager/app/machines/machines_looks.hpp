#pragma once

// What the connections card asks of the shared set-up before it goes on: whether the set-up may be written
// before a connection that saves its machine, a saved machine to open, a machine whose removal to ask. The
// set-up may sit on a slow mount, so each is answered by a blocking job within a time limit.

#include <file_manager/app/machines/machines.hpp>
#include <file_manager/app/machines/machines_removal.hpp>

#include <run/setup/setup_file.hpp>

#include <optional>
#include <string>
#include <variant>

namespace file_manager::machines {

// The set-up's own check before a connection that saves its machine: none, or why it must not be written.
struct SaveCheck {
    std::optional<std::string> refusal;
};

using CardAnswer = std::variant<SaveCheck, MachineLookup, RemovalAsk>;

// Reads the set-up for the look.
CardAnswer answer_card_look(const run::setup::SetupFile& file, const CardLook& look);

// The notice when the set-up did not answer the look within its time limit.
std::string late_look_text(const MachinesState& state, const CardLook& look);

} // namespace file_manager::machines

/*
 * Answers the question a click on a machine card puts to the shared set-up, and words the notice
 * for an answer that comes too late.
 */
#include <file_manager/app/machines/machines_looks.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace file_manager::machines {

namespace {

// The machine's name as the card lists it, else its id.
std::string shown_name(const MachinesState& state, const std::string& id) {
    // The list may have been emptied by a failed refresh, so an id that is not found is normal
    // here.
    const auto listed = std::ranges::find(state.machines, id, &run::setup::Machine::id);
    return listed == state.machines.end() ? id : listed->name;
}

} // namespace

CardAnswer answer_card_look(const run::setup::SetupFile& file, const CardLook& look) {
    switch (look.what) {
    case CardLook::For::OpenMachine:
        return lookup_machine(file, look.id);
    case CardLook::For::AskRemoval:
        return ask_removal(file, look.id);
    case CardLook::For::ConnectUltimate:
    case CardLook::For::ConnectApollo:
    case CardLook::For::ConnectMega65:
        break;
    }
    // The connect looks only ask whether the set-up can be read; an empty refusal lets the
    // connection go on.
    return SaveCheck{setup_refusal(file)};
}

std::string late_look_text(const MachinesState& state, const CardLook& look) {
    switch (look.what) {
    case CardLook::For::OpenMachine:
        return fmt::format("The shared set-up did not answer in time, so '{}' was not opened.",
                           shown_name(state, look.id));
    case CardLook::For::AskRemoval:
        return fmt::format("The shared set-up did not answer in time, so '{}' was not removed.",
                           shown_name(state, look.id));
    case CardLook::For::ConnectUltimate:
    case CardLook::For::ConnectApollo:
    case CardLook::For::ConnectMega65:
        break;
    }
    // Reached by the connect looks, which share one text because it names no machine.
    return "The shared set-up did not answer in time, so nothing was connected.";
}

} // namespace file_manager::machines

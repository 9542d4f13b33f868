/*
 * Keeps the editable texts of the machine settings page in step with the shared setup. Each draft
 * holds the machine it was made from beside the user's texts, so an edit is simply a difference
 * between the two. from() fills the page once; refresh() later merges a newly read setup into it
 * without losing unsaved edits.
 */
#include <studio/app/settings/machine/state.hpp>

#include <core/utf8.hpp>

#include <algorithm>

namespace studio::app::machine_settings {

namespace {

std::string trimmed_text(std::string_view text) {
    return std::string(core::utf8::trim(text));
}

// A missing stored value equals an empty text, and outer spaces do not count, so a field holding
// only blanks is unedited when nothing is stored.
bool differs(std::string_view text, const std::optional<std::string>& stored) {
    return trimmed_text(text) != stored.value_or("");
}

} // namespace

Draft Draft::of(const ::run::setup::Machine& machine) {
    return Draft{machine, machine.name, machine.address.value_or(""), machine.drawer.value_or(""), {}};
}

// A typed new password does not count as an edit; it has its own action.
bool Draft::edited() const {
    return trimmed_text(name) != machine.name || differs(address, machine.address) || differs(drawer, machine.drawer);
}

MachineSettings MachineSettings::from(const ::run::setup::Setup& setup) {
    MachineSettings page;
    for (const auto& machine : setup.machines())
        page.drafts.push_back(Draft::of(machine));
    return page;
}

// The pointer points into the `drafts` vector, so it must not be kept across anything that adds or
// removes drafts. Null means that no draft has the id.
Draft* MachineSettings::draft(std::string_view id) {
    auto found = std::ranges::find(drafts, id, [](const Draft& d) -> const std::string& { return d.machine.id; });
    return found == drafts.end() ? nullptr : &*found;
}

void MachineSettings::refresh(const ::run::setup::Setup& setup, const std::optional<std::string>& reset_id) {
    const auto machines = setup.machines();
    // A machine that has left the setup takes its draft with it, unsaved texts included.
    std::erase_if(drafts, [&](const Draft& d) {
        return std::ranges::none_of(machines, [&](const auto& m) { return m.id == d.machine.id; });
    });
    for (const auto& machine : machines) {
        Draft* existing = draft(machine.id);
        if (existing == nullptr) {
            drafts.push_back(Draft::of(machine));
            continue;
        }
        // The row named by reset_id is replaced whole, even where its texts were edited.
        if (reset_id && *reset_id == machine.id) {
            *existing = Draft::of(machine);
            continue;
        }
        // A text the user left alone follows the file; an edited one stays the user's.
        const auto& old = existing->machine;
        if (trimmed_text(existing->name) == old.name)
            existing->name = machine.name;
        if (!differs(existing->address, old.address))
            existing->address = machine.address.value_or("");
        if (!differs(existing->drawer, old.drawer))
            existing->drawer = machine.drawer.value_or("");
        // Must come last: `old` refers to this very object, and the comparisons above need its
        // previous values. With "A" stored before and "B" now, a draft reading "A" becomes "B",
        // while one reading "C" stays "C" and still counts as edited.
        existing->machine = machine;
    }
}

} // namespace studio::app::machine_settings

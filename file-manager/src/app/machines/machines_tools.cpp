/*
 * Saves the two settings that are edited as free text, the etherload location and the Apollo
 * deploy drawer. tool_to_save picks up a changed field from the state, bounded_tool_save writes it
 * under a time limit, and apply_tool_save reports the result. The job works on its own copy of the
 * value and does not touch the state, so the user can go on typing while it runs.
 */
#include <file_manager/app/machines/machines_tools.hpp>

#include <run/text.hpp>

#include <fmt/format.h>

namespace file_manager::machines {

namespace {

using Field = ToolToSave::Field;

// The drawer deploys use when none is set.
constexpr std::string_view default_drawer = "Personal:Sources";

std::string_view what(Field field) {
    return field == Field::Etherload ? "the etherload location" : "the deploy drawer";
}

std::string late_text(Field field, const ToolSaveOutcome::TimedOut& late) {
    if (late.committed)
        return fmt::format("Saving {} did not finish in time; check it again.", what(field));
    return fmt::format("The shared set-up did not answer in time, so {} was not saved.", what(field));
}

std::string saved_text(const ToolToSave& tool, const std::string& machine) {
    if (tool.field == Field::Etherload)
        return "etherload location saved.";
    // An empty value is shown as the drawer that will be used, so clearing the field for a machine
    // named "Apollo" reads "Apollo: deploy drawer saved (Personal:Sources)."
    return fmt::format("{}: deploy drawer saved ({}).", machine,
                       tool.value.empty() ? default_drawer : std::string_view(tool.value));
}

} // namespace

void etherload_input(MachinesState& state, std::string text) {
    state.etherload_input = std::move(text);
}
void drawer_input(MachinesState& state, std::string text) {
    state.drawer_input = std::move(text);
}

// No value means there is nothing to save. A field that was cleared is still a change: with
// "Work:" saved and an empty input, the result carries an empty value. The comparison uses the raw
// input, and only the value to store is trimmed.
std::optional<ToolToSave> tool_to_save(const MachinesState& state, Field field) {
    const bool etherload = field == Field::Etherload;
    const std::string& input = etherload ? state.etherload_input : state.drawer_input;
    const std::string& saved = etherload ? state.etherload_saved : state.drawer_saved;
    if (input == saved)
        return std::nullopt;
    return ToolToSave{field, std::string(run::text::trim(input))};
}

ToolSaveOutcome save_tool_job(const run::setup::SetupFile& file, const ToolToSave& tool, background::Gate& gate) {
    // Both variables are filled in by the update's callback and read once update has returned.
    bool no_apollo = false;
    std::string machine;
    auto written = file.update([&](run::setup::Setup& setup) -> std::expected<void, run::setup::SetupError> {
        // Only now, holding the lock, is it known whether the save is still wanted.
        if (!gate.commit())
            return std::unexpected(no_longer_wanted(file));
        if (tool.field == Field::Etherload) {
            // The key has to be the one snapshot_of reads back into etherload_saved.
            setup.set_tool(mega65_tools_id, "program", tool.value);
            return {};
        }
        // Looked up under the lock, so the drawer goes to the machine that is the default at the
        // time of writing.
        auto apollo = setup.default_machine(run::setup::Kind::Apollo);
        if (!apollo) {
            no_apollo = true; // nothing changed, so nothing is written
            return {};
        }
        machine = apollo->name;
        return setup.set_drawer(apollo->id, tool.value);
    });
    // A failed update is reported as a failure even if the flag was set, so the missing Apollo is
    // only named when the update itself went well.
    if (written && no_apollo)
        return {ToolSaveOutcome::NoApollo{}};
    return {ToolSaveOutcome::Attempted{std::move(written), std::move(machine)}};
}

ToolSaveOutcome bounded_tool_save(run::setup::SetupFile file, ToolToSave tool, std::chrono::milliseconds limit,
                                  std::shared_ptr<background::Gate> gate) {
    return background::answer_within<ToolSaveOutcome>(
        std::move(gate), limit,
        [file = std::move(file), tool = std::move(tool)](background::Gate& g) -> ToolSaveOutcome {
            // Stops an unreadable set-up before the update; apply_tool_save then shows it as a
            // set-up problem, not as a failed save.
            if (auto refusal = setup_refusal(file))
                return {ToolSaveOutcome::Refused{std::move(*refusal)}};
            return save_tool_job(file, tool, g);
        },
        [](bool committed) { return ToolSaveOutcome{ToolSaveOutcome::TimedOut{committed}}; });
}

// Returns true only when the set-up was or may have been written. Unlike apply_save, a failed
// attempt asks for no refresh.
bool apply_tool_save(MachinesState& state, const ToolToSave& tool, const ToolSaveOutcome& outcome,
                     const Notify& notify) {
    if (const auto* refused = std::get_if<ToolSaveOutcome::Refused>(&outcome.value)) {
        refuse_saving(state, refused->text);
        return false;
    }
    if (const auto* late = std::get_if<ToolSaveOutcome::TimedOut>(&outcome.value)) {
        notify(Notice{late_text(tool.field, *late), NoticeTone::Failure});
        return late->committed; // a write that had begun may have ended since
    }
    if (std::holds_alternative<ToolSaveOutcome::NoApollo>(outcome.value)) {
        const Notice attention{"No Apollo is saved, so there is no deploy drawer to set. Connect one first.",
                               NoticeTone::Attention};
        // Set in the status as well as notified, so the hint to connect an Apollo remains on the
        // card.
        state.retro_status = attention;
        notify(attention);
        return false;
    }
    const auto& attempted = std::get<ToolSaveOutcome::Attempted>(outcome.value);
    if (!attempted.result) {
        const Notice failure{attempted.result.error().message(), NoticeTone::Failure};
        state.retro_status = failure;
        notify(failure);
        return false;
    }
    // Clears what an earlier failed attempt left behind.
    state.retro_status.reset();
    notify(Notice{saved_text(tool, attempted.machine), NoticeTone::Neutral});
    return true;
}

} // namespace file_manager::machines

/*
 * Keeps the state behind the emulator settings: edited values, the values last read from the
 * setup, and the readiness of each emulator. Input changes only the edited values, and
 * changed_fields compares them with the saved ones to find what needs writing. save_emulators_job
 * takes those changes and the setup file rather than the page, so page state is untouched until
 * apply_saved_emulators handles the outcome. A successful save leads back to refresh_emulators,
 * which rebuilds everything from the file.
 */
#include <file_manager/emulators/emulator_page.hpp>

#include <run/context/setup_context.hpp>

#include <sys/stat.h>

namespace file_manager::emulators {

// If the setup can't be read, only the error is set and the user's edits survive. Otherwise the
// whole page is replaced, which discards unsaved edits along with an earlier error.
void refresh_emulators(EmulatorPage& page, const run::setup::SetupFile& file,
                       std::shared_ptr<const run::credentials::Keychain> keychain,
                       const std::optional<std::string>& search_path) {
    auto setup = file.read();
    if (!setup) {
        page.error = setup.error().message();
        return;
    }
    EmulatorPage fresh;
    for (const Emulator emulator : all_emulators) {
        for (const Field& field : fields(emulator)) {
            FieldKey at{std::string(id(emulator)), std::string(field.key)};
            // An unset value becomes an empty string, so each field has an entry in both edited
            // and saved.
            fresh.edited[at] = setup->tool(at.tool, at.key).value_or(std::string());
            if (auto installed = setup->managed(at.tool, at.key)) {
                struct stat metadata {};
                // The flag tells whether the managed path can be reached right now; stat follows
                // links, so a dangling symlink gives false.
                fresh.managed[at] = ManagedPath{*installed, ::stat(installed->c_str(), &metadata) == 0};
            }
        }
    }
    // Must come before the setup is moved into the page below, or the context would be built from
    // a moved-from value.
    const run::context::SetupContext context(std::nullopt, std::move(keychain), "Machine", *setup);
    for (const Emulator emulator : all_emulators)
        fresh.readiness.emplace_back(emulator, readiness(context, emulator, search_path));
    for (const Emulator emulator : amiga_emulators)
        fresh.floppy_readiness.emplace_back(emulator, floppy_readiness(context, emulator, search_path));
    // With both maps equal, changed_fields returns nothing right after a refresh.
    fresh.saved = fresh.edited;
    fresh.setup = std::move(*setup);
    page = std::move(fresh);
}

void emulator_field_input(EmulatorPage& page, std::string tool, std::string key, std::string text) {
    page.edited[FieldKey{std::move(tool), std::move(key)}] = std::move(text);
}

// Without a path the field keeps its text.
void emulator_field_picked(EmulatorPage& page, const std::optional<std::string>& path, std::string tool,
                           std::string key) {
    if (path)
        emulator_field_input(page, std::move(tool), std::move(key), *path);
}

// Typing a value and then restoring the old one leaves no change. Clearing a saved field does
// count, as a change to an empty string.
std::vector<std::pair<FieldKey, std::string>> changed_fields(const EmulatorPage& page) {
    std::vector<std::pair<FieldKey, std::string>> changes;
    for (const auto& [at, value] : page.edited) {
        const auto known = page.saved.find(at);
        if (known == page.saved.end() || known->second != value)
            changes.emplace_back(at, value);
    }
    return changes;
}

std::expected<void, run::setup::SetupError>
save_emulators_job(const run::setup::SetupFile& file, const std::vector<std::pair<FieldKey, std::string>>& changes) {
    // All changes go into one update, not one update per field.
    return file.update([&](run::setup::Setup& setup) -> std::expected<void, run::setup::SetupError> {
        for (const auto& [at, value] : changes)
            setup.set_tool(at.tool, at.key, value);
        return {};
    });
}

void apply_saved_emulators(EmulatorPage& page, const run::setup::SetupFile& file,
                           std::shared_ptr<const run::credentials::Keychain> keychain,
                           const std::optional<std::string>& search_path,
                           const std::expected<void, run::setup::SetupError>& saved,
                           const std::function<void(Notice)>& notify) {
    // A failed save keeps the edits, so changed_fields still returns them for another attempt.
    if (!saved) {
        page.error = saved.error().message();
        return;
    }
    refresh_emulators(page, file, std::move(keychain), search_path);
    notify(Notice{"Emulator locations saved.", NoticeTone::Neutral});
}

} // namespace file_manager::emulators

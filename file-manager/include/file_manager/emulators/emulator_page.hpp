#pragma once

// The emulator page of the settings card: each emulator's program, configuration file and deploy folder as
// the shared set-up holds them, edited here and saved together under the set-up's lock.

#include <file_manager/config/notice.hpp>
#include <file_manager/emulators/configs.hpp>
#include <file_manager/emulators/emulator.hpp>
#include <file_manager/emulators/readiness.hpp>

#include <run/credentials/keychain.hpp>
#include <run/setup/setup.hpp>
#include <run/setup/setup_file.hpp>

#include <gui/task.hpp>

#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace file_manager::emulators {

// A field of the page: the tool id and the setting key.
struct FieldKey {
    std::string tool;
    std::string key;
    friend auto operator<=>(const FieldKey&, const FieldKey&) = default;
    friend bool operator==(const FieldKey&, const FieldKey&) = default;
};

struct ManagedPath {
    std::string path;
    bool exists = false;
    friend bool operator==(const ManagedPath&, const ManagedPath&) = default;
};

struct EmulatorPage {
    std::vector<std::pair<Emulator, Readiness>> readiness;                         // VICE, Xemu, Amiberry, FS-UAE
    std::vector<std::pair<Emulator, std::optional<std::string>>> floppy_readiness; // Amiberry, FS-UAE
    std::optional<std::string> error;
    std::map<FieldKey, std::string> edited;
    std::map<FieldKey, std::string> saved;
    run::setup::Setup setup;
    std::map<FieldKey, ManagedPath> managed;
};

// Rebuilds the page from the set-up file; an unreadable file only sets `error`.
void refresh_emulators(EmulatorPage& page, const run::setup::SetupFile& file,
                       std::shared_ptr<const run::credentials::Keychain> keychain,
                       const std::optional<std::string>& search_path);

void emulator_field_input(EmulatorPage& page, std::string tool, std::string key, std::string text);
// A picked path replaces the field; a cancelled dialog changes nothing.
void emulator_field_picked(EmulatorPage& page, const std::optional<std::string>& path, std::string tool,
                           std::string key);

// The native file dialog for a field (a folder for the deploy folder); the answer, through `picked_path`,
// as (path or none).
template <class ToMessage> auto browse_emulator_field(std::string key, bool folder, ToMessage to_message) {
    gui::FileDialog dialog;
    dialog.kind = folder ? gui::FileDialog::Kind::PickFolder : gui::FileDialog::Kind::OpenFile;
    return gui::file_dialog(std::move(dialog),
                            [key = std::move(key), to_message = std::move(to_message)](std::vector<std::string> paths) {
                                std::optional<std::string> picked;
                                if (!paths.empty())
                                    picked = picked_path(key, paths.front()).string();
                                return to_message(std::move(picked));
                            });
}

// The fields whose text differs from what was read, in field order.
std::vector<std::pair<FieldKey, std::string>> changed_fields(const EmulatorPage& page);

// Writes the changes under the set-up's lock, only when the set-up changes. For a blocking job.
std::expected<void, run::setup::SetupError>
save_emulators_job(const run::setup::SetupFile& file, const std::vector<std::pair<FieldKey, std::string>>& changes);
// After the job: a refreshed page and "Emulator locations saved.", or the error on the page.
void apply_saved_emulators(EmulatorPage& page, const run::setup::SetupFile& file,
                           std::shared_ptr<const run::credentials::Keychain> keychain,
                           const std::optional<std::string>& search_path,
                           const std::expected<void, run::setup::SetupError>& saved,
                           const std::function<void(Notice)>& notify);

} // namespace file_manager::emulators

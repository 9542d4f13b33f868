#pragma once

// What the dialog handlers and views share among themselves.

#include <studio/app/dialogs/dialogs.hpp>
#include <studio/build/contract.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace studio::app::dialogs {

// The folder new projects go to: the trimmed setting when not blank, else "Tamlore Corvana" in Documents.
std::filesystem::path projects_folder(const std::optional<std::string>& setting);

// Whether the shared set-up names a real machine for a template's machine ("c64", "mega65", "amiga").
std::expected<bool, std::string> hardware_configured(const std::expected<::run::setup::Setup, std::string>& setup,
                                                     std::string_view machine);

// The Editor page's rows: font size, keymap, indentation, soft wrap, menu bar, BASIC line numbers.
enum class EditorRowKind : std::uint8_t { FontSize, Keymap, Indent, Wrap, MenuBar, BasicLineNumbers };
Task editor_row(StudioApp& app, std::uint8_t row, std::int8_t value);

// About, Keyboard Shortcuts, Open Recent, New Project and confirmations.
Task small_dialogs_update(StudioApp& app, Message message);

// The recent project folders that can still be opened, other than the open one.
std::vector<std::filesystem::path> openable_recent_projects(const StudioApp& app);

// The Target page's two preview lines for the current form: the build command and the Amiga deploy line.
struct Previews {
    std::expected<std::string, build::PlanError> command;
    std::expected<std::string, build::PlanError> deploy;
};
Previews target_previews(const StudioApp& app);

// The dialog scale for the studio's text size.
float dialog_scale(float text_size);

} // namespace studio::app::dialogs

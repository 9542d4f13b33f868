/*
 * Creates the themes or projects folder when needed, shows it in the system's file manager and
 * tells the user how that went. Both show functions hand a job to answer, which runs it through
 * gui::blocking and wraps its FolderShown as a dialog message. The jobs work on captured copies
 * and never touch StudioApp; folder_shown is the step that writes a result into the app.
 */
#include <studio/app/dialogs/dialogs.hpp>
#include <studio/app/dialogs/folder_reveals.hpp>
#include <studio/app/studio_app.hpp>
#include <studio/app/settings/file/settings_file.hpp>

#include <core/debug_text.hpp>
#include <core/platform/services.hpp>
#include <core/theme/themes.hpp>

#include <fmt/format.h>

namespace studio::app::dialogs {

namespace {

Task answer(std::function<FolderShown()> job) {
    return gui::blocking(std::move(job), [](FolderShown shown) { return wrap(std::move(shown)); });
}

} // namespace

Task show_themes_folder(FolderShown::Asked asked) {
    return answer([asked] {
        // Starts as an error, so a folder counts as found once the last step has stored it.
        FolderShown shown{asked, std::unexpected(FolderError{}), false, std::nullopt};
        auto folder = core::theme::prepare_themes_dir(settings::settings_folder_name);
        if (!folder) {
            shown.folder = std::unexpected(FolderError{
                FolderFault::ThemesUnavailable, asked == FolderShown::Asked::ThemesFromMenu
                                                    ? std::move(folder.error())
                                                    : fmt::format("themes folder unavailable: {}", folder.error())});
            return shown;
        }
        // From the menu the names stay empty, and folder_shown then keeps the list the app already
        // has.
        if (asked == FolderShown::Asked::ThemesFolder)
            shown.theme_names = core::theme::available(settings::settings_folder_name);
        // The reveal comes first because the next statement moves the path out of folder.
        shown.revealed = core::platform::reveal_in_file_manager(*folder);
        shown.folder = std::move(*folder);
        return shown;
    });
}

Task show_projects_folder(const std::filesystem::path& folder) {
    return answer([folder] {
        FolderShown shown{FolderShown::Asked::ProjectsFolder, folder, false, std::nullopt};
        // With an error_code a failure is returned, not thrown, and a folder that already exists
        // is no error.
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            shown.folder = std::unexpected(
                FolderError{FolderFault::CannotCreate,
                            fmt::format("cannot create {}: {}", core::path_text(folder), error.message())});
            return shown;
        }
        shown.revealed = core::platform::reveal_in_file_manager(folder);
        return shown;
    });
}

void folder_shown(StudioApp& app, FolderShown shown) {
    if (!shown.folder) {
        app.set_notice(notice_failure(std::move(shown.folder.error().sentence)));
        return;
    }
    if (shown.theme_names)
        app.theme_names = std::move(*shown.theme_names);
    const std::string where = core::path_text(*shown.folder);
    switch (shown.asked) {
    case FolderShown::Asked::ThemesFromMenu:
        // Success from the menu is silent: the file manager window is answer enough.
        if (!shown.revealed)
            app.set_notice(notice_failure("Could not show the themes folder"));
        return;
    case FolderShown::Asked::ThemesFolder:
        // A file manager that did not open still gives a good notice, since the folder exists and
        // the text says where.
        app.set_notice(notice_good(shown.revealed
                                       ? fmt::format("themes folder: {}", where)
                                       : fmt::format("could not open a file manager — themes live in {}", where)));
        return;
    case FolderShown::Asked::ProjectsFolder:
        app.set_notice(notice_good(shown.revealed
                                       ? fmt::format("projects folder: {}", where)
                                       : fmt::format("could not open a file manager — projects live in {}", where)));
        return;
    }
}

} // namespace studio::app::dialogs

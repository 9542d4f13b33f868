/*
 * Brings the shared setup up to date when Studio starts: migration runs first, then the paths of
 * the installed tools are recorded, then share_all runs on the same file and keychain. Paths are
 * compared as lossy text with what the setup already holds, so a start with nothing new writes no
 * pins. The caller gets at most one notice, and one from the migration takes precedence over a
 * failure to record.
 */
#include <studio/app/settings/shared_setup/shared_setup.hpp>

#include <run/credentials/credentials.hpp>
#include <run/text.hpp>

#include <algorithm>

namespace studio::shared_setup {

namespace {

RecordError unrecorded(const std::string& error) {
    return {Fault::Unrecorded, "the shared setup did not record Studio's installed tools: " + error};
}

bool current(const run::setup::Setup& setup, const InstalledPin& pin) {
    return setup.managed(pin.tool, pin.key) == run::text::lossy_path(pin.path);
}

} // namespace

std::expected<std::size_t, RecordError> record_managed(const run::setup::SetupFile& file,
                                                       const std::vector<InstalledPin>& pins) {
    auto setup = file.read();
    if (!setup) {
        return std::unexpected(unrecorded(setup.error().message()));
    }
    if (std::all_of(pins.begin(), pins.end(), [&](const InstalledPin& pin) { return current(*setup, pin); })) {
        return 0;
    }
    // The pins are compared again with the setup that update passes in, not with the copy read
    // above, so the count covers what really differed at that point. With three pins of which one
    // already matches, the result is 2.
    auto written = file.update([&](run::setup::Setup& fresh) -> std::expected<std::size_t, run::setup::SetupError> {
        std::size_t count = 0;
        for (const InstalledPin& pin : pins) {
            if (!current(fresh, pin)) {
                fresh.set_managed(pin.tool, pin.key, run::text::lossy_path(pin.path));
                ++count;
            }
        }
        return count;
    });
    if (!written) {
        return std::unexpected(unrecorded(written.error().message()));
    }
    return *written;
}

std::optional<Notice> startup(const std::filesystem::path& settings_path, const run::setup::SetupFile& file,
                              run::credentials::Keychain& keychain, const std::vector<InstalledPin>& installed) {
    auto notice = migrate(settings_path, file, keychain);
    auto recorded = record_managed(file, installed);
    (void)run::credentials::share_all(file, keychain);
    if (notice) {
        return notice;
    }
    if (!recorded) {
        return Notice{std::move(recorded.error().sentence), Tone::Failure};
    }
    return std::nullopt;
}

} // namespace studio::shared_setup

/*
 * Moves machine connections and a tool setting out of the old settings keys into the shared
 * set-up. migrate parses the same text three ways: as Config to validate it, as Legacy to get the
 * old values, and as a plain JSON tree to edit. The set-up is updated first and the old keys are
 * removed afterwards, so a failure in between leaves the connections in at least one place. The
 * result is a list of notices for the user, empty when there was nothing to do.
 */
#include <file_manager/config/config.hpp>
#include <core/try.hpp>
#include <file_manager/config/legacy_migration.hpp>

#include <core/config/settings_file.hpp>
#include <run/text.hpp>

#include <fmt/format.h>

namespace file_manager {

namespace {

std::string shown(const std::filesystem::path& path) {
    return run::text::lossy_path(path);
}

std::string could_not(const std::filesystem::path& settings, std::string_view why) {
    return fmt::format("Could not migrate '{}': {}", shown(settings), why);
}

// Looks for the keys themselves, whatever they hold, so an empty "apollo_hosts" list still counts
// and gets removed.
bool has_old_keys(const core::json::Value::Object& object) {
    if (object.contains("ultimate_hosts") || object.contains("apollo_hosts")) {
        return true;
    }
    auto mega65 = object.find("mega65");
    if (mega65 == object.end()) {
        return false;
    }
    const auto* inner = mega65->second.as_object();
    // as_object gives null when "mega65" is not an object, and such a value has no old keys.
    return inner != nullptr && (inner->contains("tool") || inner->contains("address"));
}

// Must cover the same keys as has_old_keys; one missed here would start the migration again on
// every run. Other members of "mega65", such as connect_warning_seen, stay.
void retire_old_keys(core::json::Value::Object& object) {
    object.erase("ultimate_hosts");
    object.erase("apollo_hosts");
    if (auto mega65 = object.find("mega65"); mega65 != object.end()) {
        if (auto* inner = mega65->second.as_object()) {
            inner->erase("tool");
            inner->erase("address");
        }
    }
}

// Runs inside SetupFile::update. The first machine that cannot be adopted ends it with that error,
// while a differing tool only adds a notice and the set-up's current value stays.
std::expected<std::vector<Notice>, run::setup::SetupError> adopt(run::setup::Setup& setup, const Legacy& legacy,
                                                                 const std::filesystem::path& setup_path) {
    using run::setup::Kind;
    std::vector<Notice> notices;
    for (const auto& [hosts, kind] :
         {std::pair{&legacy.ultimate_hosts, Kind::C64u}, std::pair{&legacy.apollo_hosts, Kind::Apollo}}) {
        for (const LegacyHost& old : *hosts) {
            // Old entries carry nothing but a host, so it is passed for both arguments.
            TAMLORE_TRY_VOID(setup.adopt_machine(kind, old.host, old.host));
        }
    }
    if (legacy.mega65) {
        const auto tool = setup.adopt_tool("mega65-etherload", "ftp", legacy.mega65->tool);
        if (tool.outcome == run::setup::ToolAdoption::Outcome::Differs) {
            notices.push_back(Notice{fmt::format("MEGA65 mega65_ftp conflict: kept '{}' in '{}'; did not adopt '{}'.",
                                                 tool.current, shown(setup_path), legacy.mega65->tool),
                                     NoticeTone::Attention});
        }
        // A blank address is skipped rather than adopted as a machine.
        if (legacy.mega65->address && !run::text::is_blank(*legacy.mega65->address)) {
            TAMLORE_TRY_VOID(setup.adopt_machine(Kind::Mega65, legacy.mega65->address, "MEGA65"));
        }
    }
    return notices;
}

} // namespace

std::expected<std::vector<Notice>, std::string> migrate(const std::filesystem::path& settings,
                                                        const run::setup::SetupFile& setup,
                                                        std::chrono::milliseconds lock_wait) {
    auto text = core::config::read_settings_text(settings);
    if (!text) {
        return std::unexpected(could_not(settings, text.error()));
    }
    // There is no settings text, so there is nothing to migrate; this is not an error.
    if (!*text) {
        return std::vector<Notice>{};
    }
    // The file must be a valid settings file first: a broken one is left for the user to mend.
    if (auto record = core::json::from_text<Config>(**text); !record) {
        return std::unexpected(could_not(settings, record.error().text()));
    }
    auto legacy = core::json::from_text<Legacy>(**text);
    if (!legacy) {
        return std::unexpected(could_not(settings, legacy.error().text()));
    }
    // Editing the raw tree keeps keys that Config does not know, which writing a Config back would
    // drop.
    auto tree = core::json::from_text<core::json::Value>(**text);
    if (!tree) {
        return std::unexpected(could_not(settings, tree.error().text()));
    }
    auto* object = tree->as_object();
    if (object == nullptr) {
        return std::unexpected(could_not(settings, "config is not an object"));
    }
    if (!has_old_keys(*object)) {
        return std::vector<Notice>{};
    }

    // The caller's SetupFile is const, so the lock wait is set on a copy.
    run::setup::SetupFile bounded = setup;
    bounded.set_lock_wait(lock_wait);
    auto notices = bounded.update([&](run::setup::Setup& shared) { return adopt(shared, *legacy, setup.path()); });
    if (!notices) {
        return std::unexpected(fmt::format("Could not migrate '{}': {}. Legacy connections were left in place.",
                                           shown(settings), notices.error().message()));
    }

    // Only after the set-up has been updated. If the save below fails, the old keys are still on
    // disk and the next run repeats the adoption.
    retire_old_keys(*object);
    if (auto written = core::config::save_to(settings, *tree); !written) {
        return std::unexpected(fmt::format("Connections reached '{}', but could not retire legacy fields in '{}': {}",
                                           shown(setup.path()), shown(settings), written.error().message));
    }
    notices->push_back(
        Notice{fmt::format("Migrated File Manager connections to '{}'.", shown(setup.path())), NoticeTone::Neutral});
    return std::move(*notices);
}

} // namespace file_manager

namespace core::json {

using file_manager::Legacy;
using file_manager::LegacyHost;
using file_manager::LegacyMega65;

const Record<LegacyHost>& Schema<LegacyHost>::record() {
    static const Record<LegacyHost> r{"LegacyHost", {required("host", &LegacyHost::host)}};
    return r;
}

const Record<LegacyMega65>& Schema<LegacyMega65>::record() {
    static const Record<LegacyMega65> r{
        "LegacyMega65", {optional("tool", &LegacyMega65::tool), optional("address", &LegacyMega65::address)}};
    return r;
}

// All three keys are optional, so a settings file without any of them still parses as Legacy.
const Record<Legacy>& Schema<Legacy>::record() {
    static const Record<Legacy> r{"Legacy",
                                  {
                                      optional("ultimate_hosts", &Legacy::ultimate_hosts),
                                      optional("apollo_hosts", &Legacy::apollo_hosts),
                                      optional("mega65", &Legacy::mega65),
                                  }};
    return r;
}

} // namespace core::json

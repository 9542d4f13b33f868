/*
 * Keeps the fixed table of run targets and plans how a built artifact is started on the one a
 * project names. plan_run takes the target's id, run_adapter looks it up, and the adapter found
 * passes the request on to the shared planner. The adapters differ only in data, so a new target
 * needs a settings table, an instance and an entry in the list.
 */
#include <studio/build/run_adapter.hpp>

#include <run/plan.hpp>

#include <array>
#include <fmt/format.h>

namespace studio::build {

namespace {

constexpr SettingField c64_ultimate_settings[] = {
    {"machine", "C64 Ultimate machine", SettingKind::Text, false, true},
};
constexpr SettingField vice_settings[] = {
    {"program", "VICE x64sc", SettingKind::File, false, false},
};
constexpr SettingField fs_uae_settings[] = {
    {"program", "FS-UAE", SettingKind::File, false, false},
    {"config", "FS-UAE config (.fs-uae)", SettingKind::File, true, false},
    {"deploy_dir", "Deploy directory (mounted volume)", SettingKind::Folder, true, false},
    {"launcher", "FS-UAE Launcher", SettingKind::File, false, false},
};
constexpr SettingField apollo_settings[] = {
    {"machine", "Apollo machine", SettingKind::Text, false, true},
    {"drawer", "Deploy drawer", SettingKind::Text, false, true},
};
constexpr SettingField winuae_settings[] = {
    {"program", "WinUAE", SettingKind::File, false, false},
    {"config", "WinUAE config (.uae)", SettingKind::File, true, false},
    {"deploy_dir", "Deploy directory (mounted volume)", SettingKind::Folder, true, false},
};
constexpr SettingField xmega65_settings[] = {
    {"program", "Xemu xmega65", SettingKind::File, false, false},
};
constexpr SettingField amiberry_settings[] = {
    {"program", "Amiberry", SettingKind::File, false, false},
    {"config", "Amiberry config (.uae)", SettingKind::File, true, false},
    {"deploy_dir", "Deploy directory (mounted volume)", SettingKind::Folder, true, false},
};
constexpr SettingField etherload_settings[] = {
    {"program", "MEGA65 etherload", SettingKind::File, true, false},
    {"machine", "MEGA65 machine", SettingKind::Text, false, true},
    {"ftp", "MEGA65 mega65_ftp (for Put Assets)", SettingKind::File, false, false},
};

// Every run target plans the same way; only its id and its settings differ.
class PlannedRunAdapter final : public RunAdapter {
  public:
    // The id and the settings are held as views and not copied, so both must outlive the adapter.
    // The string literals and constexpr tables used here last as long as the program.
    constexpr PlannedRunAdapter(std::string_view id, std::span<const SettingField> settings)
        : id_(id), settings_(settings) {}
    std::string_view id() const override { return id_; }
    std::expected<::run::RunPlan, std::string> plan(const BuildContext& context,
                                                    const Artifact& artifact) const override {
        // The planner tells targets apart by the id in the request. Its error is reduced to the
        // plain message text that this interface returns.
        return ::run::with_message(::run::plan(context, context.run_request(id_, artifact)));
    }
    std::span<const SettingField> settings_schema() const override { return settings_; }

  private:
    std::string_view id_;
    std::span<const SettingField> settings_;
};

// These ids are matched as exact text against a project's run target. The machine commands also
// compare with "c64-ultimate" and "mega65-etherload", so renaming one here means changing it there
// too.
const PlannedRunAdapter vice_x64sc{"vice-x64sc", vice_settings};
const PlannedRunAdapter xemu_xmega65{"xemu-xmega65", xmega65_settings};
const PlannedRunAdapter amiberry{"amiberry", amiberry_settings};
const PlannedRunAdapter fs_uae{"fs-uae", fs_uae_settings};
const PlannedRunAdapter winuae{"winuae", winuae_settings};
const PlannedRunAdapter apollo{"apollo", apollo_settings};
const PlannedRunAdapter c64_ultimate{"c64-ultimate", c64_ultimate_settings};
const PlannedRunAdapter mega65_etherload{"mega65-etherload", etherload_settings};

} // namespace

std::span<const RunAdapter* const> run_adapters() {
    // The array is static because the returned span only points into it. Its size must match the
    // list: an extra entry does not compile, but a missing one leaves a null pointer that the
    // lookup in run_adapter would follow.
    static const std::array<const RunAdapter*, 8> all = {&vice_x64sc, &xemu_xmega65, &amiberry,     &fs_uae,
                                                         &winuae,     &apollo,       &c64_ultimate, &mega65_etherload};
    return all;
}

// Matches the whole id, case included, and returns null for an unknown one, so callers must test
// the result. The adapter belongs to this table and must not be deleted.
const RunAdapter* run_adapter(std::string_view id) {
    for (const auto* adapter : run_adapters()) {
        if (adapter->id() == id)
            return adapter;
    }
    return nullptr;
}

std::expected<::run::RunPlan, std::string> plan_run(const BuildContext& context, const Artifact& artifact) {
    // An id without an adapter, such as a misspelt one, becomes an error that quotes it, and no
    // planning takes place.
    const auto& id = context.target().run_target;
    const auto* adapter = run_adapter(id);
    if (!adapter)
        return std::unexpected(fmt::format("no run adapter registered for \"{}\"", id));
    return adapter->plan(context, artifact);
}

} // namespace studio::build

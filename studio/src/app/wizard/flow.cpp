/*
 * Connects the wizard to the set-up file and to the outside work it depends on. Settings are read
 * from the file into maps of tool, key and text, first from the saved drafts and then, for
 * hardware, from the default machines; edits to hardware go back through the file's update. The
 * functions taking a SetupFile read it and pass the result to an overload for a Setup already in
 * hand, so a caller that has one avoids a second read. Wizard's own methods choose the emulator
 * and the proof candidate from the current plan.
 */
#include <studio/app/wizard/flow.hpp>

#include <studio/manifest/hosted.hpp>
#include <studio/app/settings/shared_setup/shared_setup.hpp>

#include <core/utf8.hpp>

#include <core/try.hpp>

#include <fmt/format.h>

namespace studio::app::wizard_flow {
namespace fs = std::filesystem;
using ::run::setup::Kind;
using ::run::setup::Setup;
using ::run::setup::SetupError;

namespace {

// These ids are the only ones save_machine_field accepts; it turns an empty result into an
// UnknownHardware error.
std::optional<Kind> hardware_kind(std::string_view id) {
    if (id == "c64-ultimate")
        return Kind::C64u;
    if (id == "mega65-etherload")
        return Kind::Mega65;
    if (id == "apollo")
        return Kind::Apollo;
    return std::nullopt;
}

// No value means remove the key. A tool left without keys is removed too, and the lookup uses find
// so that clearing a missing setting does not create an entry.
void set_value(Tools& tools, const std::string& tool, const std::string& key, const std::optional<std::string>& value) {
    if (value) {
        tools[tool][key] = *value;
        return;
    }
    auto found = tools.find(tool);
    if (found == tools.end())
        return;
    found->second.erase(key);
    if (found->second.empty())
        tools.erase(found);
}

// With the error_code overload, a path that cannot be examined counts as missing instead of
// throwing.
bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::path(path), ec);
}

} // namespace

Services Services::standard() {
    Services s;
    s.pins = [] { return manifest::hosted::active_pins(); };
    s.discover = [](const discovery::Configured& configured) {
        return discovery::discover_with(discovery::host_roots(), configured);
    };
    s.install = [](const manifest::Pin& pin, const manifest::ProgressFn& progress) {
        return manifest::install(pin, manifest::root_for(pin), progress);
    };
    s.refresh = [] { return manifest::hosted::refresh().headline(); };
    // A returned text is the reason there is no compiler; an empty result means nothing stands in
    // the way. Only mega65 is looked into.
    s.no_compiler = [](const std::string& machine) -> std::optional<std::string> {
        if (machine != "mega65")
            return std::nullopt;
        auto tools = manifest::toolchain();
        if (tools)
            return std::nullopt;
        return tools.error();
    };
    return s;
}

// A missing tool, a missing key and a blank value all give an empty result, so callers need no
// blank test of their own.
std::optional<std::string> setting_in(const Tools& tools, std::string_view tool, std::string_view key) {
    auto t = tools.find(std::string(tool));
    if (t == tools.end())
        return std::nullopt;
    auto k = t->second.find(std::string(key));
    if (k == t->second.end())
        return std::nullopt;
    auto trimmed = core::utf8::trim(k->second);
    if (trimmed.empty())
        return std::nullopt;
    return std::string(trimmed);
}

std::optional<std::string> Wizard::tool_setting(std::string_view tool, std::string_view key) const {
    return setting_in(tools, tool, key);
}

// Prefers the user's pick, then the first usable emulator, then the first one listed. With two
// emulators and only the second usable, the second is returned. The pointer leads into plan's rows
// and must not outlive them.
const wizard::Row* Wizard::chosen_emulator() const {
    if (!plan)
        return nullptr;
    const wizard::Row* first = nullptr;
    const wizard::Row* usable = nullptr;
    for (const auto& row : plan->rows) {
        if (row.need.kind != wizard::NeedKind::Emulator)
            continue;
        // An explicit pick wins even when its finding is not usable.
        if (emulator && row.need.adapter == *emulator)
            return &row;
        if (first == nullptr)
            first = &row;
        if (usable == nullptr && discovery::usable(row.finding))
            usable = &row;
    }
    return usable != nullptr ? usable : first;
}

// The chosen language is tried alone first, provided its tool is usable. If no sample fits it, all
// buildable toolchains are tried in plan order.
std::optional<wizard::Candidate> Wizard::candidate() const {
    if (!plan)
        return std::nullopt;
    auto toolchains = plan->buildable_toolchains();
    if (language && std::ranges::find(toolchains, *language) != toolchains.end())
        if (auto picked = wizard::verify::pick(machine, {*language}))
            return picked;
    return wizard::verify::pick(machine, toolchains);
}

void Wizard::remember_copy(std::string sample, fs::path path) {
    // Keeps one entry per sample, the newest last. The erase reads sample, so it has to come
    // before the move.
    std::erase_if(copies, [&](const auto& entry) { return entry.first == sample; });
    copies.emplace_back(std::move(sample), std::move(path));
}

wizard::WizardResult<Tools> machine_tools(const ::run::setup::SetupFile& file) {
    auto setup = file.read();
    if (!setup)
        return std::unexpected(wizard::WizardError::setup(setup.error()));
    return machine_tools(*setup);
}

// Drafts are laid down first and the default machines over them, so a machine's address and drawer
// win.
Tools machine_tools(const Setup& setup_read) {
    const Setup* setup = &setup_read;
    Tools tools;
    auto drafts = shared_setup::tool_drafts(*setup);
    // Drafts are JSON-like and loosely typed: anything but text under a tool's key is skipped.
    if (const auto* object = drafts.as_object())
        for (const auto& [tool, values] : *object)
            if (const auto* keys = values.as_object())
                for (const auto& [key, value] : *keys)
                    if (const auto* text = value.as_string())
                        tools[tool][key] = *text;
    struct Connection {
        Kind kind;
        std::string tool;
        std::string address_key;
    };
    for (const Connection& c :
         {Connection{Kind::C64u, "c64-ultimate", "host"}, Connection{Kind::Mega65, "mega65-etherload", "address"},
          Connection{Kind::Apollo, "apollo", "host"}}) {
        // Without a default machine of this kind the draft values stay as they are.
        auto machine = setup->default_machine(c.kind);
        if (!machine)
            continue;
        // A machine that has no address also clears the address left by the drafts.
        set_value(tools, c.tool, c.address_key, machine->address);
        set_value(tools, c.tool, "drawer", machine->drawer);
    }
    return tools;
}

wizard::WizardResult<discovery::Configured> configured_tools(const ::run::setup::SetupFile& file) {
    auto setup = file.read();
    if (!setup)
        return std::unexpected(wizard::WizardError::setup(setup.error()));
    return configured_tools(*setup);
}

// Takes the drafts alone, without the machines' addresses, and unlike machine_tools it trims
// values and leaves out blank ones.
discovery::Configured configured_tools(const Setup& setup) {
    discovery::Configured out;
    auto drafts = shared_setup::tool_drafts(setup);
    if (const auto* object = drafts.as_object())
        for (const auto& [tool, values] : *object)
            if (const auto* keys = values.as_object())
                for (const auto& [key, value] : *keys)
                    if (const auto* text = value.as_string()) {
                        auto trimmed = core::utf8::trim(*text);
                        if (!trimmed.empty())
                            out.push_back({tool, key, std::string(trimmed)});
                    }
    return out;
}

// An empty value clears the field. If no default machine of the kind exists, one is adopted first.
wizard::WizardResult<void> save_machine_field(const ::run::setup::SetupFile& file, std::string_view kind_id,
                                              std::string_view key, const std::string& value) {
    auto kind = hardware_kind(kind_id);
    if (!kind)
        return std::unexpected(wizard::WizardError{wizard::WizardError::Kind::UnknownHardware,
                                                   fmt::format("unknown hardware adapter: {}", kind_id)});
    // Any key other than drawer is stored as the address, so host and address end in the same
    // place.
    const bool drawer = key == "drawer";
    std::optional<std::string> typed;
    if (!value.empty())
        typed = value;
    auto changed = file.update([&](Setup& setup) -> std::expected<bool, SetupError> {
        std::string id;
        if (auto existing = setup.default_machine(*kind)) {
            id = existing->id;
        } else {
            std::string name = kind_id == "apollo" ? "Apollo" : kind_id == "c64-ultimate" ? "C64 Ultimate" : "machine";
            // When a drawer is being saved, typed holds the drawer and must not be passed as the
            // new machine's address.
            id = TAMLORE_TRY(setup.adopt_machine(*kind, drawer ? std::nullopt : typed, name)).first;
        }
        TAMLORE_TRY_VOID(drawer ? setup.set_drawer(id, typed) : setup.set_address(id, typed));
        return true;
    });
    if (!changed)
        return std::unexpected(wizard::WizardError::setup(changed.error()));
    return {};
}

// For c64 and amiga a saved host is enough, and nothing is contacted. For mega65 the sending
// program decides, not an address.
wizard::WizardResult<bool> hardware_configured(std::string_view machine, const ::run::setup::SetupFile& setup,
                                               const std::vector<manifest::Pin>& pins) {
    const auto tools = TAMLORE_TRY(machine_tools(setup));
    if (machine == "c64")
        return setting_in(tools, "c64-ultimate", "host").has_value();
    if (machine == "amiga")
        return setting_in(tools, "apollo", "host").has_value();
    if (machine == "mega65") {
        // A configured path that no longer exists falls through to the installed download.
        if (auto program = setting_in(tools, "mega65-etherload", "program"); program && exists(*program))
            return true;
        return manifest::installed_among(pins, "mega65-etherload", "program").has_value();
    }
    return false;
}

} // namespace studio::app::wizard_flow

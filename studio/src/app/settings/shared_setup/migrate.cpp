/*
 * Moves tool values, machine addresses and a machine password from the studio's own settings to
 * the shared setup and the keychain. migrate carries everything but the password in one update of
 * the setup file, then the password, and last removes from the settings what was moved. Carried
 * takes the moved values and the messages from step to step. What is not listed as moved stays in
 * the settings, so a later run meets it again. The caller gets a notice, or none when there are no
 * legacy tools.
 */
#include <studio/app/settings/shared_setup/shared_setup.hpp>

#include <studio/app/settings/file/settings_file.hpp>

#include <run/credentials/credentials.hpp>
#include <run/text.hpp>

#include <core/try.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace studio::shared_setup {

namespace {

using core::json::Value;
using run::setup::Kind;
using run::setup::Setup;
using run::setup::SetupError;

// A legacy tool that stands for a machine; address_key names the legacy value that holds its
// address, "host" for two of them and "address" for the third.
struct MachineTool {
    std::string_view tool;
    Kind kind;
    std::string_view address_key;
    std::string_view default_name;
};

constexpr MachineTool machine_tools[] = {
    {"c64-ultimate", Kind::C64u, "host", "C64 Ultimate"},
    {"mega65-etherload", Kind::Mega65, "address", "MEGA65"},
    {"apollo", Kind::Apollo, "host", "Apollo"},
};

// Null means an ordinary tool, whose values are carried without making a machine.
const MachineTool* machine_tool(std::string_view tool) {
    for (const MachineTool& m : machine_tools) {
        if (m.tool == tool) {
            return &m;
        }
    }
    return nullptr;
}

// A legacy value carried over (or dropped); exactly these leave the studio's settings afterwards.
struct Moved {
    std::string tool;
    std::string key;
    // A copy of the value as it was read, which remove_moved compares with the settings before it
    // erases anything.
    Value value;
};

struct Carried {
    std::vector<Moved> moved;
    std::vector<std::string> messages;
    // The machine the password will belong to; unset when the legacy host is missing, blank or not
    // text.
    std::optional<std::string> c64_machine;
    bool apollo_drawer_moved = false;
};

// Fails only when the setup refuses the machine or its drawer. A missing address is passed over
// and one that is not text becomes a message, so the other tools still get their turn.
std::expected<void, SetupError> carry_machine(Setup& setup, const MachineTool& m, const Value::Object& object,
                                              Carried& carried) {
    auto address = object.find(m.address_key);
    if (address == object.end()) {
        return {};
    }
    const std::string* text = address->second.as_string();
    if (!text) {
        carried.messages.push_back(fmt::format("{}.{}: legacy value is not text", m.tool, m.address_key));
        return {};
    }
    const auto trimmed = run::text::trim(*text);
    // Listed before the check for blank text: an address of spaces makes no machine but still
    // leaves the settings.
    carried.moved.push_back({std::string(m.tool), std::string(m.address_key), address->second});
    if (trimmed.empty()) {
        return {};
    }
    const auto adopted = TAMLORE_TRY(setup.adopt_machine(m.kind, std::string(trimmed), m.default_name));
    const std::string& id = adopted.first;
    if (m.kind == Kind::C64u) {
        carried.c64_machine = id;
    }
    if (m.kind != Kind::Apollo) {
        return {};
    }
    auto drawer = object.find("drawer");
    if (drawer == object.end() || !drawer->second.as_string()) {
        return {};
    }
    const std::string& legacy = *drawer->second.as_string();
    auto machine = setup.machine(id);
    // The legacy drawer is used only if the machine has none. Otherwise the shared one stays, and
    // a message tells of it when the two differ after trimming the legacy text.
    if (machine && !machine->drawer) {
        if (auto set = setup.set_drawer(id, legacy); !set) {
            return set;
        }
    } else if (machine) {
        const auto legacy_trimmed = run::text::trim(legacy);
        if (!legacy_trimmed.empty() && *machine->drawer != legacy_trimmed) {
            carried.messages.push_back(
                fmt::format("{} drawer: kept shared value “{}”", machine->name, *machine->drawer));
        }
    }
    // Reached also when the shared drawer was kept, so the legacy one goes either way.
    carried.moved.push_back({std::string(m.tool), "drawer", drawer->second});
    carried.apollo_drawer_moved = true;
    return {};
}

void carry_tool_values(Setup& setup, const std::string& tool, const Value::Object& object, Carried& carried) {
    const MachineTool* m = machine_tool(tool);
    for (const auto& [key, value] : object) {
        if (m && key == m->address_key) {
            continue;
        }
        // These two have their own steps, carry_password and carry_machine, and must not end up as
        // plain tool values.
        if ((tool == "c64-ultimate" && key == "password") || (tool == "apollo" && key == "drawer")) {
            continue;
        }
        // Reported but not listed as moved, so these stay in the studio's settings.
        if (key == "managed" || key == "password") {
            carried.messages.push_back(fmt::format("{}.{}: legacy value was not migrated", tool, key));
            continue;
        }
        const std::string* text = value.as_string();
        if (!text) {
            carried.messages.push_back(fmt::format("{}.{}: legacy value is not text", tool, key));
            continue;
        }
        auto adoption = setup.adopt_tool(tool, key, *text);
        if (adoption.outcome == run::setup::ToolAdoption::Outcome::Differs) {
            carried.messages.push_back(fmt::format("{}.{}: kept shared value “{}”", tool, key, adoption.current));
        }
        // Also listed when the shared value differs: that one wins, and the legacy value is
        // removed after the message.
        carried.moved.push_back({tool, key, value});
    }
}

// The password step; none on success, else the reason it stays in the studio's settings. The password
// itself is never part of any text made here.
std::optional<std::string> carry_password(const run::setup::SetupFile& file, run::credentials::Keychain& keychain,
                                          const Value& password, Carried& carried) {
    const std::string* text = password.as_string();
    if (!text) {
        return "legacy password is not text";
    }
    // Nothing to store, but the empty entry is still cleared from the settings.
    if (text->empty()) {
        carried.moved.push_back({"c64-ultimate", "password", password});
        return std::nullopt;
    }
    if (!carried.c64_machine) {
        return "no C64 Ultimate host to associate the password with";
    }
    // Read afresh because the update has been written by now, and the machine may have gone since.
    auto setup = file.read();
    if (!setup) {
        return setup.error().message();
    }
    auto machine = setup->machine(*carried.c64_machine);
    if (!machine) {
        return "C64 Ultimate was removed during migration";
    }
    // A password already stored is not overwritten. The legacy one counts as moved even if it
    // differs, but if the keychain cannot be read it stays.
    if (machine->has_password) {
        auto stored = run::credentials::password(keychain, *machine);
        if (!stored) {
            return stored.error().message();
        }
        if (*stored != *text) {
            carried.messages.push_back(
                fmt::format("{} password: kept the password already in the keychain", machine->name));
        }
    } else if (auto set = run::credentials::set_password(file, keychain, machine->id, *text); !set) {
        return set.error().message();
    }
    carried.moved.push_back({"c64-ultimate", "password", password});
    return std::nullopt;
}

// Takes a value off the moved list again, so remove_moved leaves it in the settings.
void withdraw(std::vector<Moved>& moved, std::string_view tool, std::string_view key) {
    std::erase_if(moved, [&](const Moved& m) { return m.tool == tool && m.key == key; });
}

void remove_moved(settings::StudioConfig& config, const std::vector<Moved>& moved) {
    for (const Moved& m : moved) {
        auto tool = config.tools.find(m.tool);
        if (tool == config.tools.end()) {
            continue;
        }
        Value::Object* object = tool->second.as_object();
        if (!object) {
            continue;
        }
        auto held = object->find(m.key);
        // The config may have changed since migrate loaded it; a value that is no longer the one
        // carried over is kept.
        if (held != object->end() && held->second == m.value) {
            object->erase(held);
        }
    }
    // Drops tools left with no values, including any that were empty objects before. Entries that
    // are not objects stay.
    std::erase_if(config.tools, [](const auto& entry) {
        const Value::Object* object = entry.second.as_object();
        return object && object->empty();
    });
}

} // namespace

std::optional<Notice> migrate(const std::filesystem::path& settings_path, const run::setup::SetupFile& file,
                              run::credentials::Keychain& keychain) {
    auto loaded = settings::load_at(settings_path);
    if (loaded.reason) {
        return Notice{settings::unreadable_text(settings_path, *loaded.reason), Tone::Failure};
    }
    const settings::LegacyTools& tools = loaded.value.tools;
    if (tools.empty()) {
        return std::nullopt;
    }

    Carried carried;
    auto updated = file.update([&](Setup& setup) -> std::expected<void, SetupError> {
        // Starts afresh on each call, so running the update function again would not list values
        // or messages twice.
        carried = Carried{};
        for (const auto& [tool, legacy] : tools) {
            const Value::Object* object = legacy.as_object();
            if (!object) {
                carried.messages.push_back(fmt::format("{}: legacy settings are not an object", tool));
                continue;
            }
            if (const MachineTool* m = machine_tool(tool)) {
                if (auto made = carry_machine(setup, *m, *object, carried); !made) {
                    return made;
                }
            }
            carry_tool_values(setup, tool, *object, carried);
        }
        return {};
    });
    // Nothing has been removed from the settings at this point, so a refusal leaves all legacy
    // values in place.
    if (!updated) {
        return Notice{"setup migration refused: " + updated.error().message(), Tone::Failure};
    }

    if (auto c64 = tools.find("c64-ultimate"); c64 != tools.end() && c64->second.as_object()) {
        const Value::Object& object = *c64->second.as_object();
        if (auto password = object.find("password"); password != object.end()) {
            if (auto failure = carry_password(file, keychain, password->second, carried)) {
                // The host stays behind with the password. Without it the next run would have no
                // machine to attach the password to, as carry_machine sets c64_machine only from a
                // legacy host.
                withdraw(carried.moved, "c64-ultimate", "host");
                carried.messages.push_back(
                    fmt::format("C64 Ultimate password: {}; left in Studio's settings for retry", *failure));
            }
        }
    }
    if (auto apollo = tools.find("apollo"); apollo != tools.end() && apollo->second.as_object()) {
        // carry_machine stops before the drawer when there is no usable address, so the drawer is
        // reported here.
        if (apollo->second.as_object()->contains("drawer") && !carried.apollo_drawer_moved) {
            carried.messages.push_back(
                "Apollo drawer: no host to associate it with; left in Studio's settings for retry");
        }
    }

    // Removal comes last, once the values are in the shared setup. If it fails they exist in both
    // places, and the failure becomes one more message.
    if (!carried.moved.empty()) {
        auto removed = settings::update_at(
            settings_path, [&](settings::StudioConfig& config) { remove_moved(config, carried.moved); });
        if (!removed) {
            carried.messages.push_back(removed.error().sentence);
        }
    }

    // A single message is enough to give the notice the failure tone, even when everything else
    // was moved.
    if (carried.messages.empty()) {
        return Notice{"tool locations and machines moved to the shared setup; passwords are in the system keychain",
                      Tone::Neutral};
    }
    std::string text = "setup migration: ";
    for (std::size_t i = 0; i < carried.messages.size(); ++i) {
        text += (i ? "; " : "") + carried.messages[i];
    }
    return Notice{std::move(text), Tone::Failure};
}

} // namespace studio::shared_setup

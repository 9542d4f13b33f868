// The manual's generated tables: the shortcuts of the studio and the editor, the tools each machine needs
// with any downloads this build offers, and every adapter setting with the page that owns it.

#include <studio/docs/manual.hpp>

#include <studio/build/run_adapter.hpp>
#include <studio/build/toolchain.hpp>
#include <studio/discovery/discovery.hpp>
#include <studio/manifest/hosted.hpp>
#include <studio/manifest/pin.hpp>
#include <studio/app/wizard/machine_setup.hpp>

#include <editor/modes/menu.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace studio::docs::manual {

namespace {

// A missing chord becomes an em dash, so a table cell is never left blank. A present one goes
// through code_span, as the names in file_names do.
std::string chord_or_dash(const std::optional<std::string>& chord) {
    return chord ? code_span(*chord) : "—";
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when NeedKind grows. Until a case is added, such a kind falls through to the empty string and
// leaves its cell blank.
std::string_view what_it_does(wizard::NeedKind kind) {
    switch (kind) {
    case wizard::NeedKind::Language:
        return "turns your source into a program";
    case wizard::NeedKind::Emulator:
        return "runs the program on this computer";
    case wizard::NeedKind::Hardware:
        return "puts the program on the real machine";
    case wizard::NeedKind::Dependency:
        return "needed by another tool — KickAssembler runs on it";
    case wizard::NeedKind::Companion:
        return "optional, beside the tool it belongs to — a front end, not an alternative";
    }
    return "";
}

// The label of the adapter's setting for the field, else the field's key.
std::string setting_label(const std::vector<AdapterSchema>& schemas, std::string_view adapter, std::string_view field) {
    // The first match wins. A schema with the right id but without the field does not end the
    // search.
    for (const auto& schema : schemas)
        if (schema.id == adapter)
            for (const auto& setting : schema.fields)
                if (setting.key == field)
                    return std::string(setting.label);
    // Reached when the adapter has no schema in the list. all_adapter_schemas does not name
    // winuae, for instance, so a need for that adapter would show its bare field key.
    return std::string(field);
}

// Lists the names discovery probes for, in the probe's own order. No probe and a probe without
// names both give the dash.
std::string file_names(std::string_view adapter, std::string_view field) {
    const auto* probe = discovery::probe_for(adapter, field);
    if (!probe || probe->names.empty())
        return "—";
    std::string out;
    for (const auto name : probe->names) {
        // The separator goes in front of each name but the first, so no trailing comma has to be
        // removed.
        if (!out.empty())
            out += ", ";
        out += code_span(name);
    }
    return out;
}

// Picks the version by priority: discovery's known-good answer, then the pin for the same adapter
// and field, then a neutral phrase. A pin without an address still counts here, unlike in
// downloads: an acme program pin at 0.97 prints 0.97 when discovery knows nothing.
std::string tested_with(const std::vector<manifest::Pin>& pins, std::string_view adapter, std::string_view field) {
    if (auto known = discovery::known_good(adapter, field))
        return *known;
    if (const auto* pin = manifest::find_pin(pins, adapter, field))
        return pin->version;
    return "any version";
}

// Decides between the words "Download & build" and "Download". A Make recipe counts only if some
// piece has its own make step. With no pieces at all, as in the Windows vbcc pin, any_of is false
// over the empty list and the pin is labelled a plain download.
bool compiles(const manifest::Pin& pin) {
    if (pin.recipe == manifest::RecipeKind::Compile)
        return true;
    return pin.recipe == manifest::RecipeKind::Make &&
           std::ranges::any_of(pin.pieces, [](const manifest::RecipePiece& piece) { return piece.make.has_value(); });
}

void downloads(std::string& out, const wizard::Machine& machine, const std::vector<manifest::Pin>& pins) {
    // Only a pin with an address is a download; this build's own pins name versions and no address.
    std::vector<const manifest::Pin*> mine;
    // The match is by adapter alone, not by field, so a machine that needs one field of an adapter
    // is offered the pins for its other fields too. The collected pointers refer into pins, which
    // the caller keeps alive for the whole call.
    for (const auto& pin : pins)
        if (!pin.url.empty() && std::ranges::any_of(machine.needs, [&](const wizard::Need& need) {
                return need.adapter == pin.adapter_id;
            }))
            mine.push_back(&pin);
    // Leaves before anything is written, so a machine without downloads gets no introduction to an
    // empty list.
    if (mine.empty())
        return;
    out += "\nStudio offers these verified downloads. Source builds are labelled explicitly and need a C compiler "
           "and make already installed:\n\n";
    // Pins that share an address are merged into one bullet. If the pins for VICE x64sc and petcat
    // have the same url, the first prints "VICE x64sc and petcat" and the second is skipped when
    // the outer loop reaches it.
    std::vector<std::string> urls_done;
    for (const auto* first : mine) {
        if (std::ranges::find(urls_done, first->url) != urls_done.end())
            continue;
        urls_done.push_back(first->url);
        std::string labels;
        for (const auto* pin : mine)
            if (pin->url == first->url)
                labels += (labels.empty() ? "" : " and ") + pin->label;
        // Version, build wording and the follow-up note are taken from the first pin of the group,
        // so pins that share an address have to agree on them.
        out += fmt::format("- **{}** {} — {} from {} (<{}>)\n", labels, first->version,
                           compiles(*first) ? "Download & build" : "Download", manifest::vendor_host(first->url),
                           first->url);
        if (first->also_needs)
            out += fmt::format("  After installation, configure {}.\n", *first->also_needs);
    }
}

// Walks the needs twice in the same order, once for the table and once for the explanations, so
// both lists can be read side by side.
void machine_section(std::string& out, const wizard::Machine& machine, const std::vector<AdapterSchema>& schemas,
                     const std::vector<manifest::Pin>& pins) {
    out += fmt::format("### {}\n\n", wizard::machine_name(machine.id));
    out += fmt::format("The wizard (`File ▸ {}`) looks for these, in this order:\n\n", wizard::menu_label(machine.id));
    out += "| Setting | What it does | File name Studio looks for | Tested with |\n|---|---|---|---|\n";
    for (const auto& need : machine.needs)
        out += fmt::format("| {} | {} | {} | {} |\n", setting_label(schemas, need.adapter, need.field),
                           what_it_does(need.kind), file_names(need.adapter, need.field),
                           tested_with(pins, need.adapter, need.field));
    out += "\nWhat each tool enables:\n\n";
    for (const auto& need : machine.needs)
        out += fmt::format("- **{} — {}:** {}\n", setting_label(schemas, need.adapter, need.field), need.label,
                           need.explanation);
    downloads(out, machine, pins);
    // Leaves an empty line before the next machine's heading.
    out += '\n';
}

// Appended as it stands and not through fmt, so braces in this text would need no doubling. The
// closing blank line keeps the next heading apart.
constexpr std::string_view named_machines =
    "### Named machines, shared by Studio and File Manager\n\n"
    "**Settings ▸ Machine** groups saved machines by kind: C64 Ultimate, MEGA65 and Apollo. Each row has a name, "
    "address and default marker; Apollo also has a deploy drawer. Add, rename or remove machines here independently "
    "of any project's adapter fields. Each kind has its own default machine. Machine actions save immediately for "
    "both apps; Dismiss does not undo them. Removing a machine also removes its keychain password, if any, and makes "
    "it unavailable to both apps; the confirmation names this shared effect. Tool-location drafts instead wait for "
    "Save; Dismiss discards them.\n\n"
    "Password entry is masked. A C64 Ultimate's row sets or clears its network password; MEGA65 and Apollo connect "
    "without one, so their rows have none. The password lives in the system keychain, not in either config file or "
    "a project manifest. The shared setup file records only whether a password is set. Passwords written into "
    "project settings are not read.\n\n"
    "**Settings ▸ Target** offers a per-adapter **Machine** selector for C64 Ultimate, MEGA65 Etherload and Apollo. "
    "Leave it at the default to use that kind's default machine, or select a saved machine by name. An unknown saved "
    "name refuses by name: Studio never silently switches to another physical machine. Existing per-target host or "
    "address overrides still take precedence over the selected machine's address.\n\n";

// Introduces the table that configuration_tables writes straight after it, so the two must stay
// together.
constexpr std::string_view field_pages =
    "### Every field, and which page owns it\n\n"
    "Tool-location fields live in **Settings ▸ Machine**, below the named machines, and are stored in the shared "
    "setup file `~/.config/tamlore-labs/config.json`, used by both Studio and File Manager. Machine addresses and "
    "Apollo drawers belong to the named machines, not to the tool-location rows. Project fields live in **Settings ▸ "
    "Target** and are written into the project's `tamlore-project.json`, which travels with your code. A target "
    "tool-location override takes precedence over the shared tool location.\n\n";

} // namespace

// A new adapter has to be added to one of these lists by hand, or its settings stay out of the
// manual and its labels fall back to field keys.
std::vector<AdapterSchema> all_adapter_schemas() {
    constexpr std::array<std::string_view, 5> toolchains{"kickassembler", "petcat", "acme", "vasm", "vbcc"};
    constexpr std::array<std::string_view, 7> runners{"vice-x64sc", "c64-ultimate", "xemu-xmega65", "mega65-etherload",
                                                      "amiberry",   "fs-uae",       "apollo"};
    // Toolchains come first, then runners, and this order becomes the row order of the settings
    // table. An id whose lookup returns null is left out without an error.
    std::vector<AdapterSchema> out;
    for (const auto id : toolchains)
        if (const auto* adapter = build::toolchain(id))
            out.push_back({id, adapter->settings_schema()});
    for (const auto id : runners)
        if (const auto* adapter = build::run_adapter(id))
            out.push_back({id, adapter->settings_schema()});
    return out;
}

void keymap_tables(std::string& out, shortcuts::LabelStyle style) {
    out += "### Studio\n\nThese work wherever the focus is — the editor, the terminal, the sidebar. The two Explorer "
           "keys work while the Explorer has the focus.\n\n";
    std::string_view group;
    for (const auto& row : shortcuts::registry()) {
        // A heading and a new table start whenever the group changes, which relies on the registry
        // keeping a group's rows together. The order A, A, B, A would print the heading A twice.
        if (row.group != group) {
            group = row.group;
            out += fmt::format("\n**{}**\n\n| Command | Key |\n|---|---|\n", group);
        }
        out += fmt::format("| {} | {} |\n", row.action, chord_or_dash(row.label_for(style)));
    }
    out += "\n### The editor\n\nTwo columns because the editor has two keyboard profiles (chapter 6). In the Vim "
           "column, an entry like `:w` is typed in command mode and `u` in normal mode; a `—` means that profile "
           "reaches the command through the menu only.\n";
    std::string menu;
    // The flag is true for every label style except Symbols, so one style argument governs both
    // the studio's table and the editor's. Rows are grouped by menu in the same way as above and
    // need the same adjacency.
    for (const auto& binding : editor::modes::menu::key_bindings(style != shortcuts::LabelStyle::Symbols)) {
        if (binding.menu != menu) {
            menu = binding.menu;
            out += fmt::format("\n**{}**\n\n| Command | Vim | Standard |\n|---|---|---|\n", menu);
        }
        out += fmt::format("| {} | {} | {} |\n", binding.entry, chord_or_dash(binding.vim),
                           chord_or_dash(binding.standard));
    }
}

void configuration_tables(std::string& out) {
    // Schemas and pins are fetched once and lent to each machine section, so all sections and the
    // last table describe the same state.
    const auto schemas = all_adapter_schemas();
    const auto pins = manifest::hosted::active_pins();
    for (const auto& machine : wizard::machines())
        machine_section(out, machine, schemas, pins);
    out += named_machines;
    out += field_pages;
    out += "| Tool | Field | Page | Required |\n|---|---|---|---|\n";
    // An adapter without settings adds no row here.
    for (const auto& schema : schemas)
        for (const auto& field : schema.fields)
            out += fmt::format("| `{}` | {} | {} | {} |\n", schema.id, field.label,
                               field.per_target ? "Settings ▸ Target" : "Settings ▸ Machine",
                               field.required ? "yes" : "no");
}

} // namespace studio::docs::manual

/*
 * Compares what a machine needs with what was found on this computer and answers the wizard's
 * questions from the result. MachineSetup::plan joins needs and findings into rows, and the
 * stages, statuses, suggestions and toolchains are worked out from those rows at each call, so
 * they cannot drift from them. is_set_up and Chooser use no findings: they go by tool settings and
 * installed downloads. The remaining functions build labels and sentences from the machine table.
 */
#include <studio/app/wizard/machine_setup.hpp>

#include <core/utf8.hpp>

#include <algorithm>
#include <system_error>

namespace studio::wizard {

// Rows follow the order of the machine's needs, and that order later decides which toolchain is
// tried first. An unknown machine gives no rows, and a need without a finding gets none either.
MachineSetup MachineSetup::plan(std::string_view machine_id, const std::vector<discovery::Discovered>& findings) {
    MachineSetup setup;
    setup.machine = std::string(machine_id);
    const Machine* m = wizard::machine(machine_id);
    if (m == nullptr)
        return setup;
    for (const Need& need : m->needs) {
        for (const discovery::Discovered& d : findings) {
            if (d.probe->adapter != need.adapter || d.probe->field != need.field)
                continue;
            Row row{d.finding, std::nullopt, need, d.probe};
            // The check is made only when both the found version and a known good one exist. It
            // tests equality, so a newer version also counts as different.
            if (auto* ok = std::get_if<discovery::finding::Ok>(&d.finding); ok && ok->version)
                if (auto known = discovery::known_good(need.adapter, need.field))
                    row.version_check = VersionCheck{*ok->version == *known, *ok->version, *known};
            setup.rows.push_back(std::move(row));
            // The first finding that matches is used, which keeps it to one row per need.
            break;
        }
    }
    return setup;
}

// Stages come out in wizard order, and the first program is always among them. Hardware is kept
// for c64 and amiga by name, because their needs list no hardware tool that would yield a row.
std::vector<Stage> MachineSetup::stages() const {
    std::vector<Stage> out;
    for (Stage s : {Stage::Languages, Stage::Emulators, Stage::Hardware, Stage::FirstProgram}) {
        bool keep = s == Stage::FirstProgram || (s == Stage::Hardware && (machine == "c64" || machine == "amiga")) ||
                    std::any_of(rows.begin(), rows.end(), [&](const Row& r) { return stage_of(r.need.kind) == s; });
        if (keep)
            out.push_back(s);
    }
    return out;
}

// The pointers lead into rows, so they hold only while this MachineSetup stays in place with its
// rows unchanged.
std::vector<const Row*> MachineSetup::stage_rows(Stage stage) const {
    std::vector<const Row*> out;
    for (const Row& r : rows)
        if (stage_of(r.need.kind) == stage)
            out.push_back(&r);
    return out;
}

// A companion is tied to its main tool by sharing its adapter, as the fs-uae launcher does with
// fs-uae.
std::vector<const Row*> MachineSetup::companions_for(std::string_view adapter) const {
    std::vector<const Row*> out;
    for (const Row& r : rows)
        if (r.need.kind == NeedKind::Companion && r.need.adapter == adapter)
            out.push_back(&r);
    return out;
}

std::vector<const Row*> MachineSetup::failures() const {
    std::vector<const Row*> out;
    for (const Row& r : rows)
        if (discovery::failure(r.finding))
            out.push_back(&r);
    return out;
}

std::vector<std::string> MachineSetup::buildable_toolchains() const {
    std::vector<std::string> out;
    for (const Row& r : rows)
        if (r.need.kind == NeedKind::Language && discovery::usable(r.finding))
            out.emplace_back(r.need.adapter);
    return out;
}

// Reads path_of without a test, relying on each usable finding having a path.
std::vector<Suggestion> MachineSetup::suggestions() const {
    std::vector<Suggestion> out;
    for (const Row& r : rows)
        if (discovery::usable(r.finding))
            out.push_back(
                {std::string(r.need.adapter), std::string(r.need.field), discovery::path_of(r.finding)->string()});
    return out;
}

StageStatus MachineSetup::stage_status(Stage stage) const {
    StageStatus s;
    for (const Row* r : stage_rows(stage)) {
        // One usable main tool completes the stage. Secondary rows do not count, so finding Java
        // alone leaves Languages undone.
        s.done = s.done || (!r->need.secondary && discovery::usable(r->finding));
        s.failing = s.failing || discovery::failure(r->finding);
        bool blocked = std::holds_alternative<discovery::finding::Blocked>(r->finding);
        bool no_java = std::holds_alternative<discovery::finding::NoJava>(r->finding);
        // Missing Java calls for attention on the tool that needs it, but not on the dependency's
        // own row.
        s.attention = s.attention || blocked || (no_java && r->need.kind != NeedKind::Dependency);
    }
    return s;
}

// Offers the pin only if it can be downloaded, the tool is not already usable, and the pair is not
// in the installed list.
std::optional<manifest::Pin> Row::download(const std::vector<std::pair<std::string, std::string>>& installed,
                                           const std::vector<manifest::Pin>& pins) const {
    const manifest::Pin* pin = manifest::find_pin(pins, need.adapter, need.field);
    if (pin == nullptr || !pin->downloadable() || discovery::usable(finding))
        return std::nullopt;
    for (const auto& [adapter, field] : installed)
        if (adapter == need.adapter && field == need.field)
            return std::nullopt;
    return *pin;
}

namespace {

// Either a configured path that exists or an installed download will do. A blank or stale setting
// is not final, since the download is still looked up.
bool need_available(const Need& need, const Tools& tools) {
    if (auto a = tools.find(std::string(need.adapter)); a != tools.end())
        if (auto f = a->second.find(std::string(need.field)); f != a->second.end()) {
            std::string_view value = core::utf8::trim(f->second);
            std::error_code ec;
            if (!value.empty() && std::filesystem::exists(std::filesystem::path(std::string(value)), ec))
                return true;
        }
    return manifest::installed(need.adapter, need.field).has_value();
}

// The order shown in the chooser. An id must also be in the machine table, or is_set_up returns
// false for it.
const std::vector<std::string_view> machine_ids = {"c64", "mega65", "amiga"};

} // namespace

// Needs one language tool together with the dependencies that share its adapter; emulators play no
// part. On c64, the KickAssembler jar without Java is not enough, while acme passes alone because
// it has no dependency.
bool is_set_up(std::string_view machine_id, const Tools& tools) {
    const Machine* m = machine(machine_id);
    if (m == nullptr)
        return false;
    for (const Need& need : m->needs) {
        if (need.kind != NeedKind::Language || !need_available(need, tools))
            continue;
        bool runtimes = std::all_of(m->needs.begin(), m->needs.end(), [&](const Need& other) {
            return other.kind != NeedKind::Dependency || other.adapter != need.adapter || need_available(other, tools);
        });
        if (runtimes)
            return true;
    }
    return false;
}

Chooser Chooser::first_start() {
    Chooser c;
    for (std::string_view id : machine_ids)
        c.options.emplace_back(std::string(id), false);
    return c;
}

std::vector<std::string> set_up_machines(const Tools& tools) {
    std::vector<std::string> set_up;
    for (std::string_view id : machine_ids)
        if (is_set_up(id, tools))
            set_up.emplace_back(id);
    return set_up;
}

// Nothing is ticked in advance; machines already set up are listed separately in set_up.
Chooser Chooser::reopen(const Tools& tools) {
    Chooser c = first_start();
    c.reopened = true;
    c.set_up = set_up_machines(tools);
    return c;
}

void Chooser::toggle(std::string_view id) {
    for (auto& [option, ticked] : options)
        if (option == id)
            ticked = !ticked;
}

std::vector<std::string> Chooser::chosen() const {
    std::vector<std::string> out;
    for (const auto& [option, ticked] : options)
        if (ticked)
            out.push_back(option);
    return out;
}

// Tools with the same label count once: c64 has two assemblers, yet gives Assembly and BASIC.
std::vector<std::string> languages(std::string_view machine_id) {
    std::vector<std::string> out;
    if (const Machine* m = machine(machine_id))
        for (const Need& need : m->needs)
            if (need.kind == NeedKind::Language && std::find(out.begin(), out.end(), need.label) == out.end())
                out.emplace_back(need.label);
    return out;
}

// The same adapter can differ by machine: petcat gives BASIC on c64 and BASIC 65 on mega65.
std::optional<std::string> language_for(std::string_view machine_id, std::string_view adapter) {
    if (const Machine* m = machine(machine_id))
        for (const Need& need : m->needs)
            if (need.kind == NeedKind::Language && need.adapter == adapter)
                return std::string(need.label);
    return std::nullopt;
}

// Adds the tool's own label only where several tools share a language. On mega65 acme is plain
// Assembly; on c64, where two tools share it, the probe's label follows.
std::optional<std::string> choice_label(std::string_view machine_id, std::string_view adapter) {
    const Machine* m = machine(machine_id);
    auto label = language_for(machine_id, adapter);
    if (m == nullptr || !label)
        return std::nullopt;
    const Need* own = nullptr;
    int same = 0;
    for (const Need& need : m->needs)
        if (need.kind == NeedKind::Language && need.label == *label) {
            ++same;
            if (need.adapter == adapter && own == nullptr)
                own = &need;
        }
    if (same <= 1)
        return label;
    // own is set here: language_for found a language need with this adapter and label, and the
    // loop has met it again.
    const discovery::Probe* probe = discovery::probe_for(adapter, own->field);
    if (probe == nullptr)
        return std::nullopt;
    return *label + " · " + std::string(probe->label);
}

// For mega65 this gives: Write Assembly and BASIC 65, and run it here in an emulator or on a real
// MEGA65.
std::string invitation(std::string_view machine_id) {
    auto langs = languages(machine_id);
    if (langs.empty())
        return {};
    std::string list = langs.back();
    if (langs.size() > 1) {
        std::string head;
        // Joins all but the last with commas, so A, B and C become A, B and C, without a comma
        // before the and.
        for (std::size_t i = 0; i + 1 < langs.size(); ++i)
            head += (i ? ", " : "") + langs[i];
        list = head + " and " + langs.back();
    }
    std::string text = "Write " + list;
    const Machine* m = machine(machine_id);
    // m cannot be null here, because an unknown machine has no languages and returned above.
    if (std::any_of(m->needs.begin(), m->needs.end(), [](const Need& n) { return n.kind == NeedKind::Emulator; }))
        text += ", and run it here in an emulator";
    if (m->hardware_phrase)
        text += " or " + std::string(*m->hardware_phrase);
    return text + ".";
}

std::string machine_name(std::string_view machine_id) {
    if (machine_id == "c64")
        return "Commodore 64";
    if (machine_id == "mega65")
        return "MEGA65";
    if (machine_id == "amiga")
        return "Amiga";
    return std::string(machine_id);
}

std::string menu_label(std::string_view machine_id) {
    if (machine_id == "c64")
        return "Set Up Commodore 64…";
    if (machine_id == "mega65")
        return "Set Up MEGA65…";
    if (machine_id == "amiga")
        return "Set Up Amiga…";
    return "Set Up Machine…";
}

// Makes an offer only when the remedy is to set up a tool and the machine is known and has needs.
std::optional<std::string> offer_for(build::Remedy remedy, std::string_view machine_id) {
    const Machine* m = machine(machine_id);
    if (m == nullptr || m->needs.empty() || remedy != build::Remedy::SetUpTool)
        return std::nullopt;
    return menu_label(machine_id);
}

} // namespace studio::wizard

/*
 * Turns the rows of a machine's plan into blocks that show each tool's state and offer to fetch,
 * choose, allow or open it. tool_block draws a tool, then its dependency and companions as
 * indented blocks, then the paths it needs; the buttons for tools come from one shared routine.
 * The caller's Seen set is passed through all of them, so a download shared by several rows is
 * offered once, at the first row drawn. Pass the same set for all blocks of a page, in the order
 * they appear. While an install runs, the fetch, choose and allow buttons have no message.
 */
#include <studio/app/dialogs/view_parts.hpp>
#include <studio/app/wizard/flow.hpp>
#include <studio/app/wizard/view.hpp>

#include <studio/build/run_adapter.hpp>
#include <studio/build/toolchain.hpp>
#include <studio/discovery/discovery.hpp>
#include <studio/app/workbench/flow.hpp>

#include <ui/icons/tinted.hpp>

#include <fmt/format.h>

namespace studio::app::wizard_view {
namespace {

using dialogs::view::colour;
using dialogs::view::label;
using wizard::NeedKind;
namespace wm = wizard_flow::message;
namespace f = discovery::finding;

// Used just in the status texts; whether a Java counts as too old is settled before a row gets
// here. The hint in dependency_block spells out the same number, so change both together.
constexpr unsigned tested_java = 21;

// Pairs an adapter's setting with its help text. Adapter and key must match a field in that
// adapter's own schema, which supplies the label, the kind and whether it is required; an entry
// without a match is not drawn.
struct PathSetting {
    std::string_view adapter;
    std::string_view key;
    std::string_view help;
};

constexpr std::string_view deploy_help =
    "A folder on this computer that the configuration mounts as an Amiga drive. Studio copies your program into it.";

const PathSetting path_settings[] = {
    {"amiberry", "config", "The Amiga setup Amiberry starts: the `.uae` file you saved in Amiberry's own settings."},
    {"amiberry", "deploy_dir", deploy_help},
    {"fs-uae", "config", "The Amiga setup FS-UAE starts: the `.fs-uae` file you saved."},
    {"fs-uae", "deploy_dir", deploy_help},
    {"winuae", "config", "The Amiga setup WinUAE starts: the `.uae` file you saved in WinUAE's own settings."},
    {"winuae", "deploy_dir",
     "A folder on this PC that the configuration mounts as an Amiga drive (a directory under Hard drives in WinUAE). "
     "Studio copies your program into it."},
    {"vbcc", "ndk",
     "The AmigaOS headers vbcc compiles C against. Studio finds them next to vbcc; choose them only if yours are "
     "somewhere else."},
};

// Empty for adapters that need no extra words. The caller shows a note just on an emulator's own
// row, so the adapter's dependency and companion rows don't repeat it.
std::string_view emulator_note(std::string_view adapter) {
    if (adapter == "fs-uae")
        return "FS-UAE includes the free AROS ROM. Choose a .fs-uae config and the folder it mounts below. Kickstart "
               "and "
               "AmigaOS are not included.";
    if (adapter == "winuae")
        return "WinUAE comes without a Kickstart ROM or AmigaOS. Open it, set up your Amiga, add the folder Studio "
               "deploys "
               "to as a hard drive and save a .uae file, then choose that file and the folder below.";
    if (adapter == "amiberry")
        return "Amiberry includes the free AROS ROM. Open it, set up your Amiga and save a .uae file, then choose that "
               "file "
               "and its mounted folder below. Kickstart and AmigaOS are not included.";
    if (adapter == "xemu-xmega65")
        return "Xemu needs a MEGA65 ROM, which Studio can't include. Get the free open ROM from files.mega65.org, then "
               "in "
               "Xemu: right-click ▸ SD-card ▸ Update files on SD image.";
    return {};
}

// The colour also tints the status line in tool_block, so icon and text agree. NoJava has two
// meanings: on the dependency row Java itself is what is missing, so it looks like any tool not
// yet set up; on the tool's row the tool is there but waits for Java, which calls for attention.
std::pair<ui::icons::Icon, gui::Color> status_icon(const core::theme::Theme& t, const wizard::Row& row) {
    using ui::icons::Icon;
    return std::visit(
        [&](const auto& v) -> std::pair<Icon, gui::Color> {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, f::Ok> || std::is_same_v<V, f::Found>)
                return {Icon::CircleCheck, colour(t.ok)};
            else if constexpr (std::is_same_v<V, f::NotIt> || std::is_same_v<V, f::Broken>)
                return {Icon::CircleAlert, colour(t.danger)};
            else if constexpr (std::is_same_v<V, f::NoJava>)
                return row.need.kind == NeedKind::Dependency ? std::pair{Icon::Circle, colour(t.muted)}
                                                             : std::pair{Icon::CircleAlert, colour(t.attention)};
            else if constexpr (std::is_same_v<V, f::Blocked>)
                return {Icon::CircleAlert, colour(t.attention)};
            else
                return {Icon::Circle, colour(t.muted)};
        },
        row.finding);
}

// Turns a null result into an empty optional, so a value that is present can be followed without
// another test. The pointer leads into pins, so that list must live as long as the result is used.
std::optional<const manifest::Pin*> pin_for(const std::vector<manifest::Pin>& pins, std::string_view adapter,
                                            std::string_view field) {
    if (const auto* pin = manifest::find_pin(pins, adapter, field))
        return pin;
    return std::nullopt;
}

// The note of a pinned tool that this build cannot fetch.
std::string by_hand(const manifest::Pin& pin) {
    return fmt::format("Install {} {} by hand, then choose it here — this build carries no download address for it.",
                       pin.name, pin.version);
}

// "{what} · from {host}", word for word as the wizard's other texts.
std::string source_note(std::string_view what, std::string_view host) {
    return fmt::format("{} · from {}", what, host);
}

// Tells whether installing means compiling on this computer. A Make recipe counts just when at
// least one of its pieces is really made; one whose pieces are all ready-made is a plain download.
// It decides the button's wording and whether a missing compiler withholds the offer.
bool builds_here(const manifest::Pin& pin) {
    if (pin.recipe == manifest::RecipeKind::Compile)
        return true;
    if (pin.recipe == manifest::RecipeKind::Make)
        for (const auto& piece : pin.pieces)
            if (piece.make)
                return true;
    return false;
}

// The address alone is not enough, as several fields can share one download. Comparing adapter and
// field too keeps the progress on the row where the install was started.
bool installing(const wizard_flow::Wizard& w, const manifest::Pin& pin) {
    return w.install && w.install->pin.url == pin.url && w.install->pin.adapter_id == pin.adapter_id &&
           w.install->pin.field_key == pin.field_key;
}

Element fetch_button(const StudioApp& app, const wizard_flow::Wizard& w, const manifest::Pin& pin,
                     std::string_view adapter, std::string_view field, float s) {
    // Any running install takes the message away, but just the pin being installed shows its
    // progress as the label. The others are given no slot, so they keep their "Download" text.
    return button(fmt::format("wizard-install-{}-{}", adapter, field),
                  fetch_label(pin, installing(w, pin) ? w.install : std::nullopt), colour(app.theme.accent), s,
                  w.install ? std::nullopt
                            : std::optional(send(wm::Install{std::string(adapter), std::string(field)})));
}

std::optional<Element> progress_bar(const StudioApp& app, const wizard_flow::Wizard& w, const manifest::Pin& pin,
                                    float s) {
    if (!installing(w, pin))
        return std::nullopt;
    const auto& t = app.theme;
    double received = w.install->progress ? static_cast<double>(w.install->progress->bytes) : 0.0;
    // A pin that states no size would divide by zero, so it stays at an empty bar. The upper limit
    // keeps the bar within its track when more bytes arrive than the pin states.
    double fraction = pin.bytes == 0 ? 0.0 : std::min(received / static_cast<double>(pin.bytes), 1.0);
    // Counted in thousandths of the width. With 25 MB of 40 MB the fraction is 0.625, so the
    // filled part gets 625 portions and the rest 375.
    auto done = static_cast<std::uint16_t>(fraction * 1000);
    auto track = gui::ContainerStyle{.background = colour(t.surface_2),
                                     .border = gui::Border{gui::Color::transparent(), 0.0f, gui::Radius::all(3.0f)}};
    auto bar = gui::ContainerStyle{.background = colour(t.accent),
                                   .border = gui::Border{gui::Color::transparent(), 0.0f, gui::Radius::all(3.0f)}};
    auto row = gui::row<app::Message>();
    // A part with no width is left out instead of being given a portion of zero: at 0 just the
    // empty part is drawn, at 1000 just the filled one.
    if (done > 0)
        row.push(gui::container(Element(gui::space()))
                     .width(gui::Length::fill_portion(done))
                     .height(gui::Length::fixed(6 * s))
                     .style(bar));
    if (done < 1000)
        row.push(gui::container(Element(gui::space()))
                     .width(gui::Length::fill_portion(static_cast<std::uint16_t>(1000 - done)))
                     .height(gui::Length::fixed(6 * s)));
    return Element(
        gui::container(Element(row)).width(gui::Length::fill()).height(gui::Length::fixed(6 * s)).style(track));
}

Element actions(const StudioApp& app, const wizard_flow::Wizard& w, const wizard::MachineSetup& plan,
                const wizard::Row& row, Seen& seen, const std::vector<manifest::Pin>& pins, float s) {
    const auto& t = app.theme;
    auto column = gui::column<app::Message>().spacing(4);
    auto buttons = studio::view::flow<app::Message>().spacing(8).line_spacing(6);
    std::optional<std::string> withheld;
    // One blocked item can hold up several rows. The item's path goes into seen under a tag of its
    // own, so just the first of those rows gets the Allow button.
    if (const auto* blocked = std::get_if<f::Blocked>(&row.finding))
        if (seen.insert({"quarantine", blocked->item.string()}).second)
            buttons.push(button(
                fmt::format("wizard-allow-{}-{}", row.need.adapter, row.need.field),
                fmt::format("Allow {}'s tools", discovery::quarantine::name(blocked->item)), colour(t.accent), s,
                w.install
                    ? std::nullopt
                    : std::optional(send(wm::Allow{std::string(row.need.adapter), std::string(row.need.field)}))));
    auto offer = row.download(w.installed, pins);
    // Two rows offer the same download when both address and checksum agree. The later row loses
    // its button, and with it the source line below.
    if (offer && !seen.insert({offer->url, offer->sha256}).second)
        offer.reset();
    // Comes after the seen test, so a download shared by several rows gives its reason once, at
    // the first row, and not on each of them.
    if (offer && builds_here(*offer) && w.no_compiler) {
        withheld = *w.no_compiler;
        offer.reset();
    }
    if (offer)
        buttons.push(fetch_button(app, w, *offer, row.need.adapter, row.need.field, s));
    buttons.push(button(fmt::format("wizard-choose-{}-{}", row.need.adapter, row.need.field), "Choose installed tool…",
                        colour(t.accent), s,
                        w.install ? std::nullopt
                                  : std::optional(send(wm::Browse{w.machine, std::string(row.need.adapter),
                                                                  std::string(row.need.field)}))));
    column.push(buttons);
    if (w.allow_note && w.allow_note->adapter == row.need.adapter && w.allow_note->field == row.need.field)
        column.push(label(w.allow_note->text, 12 * s, w.allow_note->success ? colour(t.ok) : colour(t.danger)));
    // Looks up the row's own pin and not the offer, so the bar does not depend on the offer still
    // being there.
    if (auto pin = pin_for(pins, row.need.adapter, row.need.field))
        if (auto bar = progress_bar(app, w, **pin, s))
            column.push(*bar);
    if (offer) {
        // Collects the labels of the plan's rows that this one download serves, normally including
        // this row. Up to one label gives "label version"; with three rows the line reads "name
        // version (first, second, third)", which tells why the other rows have no button.
        std::vector<std::string> sharing;
        for (const auto& other : plan.rows)
            if (auto p = pin_for(pins, other.need.adapter, other.need.field); p && (*p)->url == offer->url)
                sharing.push_back((*p)->label);
        std::string what = sharing.size() <= 1
                               ? fmt::format("{} {}", offer->label, offer->version)
                               : fmt::format("{} {} ({})", offer->name, offer->version, fmt::join(sharing, ", "));
        column.push(label(source_note(what, manifest::vendor_host(offer->url)), 11 * s, colour(t.muted)));
    }
    // The missing compiler is the more useful reason, so it goes first. The note on installing by
    // hand appears just when there is no download for the pin and no usable tool has been found
    // either.
    if (withheld)
        column.push(label(*withheld, 12 * s, colour(t.accent_3)));
    else if (auto pin = pin_for(pins, row.need.adapter, row.need.field);
             pin && !(*pin)->downloadable() && !discovery::usable(row.finding))
        column.push(label(by_hand(**pin), 12 * s, colour(t.muted)));
    return column;
}

// A smaller, indented version of a tool's block, with prefix telling whether the tool is needed or
// optional. It uses the caller's seen, so a download already offered higher up isn't offered again
// here.
Element dependency_block(const StudioApp& app, const wizard_flow::Wizard& w, const wizard::MachineSetup& plan,
                         const wizard::Row& row, Seen& seen, std::string_view prefix,
                         const std::vector<manifest::Pin>& pins, float s) {
    const auto& t = app.theme;
    auto [icon, icon_colour] = status_icon(t, row);
    auto column = gui::column<app::Message>().spacing(4);
    column.push(gui::row<app::Message>({Element(ui::icons::tinted(icon, icon_colour, 13 * s)),
                                        label(fmt::format("{}: {}", prefix, row.need.label), 13 * s, colour(t.fg)),
                                        ui::help<app::Message>(row.need.explanation, t, s)})
                    .spacing(8));
    column.push(label(status_line(row), 12 * s, discovery::failure(row.finding) ? colour(t.danger) : colour(t.muted)));
    // A path in the settings goes before an installed Java, so installing a newer one would change
    // nothing while it is set. The hint says so, and is left out when no path is set.
    if (std::holds_alternative<f::TooOld>(row.finding) && w.tool_setting(row.need.adapter, row.need.field))
        column.push(
            label("This Java is set in Settings ▸ Machine, so Studio uses it even once Temurin 21 is installed. "
                  "Clear that path, or choose a newer Java.",
                  12 * s, colour(t.accent_3)));
    column.push(actions(app, w, plan, row, seen, pins, s));
    return gui::container(Element(column)).padding(gui::Padding{0, 0, 0, 18 * s});
}

// Looks among the toolchains first and then the run adapters, so an id known to both is answered
// by the toolchain. Null means that the adapter is unknown or has no such key. The result points
// into the adapter's schema and is not the caller's to free.
const build::SettingField* schema_field(std::string_view adapter, std::string_view key) {
    std::span<const build::SettingField> fields;
    if (const auto* toolchain = build::toolchain(adapter))
        fields = toolchain->settings_schema();
    else if (const auto* runner = build::run_adapter(adapter))
        fields = runner->settings_schema();
    for (const auto& field : fields)
        if (field.key == key)
            return &field;
    return nullptr;
}

} // namespace

std::string fetch_label(const manifest::Pin& pin, const std::optional<wizard_flow::InstallSlot>& install) {
    std::string what = fmt::format("{} {}", pin.name, pin.version);
    // Compares the address alone; fetch_button has already checked adapter and field and passes no
    // slot for a pin that isn't being installed.
    if (!install || install->pin.url != pin.url)
        return fmt::format("{} {}", builds_here(pin) ? "Download & build" : "Download", what);
    // An install that has just started has not reported yet, so a default Progress stands in until
    // poll copies the first report.
    auto progress = install->progress.value_or(manifest::Progress{});
    switch (progress.phase) {
    case manifest::Phase::Downloading:
        // Megabytes of a million bytes: 12,500,000 of 40,000,000 bytes reads "12.5 of 40.0 MB".
        return fmt::format("Downloading {} — {:.1f} of {:.1f} MB", what, static_cast<double>(progress.bytes) / 1e6,
                           static_cast<double>(pin.bytes) / 1e6);
    case manifest::Phase::Verifying:
        return fmt::format("Verifying {}…", what);
    case manifest::Phase::Unpacking:
        return fmt::format("Unpacking {}…", what);
    case manifest::Phase::Building:
        return fmt::format("Building {} on this computer…", what);
    }
    // Reached just for a phase the switch does not name; the button then shows the bare name and
    // version.
    return what;
}

// One sentence for each kind of finding. The last branch takes whatever has no branch of its own,
// so a new kind of finding compiles and reads "Not set up yet." until it gets one.
std::string status_line(const wizard::Row& row) {
    const std::string tool(row.probe != nullptr ? row.probe->label : row.need.label);
    return std::visit(
        [&](const auto& v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, f::Ok>)
                return v.version ? fmt::format("Ready — {} {}", tool, *v.version)
                                 : fmt::format("Ready — {} is installed and runs", tool);
            else if constexpr (std::is_same_v<V, f::Found>)
                return fmt::format("Installed — {}", v.detail);
            else if constexpr (std::is_same_v<V, f::NotIt>)
                return "That file ran, and it is not this tool. Choose another one.";
            else if constexpr (std::is_same_v<V, f::Broken>)
                return fmt::format("Found it, but it would not run: {}", v.message);
            else if constexpr (std::is_same_v<V, f::NoJava>)
                return row.need.kind == NeedKind::Dependency ? "Java is not installed on this computer."
                                                             : "Waiting for the Java runtime below.";
            else if constexpr (std::is_same_v<V, f::TooOld>) {
                // Three cases, as the version may be missing, readable or not understood. A major
                // of 17 gives "Java 17 is older than Java 21"; text without a major is quoted as
                // it stands, and no version at all gets a sentence without a quote.
                if (!v.version)
                    return fmt::format("Studio cannot tell which Java this is, and it is tested with Java {} or newer.",
                                       tested_java);
                if (auto major = discovery::java::major(*v.version))
                    return fmt::format("Java {} is older than Java {}, the version Studio is tested with.", *major,
                                       tested_java);
                return fmt::format("Studio cannot tell which Java “{}” is, and it is tested with Java {} or newer.",
                                   *v.version, tested_java);
            } else if constexpr (std::is_same_v<V, f::Blocked>)
                return "This system blocked this tool because it was downloaded in a web browser.";
            else
                return "Not set up yet.";
        },
        row.finding);
}

Element tool_block(const StudioApp& app, const wizard_flow::Wizard& w, const wizard::MachineSetup& plan,
                   const wizard::Row& row, Seen& seen) {
    const auto& t = app.theme;
    const float s = dialogs::dialog_scale(app.font_size);
    // Kept in a local for the whole block, since the pointers pin_for returns lead into it. All
    // parts of the block thus work from one list.
    const auto pins = app.setup_wizard.services.pins();
    auto [icon, icon_colour] = status_icon(t, row);
    auto column = gui::column<app::Message>().spacing(4);
    column.push(gui::row<app::Message>(
                    {Element(ui::icons::tinted(icon, icon_colour, 15 * s)),
                     label(std::string(row.need.label), 15 * s, colour(t.fg)),
                     label(std::string(row.probe != nullptr ? row.probe->label : ""), 12 * s, colour(t.muted)),
                     ui::help<app::Message>(row.need.explanation, t, s)})
                    .spacing(8));
    column.push(label(status_line(row), 12 * s, icon_colour));
    const bool usable = discovery::usable(row.finding);
    if (usable)
        if (auto path = discovery::path_of(row.finding))
            column.push(label(path->string(), 11 * s, colour(t.muted)));
    // Just a remark: an untested version stays usable and keeps its buttons.
    if (row.version_check && !row.version_check->tested)
        column.push(label(fmt::format("You have {}; Studio was tested with {}. That usually works.",
                                      row.version_check->found, row.version_check->known),
                          11 * s, colour(t.muted)));
    // Drawn before the dependency and companions below, so a download they share with the tool
    // gets its button here.
    column.push(actions(app, w, plan, row, seen, pins, s));
    if (auto pin = pin_for(pins, row.need.adapter, row.need.field); pin && (*pin)->also_needs)
        column.push(label(fmt::format("Still needed after installing {}: {}.", (*pin)->name, *(*pin)->also_needs),
                          12 * s, colour(t.accent_3)));
    if (auto note = emulator_note(row.need.adapter); !note.empty() && row.need.kind == NeedKind::Emulator)
        column.push(label(std::string(note), 12 * s, colour(t.muted)));
    if (row.need.kind == NeedKind::Emulator && usable)
        column.push(button(fmt::format("wizard-open-{}", row.need.adapter), "Open emulator", colour(t.accent), s,
                           send(wm::OpenEmulator{std::string(row.need.adapter)})));
    // Shows the first dependency listed for this adapter and stops there; a second one in the plan
    // would not be drawn.
    for (const auto& other : plan.rows)
        if (other.need.kind == NeedKind::Dependency && other.need.adapter == row.need.adapter) {
            column.push(dependency_block(app, w, plan, other, seen, "Needs", pins, s));
            break;
        }
    // A companion's own block skips this, or it would list the companions of its adapter again,
    // itself among them.
    if (row.need.kind != NeedKind::Companion)
        for (const auto* companion : plan.companions_for(row.need.adapter))
            column.push(dependency_block(app, w, plan, *companion, seen, "Optional", pins, s));
    // Paths come up once the tool works, as there is little use in choosing a configuration for a
    // tool that isn't there.
    if (usable)
        for (const auto& setting : path_settings) {
            if (setting.adapter != row.need.adapter)
                continue;
            // The schema decides whether the setting exists. Without a field there is no label or
            // kind to draw, so the entry is skipped.
            const auto* field = schema_field(setting.adapter, setting.key);
            if (field == nullptr)
                continue;
            auto block = gui::column<app::Message>().spacing(4);
            block.push(gui::row<app::Message>({label(std::string(field->label), 13 * s, colour(t.fg)),
                                               ui::help<app::Message>(setting.help, t, s)})
                           .spacing(8));
            const std::pair<std::string, std::string> key{std::string(setting.adapter), std::string(setting.key)};
            const bool installed = std::ranges::find(w.installed, key) != w.installed.end();
            auto value = w.tool_setting(setting.adapter, setting.key);
            auto pin = pin_for(pins, setting.adapter, setting.key);
            // The order is the rule: a path the user has set wins over Studio's own install, and
            // just when there is neither does the text say whether Run needs it.
            if (value)
                block.push(label(*value, 11 * s, colour(t.ok)));
            else if (installed && pin)
                block.push(label(fmt::format("Installed by Studio — {}",
                                             manifest::install_path(**pin, manifest::root_for(**pin)).string()),
                                 11 * s, colour(t.ok)));
            else if (field->required)
                block.push(label("Not set — ▶ Run needs this.", 11 * s, colour(t.accent_3)));
            else
                block.push(label("Not set.", 11 * s, colour(t.muted)));
            auto buttons = studio::view::flow<app::Message>().spacing(8).line_spacing(6);
            // Offered just while nothing fills the setting. Here, unlike in the rows above, the
            // seen set is not asked, so the button does not depend on what was offered before.
            const bool offered = pin && !value && !installed && (*pin)->downloadable();
            if (offered)
                buttons.push(fetch_button(app, w, **pin, setting.adapter, setting.key, s));
            // Sets the wording of the button and nothing more. The Browse message carries no kind;
            // the update chooses the dialog from the key, so the two must agree.
            const bool folder = field->kind == build::SettingKind::Folder;
            buttons.push(
                button(fmt::format("wizard-choose-{}-{}", key.first, key.second),
                       folder ? "Choose folder…" : "Choose file…", colour(t.accent), s,
                       w.install ? std::nullopt : std::optional(send(wm::Browse{w.machine, key.first, key.second}))));
            block.push(buttons);
            if (pin)
                if (auto bar = progress_bar(app, w, **pin, s))
                    block.push(*bar);
            // An offered pin names its source. A pin with no download gets the note on installing
            // by hand instead, but just while the setting has neither a value nor an install.
            if (offered)
                block.push(label(source_note(fmt::format("{} {}", (*pin)->label, (*pin)->version),
                                             manifest::vendor_host((*pin)->url)),
                                 11 * s, colour(t.muted)));
            else if (pin && !value && !installed)
                block.push(label(by_hand(**pin), 11 * s, colour(t.muted)));
            column.push(gui::container(Element(block)).padding(gui::Padding{0, 0, 0, 18 * s}));
        }
    return column;
}

} // namespace studio::app::wizard_view

/*
 * Builds the rows of a pane's context menu for one entry. `context_entries` sets the order and
 * combines what is known so far: the file's head, whether a default app may open it, the run facts
 * and the capabilities of both panes. Most actions that do not apply stay in the menu as disabled
 * rows with a reason. `live` wraps a row's action in a message to the context menu, while
 * `unavailable` carries a reason and no action. The head and the opener decision may still be
 * pending, so the same entry can give different rows on a later call.
 */
#include <file_manager/app/app.hpp>
#include <file_manager/app/chrome/styles.hpp>
#include <file_manager/app/context/context_menu.hpp>
#include <file_manager/app/open_files.hpp>

#include <fmt/format.h>

namespace file_manager::app::context {

namespace {

using Variant = emulators::FileKind::Variant;

std::string shown(std::string_view symbols) {
    return chrome::key_label(symbols);
}

const std::string double_click = "double-click";

// Names the machine a kind belongs to. Kinds not listed, such as a SID tune or a D81 image, fall
// to the C64 Ultimate.
std::string machine_label(Variant kind) {
    switch (kind) {
    case Variant::Mega65Program:
        return "MEGA65";
    case Variant::OtherProgram:
        return "Machine";
    case Variant::AmigaExecutable:
    case Variant::AdfImage:
    case Variant::HdfImage:
        return "Apollo";
    default:
        return "C64 Ultimate";
    }
}

// Why no machine is sure to run the kind, none when one is.
std::optional<std::string> machine_refusal(const emulators::FileKind& kind) {
    switch (kind.variant) {
    case Variant::OtherProgram:
        // The address is padded to four hex digits, so 1024 is shown as $0400, in the same form as
        // the two addresses it is compared with.
        return fmt::format("It loads at ${:04X}, not at a C64's $0801 or a MEGA65's $2001, so no machine is sure "
                           "to run it",
                           kind.load_address);
    case Variant::AdfImage:
    case Variant::HdfImage:
        return "Running an Amiga disk image on the machine is not built yet";
    default:
        return std::nullopt;
    }
}

Message choose(Message action) {
    // The shared pointer lets one Message carry another inside it, and copies of the row share the
    // same action.
    return msg::Context{context_msg::Choose{std::make_shared<const Message>(std::move(action))}};
}

bool has_target(const PaneState& pane) {
    return !pane.selection.empty() || pane.cursor.has_value();
}

// Null when the pane has no cursor, so callers must test the result before using it.
const Entry* cursor_entry(const PaneState& pane) {
    return pane.cursor ? pane.entry(*pane.cursor) : nullptr;
}

// Turns the state of the head into run rows. While it is being read, or if reading failed, there
// is a single disabled row; once it is known, `run_rows` takes over.
std::vector<ContextEntry> head_run_rows(PaneId pane, const Entry& entry, const FileHead& head, bool local,
                                        const RunFacts& run) {
    const bool image = entry.kind == EntryKind::DiskImage;
    // A double-click on an image opens it as a folder would, so running it is shown with a key
    // instead.
    const std::string run_shortcut = image ? shown("⌘R") : double_click;
    if (std::holds_alternative<file_head::Reading>(head)) {
        return {unavailable("Run", run_shortcut, "Reading the file…")};
    }
    if (const auto* failed = std::get_if<file_head::Unreadable>(&head)) {
        return {unavailable("Run", run_shortcut, fmt::format("Could not read it: {}", failed->error.message))};
    }
    const auto& known = std::get<file_head::Known>(head);
    // With no recognised kind, an image still gets a row that says why it cannot boot, while other
    // entries get no run row.
    if (!known.kind) {
        if (image) {
            return {unavailable("Run", shown("⌘R"), "Booting this kind of image is not built yet")};
        }
        return {};
    }
    return run_rows(pane, entry, *known.kind, local, run);
}

} // namespace

ContextEntry live(std::string label, std::optional<std::string> shortcut, std::optional<std::string> hint,
                  Message action) {
    return ui::context_menu::Item<Message>{
        std::move(label), std::move(shortcut),
        ui::context_menu::Enabled<Message>{std::move(hint), choose(std::move(action))}};
}

ContextEntry unavailable(std::string label, std::optional<std::string> shortcut, std::string reason) {
    return ui::context_menu::Item<Message>{std::move(label), std::move(shortcut),
                                           ui::context_menu::Disabled{std::move(reason)}};
}

// Used for the disabled row as well, so the wording follows the pane's delete mode whether or not
// deleting is possible.
std::string delete_label(const PaneState& pane) {
    switch (delete_mode_for(pane)) {
    case DeleteMode::Trash:
        return "Move to Trash";
    case DeleteMode::Permanent:
        return "Delete permanently";
    default:
        return "Delete";
    }
}

// Returns two rows, one for the emulator and one for the machine, each live or disabled on its
// own. A local AmigaExecutable, for example, gets "Run in" with the emulator's name, or "Run in…"
// without one, followed by "Run on Apollo".
std::vector<ContextEntry> run_rows(PaneId pane, const Entry& entry, const emulators::FileKind& kind, bool local,
                                   const RunFacts& run) {
    const std::string run_shortcut = entry.kind == EntryKind::DiskImage ? shown("⌘R") : double_click;
    // The message names no entry: running acts on the cursor, so it is the cursor and not `entry`
    // that decides what starts.
    const Message run_cursor = msg::Run{run_msg::RunCursor{}};
    (void)pane;
    std::vector<ContextEntry> rows;
    // The emulator row.
    if (kind.variant == Variant::SidTune) {
        rows.push_back(unavailable("Play in emulator", shown("⌘R"), "Local SID playback is not configured"));
    } else {
        // These two kinds do not settle which machine they are for, so the label stays "Run in…"
        // even when an emulator is known, and the hint says a question follows.
        const bool asks = kind.variant == Variant::OtherProgram || kind.variant == Variant::D81Image;
        const std::string label =
            asks || !run.emulator ? std::string("Run in…") : fmt::format("Run in {}", *run.emulator);
        if (!local) {
            rows.push_back(unavailable(label, run_shortcut, "Only a file on this computer runs in an emulator yet"));
        } else if (asks) {
            rows.push_back(live(label, run_shortcut, std::string("Asks which machine it is for"), run_cursor));
        } else {
            rows.push_back(live(label, run_shortcut, run.emulator_hint, run_cursor));
        }
    }
    // The machine row.
    const std::string machine = machine_label(kind.variant);
    // Tested before `local`, so a remote ADF image gives the reason that would still hold after
    // copying it to this computer.
    if (auto reason = machine_refusal(kind)) {
        rows.push_back(unavailable(fmt::format("Run on {}", machine), std::nullopt, std::move(*reason)));
    } else if (!local) {
        rows.push_back(unavailable(fmt::format("Run on {}", machine), std::nullopt,
                                   "Only a file on this computer runs on a machine yet"));
    } else {
        // A SID tune reaches this point when it is local, and gets "Play on C64 Ultimate" although
        // its emulator row is disabled.
        const char* verb = kind.variant == Variant::SidTune ? "Play" : "Run";
        rows.push_back(live(fmt::format("{} on {}", verb, machine), shown("⌥") + double_click, run.machine_hint,
                            msg::Run{run_msg::RunCursorOnMachine{}}));
    }
    return rows;
}

std::vector<ContextEntry> context_entries(const App& app, PaneId side, const Entry& entry, const FileHead& head,
                                          const std::optional<OpenerRefusal>& opener, const RunFacts& run) {
    const PaneState& pane = app.pane(side);
    const PaneState& other = app.pane(other_pane(side));
    // Empty when the entry has no path on this computer; its presence is what the rows below mean
    // by local.
    const auto local = entry_local_path(*app.router, entry.id);
    const Capabilities& offered = pane.location.capabilities;
    std::vector<ContextEntry> rows;

    if (entry.kind == EntryKind::DiskImage || entry.kind == EntryKind::Folder) {
        rows.push_back(live("Open", double_click, std::nullopt, msg::OpenEntry{side, entry.id}));
    }
    for (auto& row : head_run_rows(side, entry, head, local.has_value(), run)) {
        rows.push_back(std::move(row));
    }
    if (entry.kind != EntryKind::Folder) {
        const Entry* at_cursor = cursor_entry(pane);
        const bool bytes = entry.kind == EntryKind::File || entry.kind == EntryKind::DiskImage;
        const bool cursor_bytes =
            at_cursor != nullptr && (at_cursor->kind == EntryKind::File || at_cursor->kind == EntryKind::DiskImage);
        // The viewer message carries just the pane, so the test looks at the entry under the
        // cursor. The reason in the disabled row is worded from the clicked entry.
        if (cursor_bytes && offered.supports(Capability::Read)) {
            rows.push_back(live("Open in Hex Viewer", std::nullopt, std::nullopt, msg::Hex{hex_msg::OpenViewer{side}}));
        } else {
            rows.push_back(unavailable("Open in Hex Viewer", std::nullopt,
                                       bytes ? "This location cannot read files"
                                             : "A link or special file has no bytes of its own"));
        }
    }

    // The editor and the default application.
    if (local && opener && *opener) {
        // `opener` has three states: empty while the decision is pending, holding an empty refusal
        // when opening is allowed, and holding a reason when it is not. A reason replaces the
        // whole group, so the editor row is left out too.
        rows.push_back(unavailable("Open with Default App", std::nullopt, **opener));
    } else {
        const auto* known = std::get_if<file_head::Known>(&head);
        // Offered for a file whose head is known, has no runnable kind and was judged fit for the
        // editor. Double-click is shown on this row and then not on the default app.
        if (known != nullptr && !known->kind && known->opens_in_editor) {
            rows.push_back(live("Open in Editor", double_click, std::nullopt, msg::OpenEntry{side, entry.id}));
        }
        if (!local) {
            rows.push_back(unavailable("Open with Default App", std::nullopt,
                                       "Only a file on this computer opens in another app"));
        } else if (!opener) {
            // Whether opening it could run it is being decided off the interface thread.
            rows.push_back(unavailable("Open with Default App", std::nullopt, "Reading the file…"));
        } else {
            // Shows double-click here just when no other row claims it: a plain file with a known
            // head, not meant for the editor, and either of no kind or a SID tune. A SID tune's
            // emulator row shows ⌘R for that reason.
            const bool by_double_click = entry.kind == EntryKind::File && known != nullptr && !known->opens_in_editor &&
                                         (!known->kind || known->kind->variant == Variant::SidTune);
            rows.push_back(live("Open with Default App", by_double_click ? std::optional(double_click) : std::nullopt,
                                std::nullopt, msg::Context{context_msg::OpenWithDefaultApp{side}}));
        }
    }
    rows.push_back(ui::menu::Separator{});

    // Rename needs an entry under the cursor; a selection alone is not enough. If the location
    // could rename but there is no such entry, the reason is the general one.
    if (cursor_entry(pane) != nullptr && offered.supports(Capability::Rename)) {
        rows.push_back(live("Rename…", "F2", std::nullopt, msg::BeginRename{side}));
    } else {
        rows.push_back(unavailable("Rename…", "F2",
                                   offered.supports(Capability::Rename)
                                       ? std::string("Not available here")
                                       : fmt::format("'{}' cannot {}.", pane.location.name, "rename")));
    }
    // Either way of deleting is enough here, and `delete_label` tells the user which one applies.
    const bool deletes = offered.supports(Capability::Trash) || offered.supports(Capability::DeletePermanently);
    if (has_target(pane) && deletes) {
        rows.push_back(live(delete_label(pane), "Delete", std::nullopt, msg::BeginDelete{side}));
    } else {
        rows.push_back(
            unavailable(delete_label(pane), "Delete", fmt::format("'{}' cannot delete.", pane.location.name)));
    }
    // Copy and move depend on what the other pane's location can take in, not on this one. If that
    // capability is missing, the reason names the other location, as in "'Disk' cannot take a
    // copy."; if there is just nothing to transfer, it is the general one.
    auto transfer_row = [&](std::string label, std::string key, Capability needed, std::string_view verb,
                            TransferAction action) {
        if (has_target(pane) && other.location.capabilities.supports(needed)) {
            rows.push_back(live(std::move(label), std::move(key), std::nullopt, msg::BeginTransfer{side, action}));
        } else {
            rows.push_back(unavailable(std::move(label), std::move(key),
                                       other.location.capabilities.supports(needed)
                                           ? std::string("Not available here")
                                           : fmt::format("'{}' cannot {}.", other.location.name, verb)));
        }
    };
    transfer_row("Copy to the Other Pane", "F5", Capability::CopyInto, "take a copy", TransferAction::Copy);
    transfer_row("Move to the Other Pane", "F6", Capability::MoveInto, "take a move", TransferAction::Move);
    return rows;
}

} // namespace file_manager::app::context

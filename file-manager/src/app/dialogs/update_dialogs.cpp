/*
 * Opens, edits and closes the file manager's dialogs and passes the user's choices about jobs and
 * conflicts to the queue. A begin message makes its pane the active one, checks the selection and
 * what the location supports, and only then replaces app.dialog; a refusal shows a notice and
 * leaves any open dialog alone. Later input messages change the open dialog in place and do
 * nothing if a different kind is open. When an operation finishes, both panes are listed again,
 * with the new entry selected where the pane shows its folder.
 */
#include "app/update_arms.hpp"

#include <file_manager/disk_image/disk_image_provider.hpp>

#include <core/utf8.hpp>

#include <fmt/format.h>

namespace file_manager::app::arms {

namespace {

std::string_view action_word(TransferAction action) {
    return action == TransferAction::Copy ? "copy" : "move";
}

// Whether a file going into a disk image needs a Commodore type chosen for it.
bool needs_file_type(const Entry& entry) {
    // Folders are ruled out before their names are looked at, so a selection of folders alone
    // never asks for a type.
    if (entry.kind == EntryKind::Folder) {
        return false;
    }
    // The test for valid UTF-8 has to come first: split_import is then never given a name that
    // fails it, and such a name counts as needing a type.
    return !core::utf8::is_valid(entry.host_name) || !disk_image::split_import(entry.host_name).file_type;
}

// Runs the edit only while a dialog of the given kind is open, so a message that arrives after it
// was closed or replaced changes nothing. The edit receives a reference into app.dialog and must
// not reset or replace it.
template <class Dialog, class F> Task edit_dialog(App& app, F&& edit) {
    if (app.dialog) {
        if (auto* open = std::get_if<Dialog>(&*app.dialog)) {
            edit(*open);
        }
    }
    return Task::none();
}

// The entry to select once the pane lists again: the first created path, when it lies directly in the
// local folder the pane shows.
std::optional<EntryId> entry_to_reveal(const App& app, PaneId side, const msg::OperationFinished& finished) {
    if (!finished.result || finished.changed.created.empty()) {
        return std::nullopt;
    }
    const Location& shown = app.pane(side).location;
    if (shown.id.provider != app.local->id()) {
        return std::nullopt;
    }
    const std::filesystem::path& made = finished.changed.created.front();
    // Paths are compared as written, without asking the disk. With /a/b shown, /a/b/c is revealed,
    // while /a/b/c/d is not, because its parent is /a/b/c.
    if (made.parent_path() != path_of(shown.id)) {
        return std::nullopt;
    }
    return EntryId{shown.id, made.native()};
}

} // namespace

Task Handler::operator()(msg::BeginRename begin) {
    app.active = begin.pane;
    const PaneState& pane = app.pane(begin.pane);
    // A cursor can be set and still have no entry behind it, so both cases end in the same notice.
    const Entry* entry = pane.cursor ? pane.entry(*pane.cursor) : nullptr;
    if (entry == nullptr) {
        app.notify(attention("Select an entry to rename."));
        return Task::none();
    }
    if (auto reason = refused(pane, Capability::Rename, "rename")) {
        app.notify(attention(std::move(*reason)));
        return Task::none();
    }
    app.card = Card::None;
    app.dialog = dialog::Rename{*entry, entry->name, begin.pane};
    const gui::Id field("fm-mutation-name");
    // The id has to match the one on the dialog's name field, or neither task finds its target.
    // Selecting the whole name lets the first key typed replace it.
    return Task::batch({gui::focus(field), gui::select_all(field)});
}

Task Handler::operator()(msg::BeginDelete begin) {
    app.active = begin.pane;
    const PaneState& pane = app.pane(begin.pane);
    auto entries = pane.selected_entries();
    if (entries.empty()) {
        app.notify(attention("Select an entry to delete."));
        return Task::none();
    }
    // The mode is settled once, from the pane as it is now, and is kept in the dialog beside the
    // entries it was chosen for.
    const DeleteMode mode = delete_mode_for(pane);
    if (mode == DeleteMode::Unsupported) {
        app.notify(attention(fmt::format("'{}' does not support deleting.", pane.location.display_path)));
        return Task::none();
    }
    app.card = Card::None;
    app.dialog = dialog::Delete{std::move(entries), begin.pane, mode};
    return Task::none();
}

Task Handler::operator()(msg::BeginTransfer begin) {
    app.active = begin.pane;
    auto entries = app.pane(begin.pane).selected_entries();
    const std::string_view word = action_word(begin.action);
    if (entries.empty()) {
        app.notify(attention(fmt::format("Select an entry to {}.", word)));
        return Task::none();
    }
    // This is a copy, so the dialog keeps its target even if the other pane goes elsewhere while
    // the question is open.
    Location destination = app.pane(other_pane(begin.pane)).location;
    const Capability needed = begin.action == TransferAction::Copy ? Capability::CopyInto : Capability::MoveInto;
    if (!destination.capabilities.supports(needed)) {
        app.notify(attention(fmt::format("'{}' does not support {}.", destination.display_path, word)));
        return Task::none();
    }
    // no_file_type keeps the choice closed, since the TransferFileType handler ignores choices
    // while it is set. One entry in need of a type is enough to open it with 0.
    std::uint8_t file_type = no_file_type;
    if (destination.kind == LocationKind::DiskImage && std::any_of(entries.begin(), entries.end(), needs_file_type)) {
        file_type = 0;
    }
    app.card = Card::None;
    app.dialog = dialog::Transfer{std::move(entries), std::move(destination), begin.pane, begin.action, file_type};
    return Task::none();
}

Task Handler::operator()(msg::DialogInput input) {
    if (app.dialog) {
        // The branches are settled at compile time for each dialog kind, so kinds without a name
        // are left untouched. In a Create dialog the refusal is dropped as well, because it was
        // given for the earlier input.
        std::visit(
            [&](auto& open) {
                using D = std::decay_t<decltype(open)>;
                if constexpr (std::is_same_v<D, dialog::Create> || std::is_same_v<D, dialog::Rename>) {
                    open.name = std::move(input.text);
                }
                if constexpr (std::is_same_v<D, dialog::Create>) {
                    open.refusal.reset();
                }
            },
            *app.dialog);
    }
    return Task::none();
}

Task Handler::operator()(msg::DiskIdInput input) {
    // edit_dialog calls the lambda before it returns, so the lambda may hold the local input by
    // reference and move from it.
    return edit_dialog<dialog::Create>(app, [&](dialog::Create& open) {
        open.disk_id = std::move(input.text);
        open.refusal.reset();
    });
}

Task Handler::operator()(msg::DiskNameInput input) {
    return edit_dialog<dialog::Create>(app, [&](dialog::Create& open) {
        open.disk_name = std::move(input.text);
        open.refusal.reset();
    });
}

Task Handler::operator()(msg::ImageFormat format) {
    return edit_dialog<dialog::Create>(app, [&](dialog::Create& open) {
        open.image_format = format.format;
        open.refusal.reset();
    });
}

Task Handler::operator()(msg::ImageFilesystem filesystem) {
    return edit_dialog<dialog::Create>(app, [&](dialog::Create& open) {
        open.filesystem = filesystem.filesystem;
        open.refusal.reset();
    });
}

Task Handler::operator()(msg::TransferFileType type) {
    return edit_dialog<dialog::Transfer>(app, [&](dialog::Transfer& open) {
        // A transfer opened with no_file_type needs no type, and a late choice must not give it
        // one.
        if (open.file_type != no_file_type) {
            open.file_type = type.file_type;
        }
    });
}

Task Handler::operator()(msg::CancelDialog) {
    // Only the question is dropped here; jobs already in the queue go on until CancelJob names
    // them.
    app.dialog.reset();
    return Task::none();
}

Task Handler::operator()(msg::CancelJob cancel) {
    app.queue.cancel(cancel.id);
    return Task::none();
}

Task Handler::operator()(msg::ClearFinished) {
    app.queue.clear_finished();
    return Task::none();
}

Task Handler::operator()(msg::ConflictName name) {
    app.conflict_name = std::move(name.text);
    return Task::none();
}

Task Handler::operator()(msg::ResolveConflict resolve) {
    // The typed name is cleared so that the next conflict starts empty. A new name must therefore
    // already be inside resolve.choice, as it is not read from app.conflict_name here.
    app.conflict_name.clear();
    app.queue.resolve_conflict(std::move(resolve.choice));
    return Task::none();
}

Task Handler::operator()(msg::OperationFinished finished) {
    // Worked out before the reloads, against the folder the pane shows at this moment.
    auto reveal = entry_to_reveal(app, finished.pane, finished);
    // The guard keeps the count from going below zero if a finish arrives with none counted.
    // finish_close comes after it and so sees this operation as done.
    if (app.operations_in_flight > 0) {
        --app.operations_in_flight;
    }
    app.finish_close();
    if (finished.result) {
        app.notify(std::move(*finished.result), NoticeTone::Neutral);
    } else {
        app.notify(failure(std::move(finished.result.error())));
    }
    // Both panes are listed again even after a failure, because an operation may have changed some
    // files before it stopped, and a move changes both sides.
    return Task::batch({app.reload_revealing(finished.pane, std::move(reveal), std::move(finished.cursor_before)),
                        app.reload(other_pane(finished.pane))});
}

} // namespace file_manager::app::arms

/*
 * Draws the card for the dialog that is open, if there is one. Each builder reads the dialog's
 * state, fills a column with text and fields, adds a row of buttons and hands both to finish,
 * which frames them at one shared width. Nothing here changes the app: typing, choosing,
 * confirming and cancelling are sent back as messages, and a later drawing shows the state they
 * led to.
 */
#include "app/chrome/window_parts.hpp"

#include <file_manager/disk_image/disk_image_provider.hpp>

#include <core/utf8.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace file_manager::chrome::window_parts {

namespace {

namespace msg = app::msg;
namespace dialog = app::dialog;

constexpr float dialog_width = 640.0f;

gui::Row<AppMessage> dialog_buttons() {
    return gui::row<AppMessage>().align_items(gui::Align::Center);
}

AppElement cancel_button(const CardContext& card) {
    return button(card, "Cancel (Esc)", ui::to_gui(card.theme.muted), AppMessage(msg::CancelDialog{}));
}

// A row of choice buttons: the chosen one in accent, the others muted.
template <class MakeMessage>
AppElement choices(const CardContext& card, std::initializer_list<const char*> labels, std::size_t chosen,
                   MakeMessage make) {
    // The position of a label is the value sent, so the order of the labels is part of the
    // meaning: in {"OFS", "FFS"} a press on FFS sends 1. A chosen value that matches no position
    // leaves all buttons muted.
    auto row = gui::row<AppMessage>().spacing(6);
    std::size_t i = 0;
    for (const char* label : labels) {
        const auto colour = ui::to_gui(i == chosen ? card.theme.accent : card.theme.muted);
        // The position is narrowed to eight bits, so a row can tell at most 256 choices apart.
        row.push(button(card, label, colour, AppMessage(make(static_cast<std::uint8_t>(i)))));
        ++i;
    }
    return row;
}

// Enter in such a field confirms the whole dialog, as its main button does. Each field passes its
// own id, which keeps the disk name and the disk ID apart as widgets.
AppElement dialog_field(const CardContext& card, std::string placeholder, std::string value, std::string id,
                        std::function<AppMessage(std::string)> on_input) {
    // The colours are taken out first and captured by value, because the style function is called
    // later, when the card reference may no longer be valid.
    const gui::Color surface_2 = ui::to_gui(card.theme.surface_2);
    const gui::Color accent = ui::to_gui(card.theme.accent);
    const gui::Color fg = ui::to_gui(card.theme.fg);
    return gui::text_input<AppMessage>(std::move(placeholder), std::move(value))
        .id(gui::Id(std::move(id)))
        .size(card.t)
        .on_input(std::move(on_input))
        .on_submit(msg::ConfirmDialog{})
        .style([=](gui::TextInputStatus status) { return ui::text_field(surface_2, accent, fg, status); });
}

// The name field shared by the create and rename dialogs. Both send DialogInput, so the receiver
// has to tell from the open dialog whose name is meant.
AppElement mutation_name(const CardContext& card, std::string placeholder, std::string value) {
    return name_input<AppMessage>(
        card.frame(), std::move(placeholder), std::move(value),
        [](std::string text) { return AppMessage(msg::DialogInput{std::move(text)}); },
        AppMessage(msg::ConfirmDialog{}));
}

// Last step of the four builders: it sets the spacing, so a body needs none of its own, and moves
// the title and buttons into the card.
AppElement finish(const CardContext& card, std::string title, gui::Column<AppMessage> body,
                  gui::Row<AppMessage> buttons) {
    body.spacing(10);
    return card_sized<AppMessage>(card.frame(), std::move(title), AppElement(body), std::move(buttons), dialog_width);
}

// Under a field that Create refused, the reason in the danger colour.
void push_refusal(const CardContext& card, const dialog::Create& create, NewImageField field,
                  gui::Column<AppMessage>& body) {
    // A refusal names a single field, so although create_dialog calls this after each field, at
    // most one reason is drawn, right under the field it concerns. The text is one point smaller
    // than the card's.
    if (create.refusal && create.refusal->field == field)
        body.push(AppElement(
            ui::label_text(visible_text(create.refusal->reason), card.t - 1, ui::to_gui(card.theme.danger))));
}

// A folder or file needs only a name. A disk image also asks for a format and a disk name, and the
// format decides which fields follow.
AppElement create_dialog(const CardContext& card, const dialog::Create& create) {
    auto body = gui::column<AppMessage>();
    std::string title;
    if (create.kind != app::CreateKind::DiskImage) {
        title = create.kind == app::CreateKind::Folder ? "Create folder" : "Create file";
        body.push(mutation_name(card, "Name", create.name));
    } else {
        title = "New disk image";
        body.push(body_text(card, "Filename"));
        body.push(mutation_name(card, "Filename — include .d64, .d81 or .adf", create.name));
        push_refusal(card, create, NewImageField::FileName, body);
        body.push(body_text(card, "Format"));
        // The positions are 0 for D64, 1 for D81 and 2 for ADF. The test for 2 below relies on
        // this order, so a format put in front of ADF would break it.
        body.push(choices(card, {"D64", "D81", "ADF · 880 KiB"}, create.image_format,
                          [](std::uint8_t f) { return msg::ImageFormat{f}; }));
        body.push(body_text(card, "Disk name"));
        body.push(dialog_field(card, "Disk name — independent of the filename", create.disk_name, "fm-disk-name",
                               [](std::string text) { return AppMessage(msg::DiskNameInput{std::move(text)}); }));
        push_refusal(card, create, NewImageField::DiskName, body);
        // ADF asks for a filesystem where the other two formats ask for a disk ID. Only the fields
        // on show change here; a disk ID already typed stays in the dialog's state.
        if (create.image_format == 2) {
            body.push(body_text(card, "Filesystem"));
            body.push(choices(card, {"OFS", "FFS"}, create.filesystem,
                              [](std::uint8_t f) { return msg::ImageFilesystem{f}; }));
            body.push(
                note_text(card, "1–30 Latin-1 characters; no /, : or control characters. Data disk, not bootable."));
        } else {
            body.push(body_text(card, "Disk ID"));
            body.push(dialog_field(card, "Disk ID — two characters", create.disk_id, "fm-disk-id",
                                   [](std::string text) { return AppMessage(msg::DiskIdInput{std::move(text)}); }));
            // A refusal of the disk ID is drawn only in this branch, as the ADF form has no such
            // field.
            push_refusal(card, create, NewImageField::DiskId, body);
            body.push(
                note_text(card, "Disk name: 1–16 PETSCII characters. The filename extension must match the format."));
        }
    }
    auto buttons = dialog_buttons();
    buttons.push(button(card, "Create", ui::to_gui(card.theme.accent), AppMessage(msg::ConfirmDialog{})));
    buttons.push(cancel_button(card));
    return finish(card, std::move(title), std::move(body), std::move(buttons));
}

// The field starts from the name held in the dialog's state, so it shows what has been typed so
// far.
AppElement rename_dialog(const CardContext& card, const dialog::Rename& rename) {
    auto body = gui::column<AppMessage>({mutation_name(card, "New name", rename.name)});
    auto buttons = dialog_buttons();
    buttons.push(button(card, "Rename", ui::to_gui(card.theme.accent), AppMessage(msg::ConfirmDialog{})));
    buttons.push(cancel_button(card));
    return finish(card, "Rename", std::move(body), std::move(buttons));
}

// The mode sets the question, the button and the title together, so the wording cannot disagree
// within one card. Confirming sends the same message in both modes; the receiver has to read the
// mode from the dialog.
AppElement delete_dialog(const CardContext& card, const dialog::Delete& remove) {
    const bool trash = remove.mode == app::DeleteMode::Trash;
    const std::size_t n = remove.entries.size();
    std::string text;
    // Only a single entry is named, which also guards front(): an empty list takes the counting
    // branch and never reaches it. Three entries in Trash mode give "Move 3 items to the Trash?".
    if (n == 1) {
        const std::string name = visible_text(remove.entries.front().name);
        text = trash ? fmt::format("Move '{}' to the {}?", name, "Trash")
                     : fmt::format("Permanently delete '{}'? This cannot be undone.", name);
    } else {
        text = trash ? fmt::format("Move {} items to the {}?", n, "Trash")
                     : fmt::format("Permanently delete {} items? This cannot be undone.", n);
    }
    auto body = gui::column<AppMessage>({body_text(card, std::move(text))});
    auto buttons = dialog_buttons();
    buttons.push(button(card, trash ? "Move to Trash" : "Delete permanently", ui::to_gui(card.theme.danger),
                        AppMessage(msg::ConfirmDialog{})));
    buttons.push(cancel_button(card));
    return finish(card, trash ? "Trash" : "Delete", std::move(body), std::move(buttons));
}

// Folders do not count, as they need no file type. A name that is not valid UTF-8 counts at once,
// and the short circuit keeps it away from split_import.
bool names_no_cbm_type(const Entry& entry) {
    if (entry.kind == EntryKind::Folder)
        return false;
    return !core::utf8::is_valid(entry.host_name) || !disk_image::split_import(entry.host_name).file_type;
}

AppElement transfer_dialog(const CardContext& card, const dialog::Transfer& transfer) {
    const bool move = transfer.action == app::TransferAction::Move;
    const std::string verb = move ? "Move" : "Copy";
    const std::string destination = visible_text(transfer.destination.display_path);
    const std::size_t n = transfer.entries.size();
    auto body = gui::column<AppMessage>();
    // As in the delete dialog, front() is used only when there is exactly one entry.
    body.push(body_text(
        card, n == 1 ? fmt::format("{} '{}' to '{}'?", verb, visible_text(transfer.entries.front().name), destination)
                     : fmt::format("{} {} items to '{}'?", verb, n, destination)));
    if (transfer.destination.kind == LocationKind::RetroTarget)
        body.push(note_text(card, "Retro target: nothing is overwritten. A name that already exists offers Skip, "
                                  "Rename incoming or Cancel."));
    // One entry from another provider is enough: with four entries on the destination's provider
    // and one elsewhere, a move shows the note below. A copy does not show it, since it leaves the
    // originals in place.
    const bool across = std::any_of(transfer.entries.begin(), transfer.entries.end(), [&](const Entry& entry) {
        return entry.id.provider() != transfer.destination.id.provider;
    });
    if (move && across)
        body.push(note_text(card, "Across machines a move copies first and removes the original only after everything "
                                  "landed; a move that fails keeps its source."));
    // The dialog's state decides whether the type question appears; the count only words it. With
    // five files of which two names give no type, the note speaks of 2 files.
    if (transfer.file_type != app::no_file_type) {
        const auto count = static_cast<std::size_t>(
            std::count_if(transfer.entries.begin(), transfer.entries.end(), names_no_cbm_type));
        body.push(note_text(card, count == 1
                                      ? std::string("One file's name does not name a CBM type. Import it as:")
                                      : fmt::format("{} files' names do not name a CBM type. Import them as:", count)));
        // The positions 0, 1 and 2 stand for PRG, SEQ and USR, and the chosen one comes back in
        // TransferFileType.
        body.push(choices(card, {"PRG", "SEQ", "USR"}, transfer.file_type,
                          [](std::uint8_t t) { return msg::TransferFileType{t}; }));
    }
    auto buttons = dialog_buttons();
    buttons.push(button(card, verb, ui::to_gui(card.theme.accent), AppMessage(msg::ConfirmDialog{})));
    buttons.push(cancel_button(card));
    return finish(card, verb, std::move(body), std::move(buttons));
}

} // namespace

// Gives nullopt when no dialog is open, so the caller can tell that there is no card to draw.
std::optional<AppElement> dialog_card(const CardContext& card) {
    if (!card.app.dialog)
        return std::nullopt;
    return std::visit(
        [&](const auto& open) -> AppElement {
            using T = std::decay_t<decltype(open)>;
            // The last branch takes whatever the three tests leave over, so a new kind of dialog
            // needs its own test before it or it would be handed to transfer_dialog.
            if constexpr (std::is_same_v<T, dialog::Create>)
                return create_dialog(card, open);
            else if constexpr (std::is_same_v<T, dialog::Rename>)
                return rename_dialog(card, open);
            else if constexpr (std::is_same_v<T, dialog::Delete>)
                return delete_dialog(card, open);
            else
                return transfer_dialog(card, open);
        },
        *card.app.dialog);
}

} // namespace file_manager::chrome::window_parts

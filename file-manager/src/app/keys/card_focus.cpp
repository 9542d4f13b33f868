/*
 * Converts keyboard modifiers to and from a bit mask, and steps keyboard focus through the text
 * fields of the open picker, dialog or connections card. The field ids are listed in Tab order for
 * the current state. CardFocus then notes which listed field has focus as widgets are visited, and
 * finish asks for focus on its neighbour.
 */
#include <file_manager/app/app.hpp>
#include <file_manager/app/keys.hpp>

namespace file_manager::app::keys {

std::uint32_t modifier_bits_of(const gui::Modifiers& modifiers) {
    std::uint32_t bits = 0;
    bits |= modifiers.shift ? modifier_bits::shift : 0u;
    bits |= modifiers.control ? modifier_bits::control : 0u;
    bits |= modifiers.alt ? modifier_bits::alt : 0u;
    bits |= modifiers.meta ? modifier_bits::command : 0u;
    return bits;
}

// Must mirror modifier_bits_of bit for bit, with meta travelling in the command bit, or a chord
// would change on its round trip.
gui::Modifiers modifiers_of(std::uint32_t bits) {
    gui::Modifiers held;
    held.shift = (bits & modifier_bits::shift) != 0;
    held.control = (bits & modifier_bits::control) != 0;
    held.alt = (bits & modifier_bits::alt) != 0;
    held.meta = (bits & modifier_bits::command) != 0;
    return held;
}

// The checks go from the topmost layer down: an open picker hides the dialog's fields, and a
// dialog hides the card's. An empty list means Tab has nowhere to go.
std::vector<std::string> focus_ids(const App& app) {
    if (app.picker) {
        return {"fm-picker-filter"};
    }
    if (app.dialog) {
        if (const auto* create = std::get_if<dialog::Create>(&*app.dialog)) {
            if (create->kind != CreateKind::DiskImage) {
                return {"fm-mutation-name"};
            }
            // ADF disks carry no disk ID.
            if (create->image_format == 2) {
                return {"fm-mutation-name", "fm-disk-name"};
            }
            return {"fm-mutation-name", "fm-disk-name", "fm-disk-id"};
        }
        if (std::holds_alternative<dialog::Rename>(*app.dialog)) {
            return {"fm-mutation-name"};
        }
        return {};
    }
    if (app.card != Card::Connections || app.disconnect || app.mega65_warning <= 1) {
        return {};
    }
    switch (app.connections_section) {
    case ConnectionsSection::Sshfs:
        return {"fm-sshfs-remote", "fm-sshfs-mount-point"};
    case ConnectionsSection::Ultimate:
        return {"fm-retro-host"};
    case ConnectionsSection::Apollo:
        return {"fm-apollo-host", "fm-apollo-drawer"};
    case ConnectionsSection::Mega65:
        return {"fm-mega65-tool", "fm-mega65-address", "fm-mega65-etherload"};
    }
    return {};
}

void CardFocus::focusable(const std::optional<gui::Id>& id, const QRectF&, gui::FocusTarget& target) {
    if (!target.is_focused()) {
        return;
    }
    // Focus on a widget that is not listed counts as not found, so next_id starts from one end.
    found_ = false;
    if (!id) {
        return;
    }
    const auto* text = std::get_if<std::string>(&id->value());
    if (text == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < ids_.size(); ++i) {
        if (ids_[i] == *text) {
            found_ = true;
            index_ = i;
            return;
        }
    }
}

std::optional<std::string> CardFocus::next_id() const {
    const std::size_t n = ids_.size();
    if (n == 0) {
        return std::nullopt;
    }
    if (found_) {
        // Adding n before subtracting keeps the unsigned index from wrapping below zero. With 3
        // ids, going back from 0 gives (0 + 3 - 1) % 3 = 2, and going forward from 2 gives 0.
        return ids_[reverse_ ? (index_ + n - 1) % n : (index_ + 1) % n];
    }
    return ids_[reverse_ ? n - 1 : 0];
}

gui::OperationOutcome CardFocus::finish() {
    auto next = next_id();
    if (!next) {
        return {};
    }
    return {{}, gui::focus_operation(gui::Id(*next))};
}

} // namespace file_manager::app::keys

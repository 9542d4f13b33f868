#include <studio/app/chords.hpp>

#include <ui/keys/control_chords.hpp>

#include <array>
#include <utility>

namespace studio::app::chords {

namespace {

// ⌘ alone is Ctrl+Shift; with ⇧ or ⌃ it is Ctrl+Alt (plus Shift for ⇧), so ⌘B, ⇧⌘B and ⌃⌘B differ.
std::uint8_t base_of(std::string_view label) {
    const bool more = label.find("⇧") != std::string_view::npos || label.find("⌃") != std::string_view::npos;
    return more ? 2 : 1;
}

bool pressed(const gui::keyboard::KeyPressed& press, std::string_view label) {
    return ui::keys::chord_pressed(press, base_of(label), label);
}

struct Global {
    std::string_view label;
    Message message;
};

const std::vector<Global>& globals() {
    static const std::vector<Global> table{
        {"⇧⌘B", msg::UseActiveFileAsEntry{}},
        {"⇧⌘D", msg::SidebarPanelToggled{SidebarPanel::Docs}},
        {"⇧⌘E", msg::SidebarPanelToggled{SidebarPanel::Explorer}},
        {"⇧⌘F", msg::SearchInFiles{}},
        {"⇧⌘H", msg::ShortcutsToggled{}},
        {"⇧⌘J", msg::DockToggled{}},
        {"⇧⌘L", msg::SidebarPanelToggled{SidebarPanel::Outline}},
        {"⇧⌘N", msg::NewProject{}},
        {"⇧⌘O", msg::OpenProject{}},
        {"⇧⌘R", msg::BuildAndRun{}},
        {"⇧⌘T", msg::NextTarget{}},
        {"⌘,", msg::OpenSettings{255}},
        {"⌘1", msg::FocusRegion{Region::Editor}},
        {"⌘2", msg::FocusRegion{Region::Terminal}},
        {"⌘B", msg::Build{}},
        {"⌘E", msg::NextDiagnostic{}},
        {"⌘J", msg::TerminalToggled{}},
        {"⌘R", msg::Run{}},
        {"⌃⌘T", msg::NextTheme{}},
        {"⌃⌘↓", msg::DividerNudged{1, -1}},
        {"⇧⌃⌘↓", msg::DividerNudged{2, -1}},
        {"⌃⌘←", msg::DividerNudged{0, -1}},
        {"⌃⌘→", msg::DividerNudged{0, 1}},
        {"⌃⌘↑", msg::DividerNudged{1, 1}},
        {"⇧⌃⌘↑", msg::DividerNudged{2, 1}},
    };
    return table;
}

} // namespace

gui::keyboard::KeyPressed by_physical_key(const gui::keyboard::KeyPressed& press) {
    gui::keyboard::KeyPressed out = press;
    if (press.key.as_character() != nullptr)
        if (auto key = ui::keys::us_key_text(press.physical.code))
            out.key = gui::Key::character(std::string(*key));
    return out;
}

std::optional<Message> reserved_global(const gui::keyboard::KeyPressed& raw) {
    const auto press = by_physical_key(raw);
    for (const auto& global : globals())
        if (pressed(press, global.label))
            return global.message;
    // Any other one-character key with ⌃⌘ is a machine action when the machine has one for it.
    const auto control_command = ui::keys::chord_keys(2, "⌃⌘x").modifiers;
    const std::string* key = press.key.as_character();
    if (key != nullptr && press.modifiers == control_command && key->size() == 1)
        if (auto action = build::machine::chord(*key))
            return msg::MachineAction{*action};
    return std::nullopt;
}

bool quit_chord(const gui::keyboard::KeyPressed& press) {
    return pressed(by_physical_key(press), "⌘Q");
}

std::optional<std::uint8_t> zoom_step(const gui::keyboard::KeyPressed& raw) {
    const auto press = by_physical_key(raw);
    if (pressed(press, "⌘=") || pressed(raw, "⌘+"))
        return 0;
    if (pressed(press, "⌘-"))
        return 1;
    if (pressed(press, "⌘0"))
        return 2;
    return std::nullopt;
}

ClipboardOp clipboard_op(const gui::Key& key) {
    const std::string* text = key.as_character();
    if (text == nullptr || text->size() != 1)
        return ClipboardOp::None;
    if (*text == "c" || *text == "C")
        return ClipboardOp::Copy;
    if (*text == "v" || *text == "V")
        return ClipboardOp::Paste;
    return ClipboardOp::None;
}

} // namespace studio::app::chords

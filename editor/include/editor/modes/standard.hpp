#pragma once

// The standard, non-modal key map and the typing aids both key maps share: auto-pairing, Enter with
// indentation, opening lines and indenting.

#include <editor/modes/edit_context.hpp>
#include <editor/modes/key_press.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace editor::modes::standard {

enum class PromptKind : std::uint8_t { GoToLine = 0, SetMark = 1, JumpToMark = 2 };

// The one-line prompt of the standard key map, kept by the editor while it is open.
struct Prompt {
    PromptKind kind = PromptKind::GoToLine;
    std::string text;
    bool operator==(const Prompt&) const = default;
};

enum class ActionKind : std::uint8_t {
    SaveAs = 1,
    Split = 2,
    FocusPane = 3,
    ToggleGitDiff = 4,
    OpenFindBar = 7,
    FindStep = 8,
};

namespace outcome {
struct NotHandled {
    bool operator==(const NotHandled&) const = default;
};
struct Handled {
    bool operator==(const Handled&) const = default;
};
struct CopyText {
    std::string text;
    bool operator==(const CopyText&) const = default;
};
struct ReadClipboard {
    bool operator==(const ReadClipboard&) const = default;
};
struct OpenPrompt {
    PromptKind kind = PromptKind::GoToLine;
    bool operator==(const OpenPrompt&) const = default;
};
struct Action {
    ActionKind kind = ActionKind::SaveAs;
    bool flag = false;
    bool operator==(const Action&) const = default;
};
} // namespace outcome

// A clipboard write or read is a task the dispatcher builds; the map only says which.
using ShortcutOutcome = std::variant<outcome::NotHandled, outcome::Handled, outcome::CopyText, outcome::ReadClipboard,
                                     outcome::OpenPrompt, outcome::Action>;

// The text a key types: none when empty or holding a control character.
std::optional<std::string> typed(const ui::keys::KeyPress& key);

bool handle_key(EditContext& ctx, const ui::keys::KeyPress& key);
ShortcutOutcome handle_shortcut(EditContext& ctx, const ui::keys::KeyPress& key);
// Edits or completes the open prompt; closes it when done.
void prompt_key(std::optional<Prompt>& prompt, EditContext& ctx, const ui::keys::KeyPress& key);

void insert(EditContext& ctx, std::string_view text);
// Pasted text: line breaks of other systems become line feeds first.
void paste(EditContext& ctx, std::string_view text);
void delete_selection(EditContext& ctx);
void delete_forward(EditContext& ctx);
void select_all(EditContext& ctx);
void select_caret_line(EditContext& ctx);
std::optional<std::string> clipboard_text(const EditContext& ctx);
void cut(EditContext& ctx);
text::CharOffset line_start(const EditContext& ctx);
text::CharOffset line_content_end(const EditContext& ctx);

// Typing aids.
bool auto_pair(EditContext& ctx, std::string_view text);
bool auto_pair_backspace(EditContext& ctx);
void insert_newline(EditContext& ctx);
void open_line(EditContext& ctx, bool below);
std::string opened_line_indent(const text::TextDocument& document, std::size_t width, text::CharOffset offset,
                               bool below);
std::string opened_line_number(EditContext& ctx, bool below, bool statement);
void indent(EditContext& ctx, bool forward);
std::optional<char32_t> char_before(const text::TextDocument& document, text::CharOffset offset);
std::optional<char32_t> char_after(const text::TextDocument& document, text::CharOffset offset);
bool word_char(char32_t c);

// CR LF and lone CR become LF.
std::string normalize_line_breaks(std::string_view text);

} // namespace editor::modes::standard

#pragma once

// One open document of the editor and the status message.

#include <editor/io/records.hpp>

#include <text/lang/language.hpp>
#include <text/position.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace editor::app {

using io::DocumentId;
using io::PaneId;
using io::Tone;

struct Status {
    std::string text;
    Tone tone = Tone::Neutral;

    static Status neutral(std::string text) { return {std::move(text), Tone::Neutral}; }
    static Status attention(std::string text) { return {std::move(text), Tone::Attention}; }
    static Status failure(std::string text) { return {std::move(text), Tone::Failure}; }
    static Status of(io::StatusText s) { return {std::move(s.text), s.tone}; }
};

// The assembler extensions that replace the assembly rows' own lists in language detection.
struct SyntaxRules {
    std::vector<std::string> asm_extensions;
    // The host's language (its active target's), preferred where detection is unsure.
    const text::lang::Language* preferred = nullptr;
};

namespace syntax_choice {
struct Automatic {};
struct Forced {
    const text::lang::Language* language = nullptr;
};
struct Plain {};
} // namespace syntax_choice
using SyntaxChoice = std::variant<syntax_choice::Automatic, syntax_choice::Forced, syntax_choice::Plain>;

namespace save_state {
struct Idle {};
struct Saving {};
struct Failed {
    std::string message;
};
} // namespace save_state
using SaveState = std::variant<save_state::Idle, save_state::Saving, save_state::Failed>;

struct RevisionView {
    std::string path;
    bool from_index = false;
};

struct DocumentState {
    io::DocumentContent content;
    std::optional<std::string> path;
    std::optional<std::string> canonical_path;
    std::optional<RevisionView> revision_view;
    std::optional<std::string> page_name;
    io::LoadState load_state;
    SaveState save_state;
    std::optional<io::TimeFact> disk_mtime;
    std::map<char, std::size_t> marks;
    text::Revision saved_revision{};
    SyntaxChoice syntax_override;
    const text::lang::Language* language = nullptr;
    bool changed_on_disk = false;
    bool missing_on_disk = false;
    bool read_only = false;

    static DocumentState loaded(io::LoadedDocument document, const SyntaxRules& rules);

    void set_filepath(std::string new_path, const SyntaxRules& rules);
    std::string display_name() const;
    std::vector<std::string> head_sample() const;

    const text::TextDocument* text() const { return std::get_if<text::TextDocument>(&content); }
    text::TextDocument* text() { return std::get_if<text::TextDocument>(&content); }
    bool is_bytes() const { return std::holds_alternative<io::ByteContent>(content); }
    bool is_loaded() const { return std::holds_alternative<io::load::Loaded>(load_state); }
    bool is_loading() const { return std::holds_alternative<io::load::Loading>(load_state); }
    bool is_saving() const { return std::holds_alternative<save_state::Saving>(save_state); }
    // Holds edits the file does not have: a text whose revision moved from the saved one, or a loaded,
    // writable text whose file vanished.
    bool is_modified() const;
    // The revision of a text document; 0 for bytes.
    text::Revision revision() const;
};

const text::lang::Language* detect_language(const std::optional<std::string>& path,
                                            const std::vector<std::string>& head, const SyntaxRules& rules);

// The last component of a path, with invalid UTF-8 replaced; none when the path has no file name.
std::optional<std::string> file_name_text(const std::string& path);

} // namespace editor::app

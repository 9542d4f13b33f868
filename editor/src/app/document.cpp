/*
 * Builds the state of one open document and answers questions about it: its name, its language and
 * whether it holds unsaved edits. DocumentState::loaded moves the loaded parts in first and
 * derives the saved revision, the read-only flag and the language from them afterwards. Language
 * detection combines the file name with the first lines of the text. The modified check compares
 * the text's revision with the saved one, so a finished save just has to record the revision it
 * wrote.
 */
#include <editor/app/document.hpp>

#include <core/utf8.hpp>

#include <algorithm>
#include <string_view>

namespace editor::app {

std::optional<std::string> file_name_text(const std::string& path) {
    std::string_view view = path;
    // "/a/b/" is cut to "/a/b" and yields "b". The size check keeps a lone "/", whose name after
    // the slash is empty and so gives no result.
    while (view.size() > 1 && view.back() == '/')
        view.remove_suffix(1);
    auto slash = view.rfind('/');
    std::string_view name = slash == std::string_view::npos ? view : view.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name == "/")
        return std::nullopt;
    return core::utf8::to_lossy(name);
}

const text::lang::Language* detect_language(const std::optional<std::string>& path,
                                            const std::vector<std::string>& head, const SyntaxRules& rules) {
    std::string name = path ? file_name_text(*path).value_or("") : std::string();
    // These views borrow from head and rules, and both must outlive the detection call.
    std::vector<std::string_view> lines(head.begin(), head.end());
    std::vector<std::string_view> extensions(rules.asm_extensions.begin(), rules.asm_extensions.end());
    text::lang::DetectionInput input;
    input.file_name = name;
    input.sample_lines = lines;
    input.assembler_extensions = extensions;
    input.preferred = rules.preferred;
    return text::lang::detect_language(input);
}

DocumentState DocumentState::loaded(io::LoadedDocument document, const SyntaxRules& rules) {
    DocumentState state;
    state.content = std::move(document.content);
    state.path = std::move(document.path);
    state.canonical_path = std::move(document.canonical);
    state.disk_mtime = document.modified;
    state.load_state = std::move(document.load);
    // revision() reads the content moved in above, so a freshly loaded document starts out
    // unmodified.
    state.saved_revision = state.revision();
    state.read_only = !state.is_loaded() || state.is_bytes();
    state.language = detect_language(state.path, state.head_sample(), rules);
    return state;
}

void DocumentState::set_filepath(std::string new_path, const SyntaxRules& rules) {
    // Detection comes first because the move below gives new_path away.
    language = detect_language(new_path, head_sample(), rules);
    path = std::move(new_path);
}

std::string DocumentState::display_name() const {
    if (revision_view)
        return file_name_text(revision_view->path).value_or("?") + (revision_view->from_index ? " (index)" : " (HEAD)");
    if (path)
        if (auto name = file_name_text(*path))
            return *name;
    // A page the host shows is keyed "{section}/{title}" and goes by its title.
    if (page_name) {
        // The first slash splits the key, so a title with slashes stays whole: "a/b/c" shows as
        // "b/c".
        const auto slash = page_name->find('/');
        return slash == std::string::npos ? *page_name : page_name->substr(slash + 1);
    }
    return "[Untitled]";
}

std::vector<std::string> DocumentState::head_sample() const {
    std::vector<std::string> lines;
    const text::TextDocument* doc = text();
    if (!doc)
        return lines;
    const auto& buffer = doc->buffer();
    std::size_t count = std::min<std::size_t>(buffer.len_lines(), 200);
    for (std::size_t line = 0; line < count; ++line) {
        std::string content = buffer.line_content(text::LineNo(line)).to_string();
        while (!content.empty() && content.back() == '\n')
            content.pop_back();
        lines.push_back(std::move(content));
    }
    return lines;
}

bool DocumentState::is_modified() const {
    const text::TextDocument* doc = text();
    if (!doc)
        return false;
    // A file deleted on disk counts as modified even at its saved revision, since its text now
    // exists just in the editor. Documents without text are never modified.
    return doc->revision() != saved_revision || (missing_on_disk && is_loaded() && !read_only);
}

text::Revision DocumentState::revision() const {
    const text::TextDocument* doc = text();
    return doc ? doc->revision() : text::Revision{};
}

} // namespace editor::app

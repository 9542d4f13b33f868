/*
 * Keeps the sidebar's outline tree in step with the active document. sync_outline compares the
 * document and revision with the key in the sidebar state and does nothing while they match. When
 * they differ it stores the new key and builds an outline, at once for short texts and on a worker
 * for long ones. Both ways end in adopt, which sets the status and replaces the tree if the items
 * changed. A worker's result comes back as an OutlineBuilt message and is dropped if the key has
 * moved on since.
 */
#include <studio/app/sidebar/handler.hpp>
#include <studio/app/sidebar/sidebar.hpp>
#include <studio/app/sidebar/outline.hpp>

#include <text/text_buffer.hpp>

#include <algorithm>

namespace studio::app::sidebar {

namespace {

// Up to this many lines an outline is read at once; longer documents go to a worker.
constexpr std::size_t outline_lines_on_interface_thread = 5000;

// A document with a page_name counts as Markdown whatever its path says; one with neither
// page_name nor path does not. The extension is lowered for ASCII letters first, so "README.MD"
// matches as ".md".
bool is_markdown(const editor::app::DocumentState& doc) {
    if (doc.page_name)
        return true;
    if (!doc.path)
        return false;
    std::string extension = std::filesystem::path(*doc.path).extension().string();
    std::ranges::transform(extension, extension.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
    return extension == ".md" || extension == ".markdown";
}

// The result holds either an outline or a name. With a name, items stays empty and the name
// becomes the status, which the panel shows as "Not supported for …".
void adopt(StudioApp& app, const OutlineResult& result) {
    auto& state = app.sidebar;
    std::vector<project::tree::OutlineItem> items;
    if (const auto* outline = std::get_if<text::outline::Outline>(&result.outline)) {
        state.outline_status = outline->kind;
        for (const auto& item : outline->items)
            items.push_back({item.title, item.line, item.depth});
    } else {
        state.outline_status = std::get<std::string>(result.outline);
    }
    // The same outline keeps its tree, so the selection stays where it was.
    auto same = [](const project::tree::OutlineItem& a, const project::tree::OutlineItem& b) {
        return a.text == b.text && a.line == b.line && a.depth == b.depth;
    };
    if (state.outline_tree && std::ranges::equal(state.outline_items, items, same))
        return;
    // The copy has to come before the move below: outline_items is what the next call compares
    // against, while the tree source takes the original.
    state.outline_items = items;
    state.outline_tree.emplace(project::tree::outline_tree(project::tree::OutlineSource(std::move(items))));
}

} // namespace

OutlineResult outline_of(std::uint64_t document, std::uint64_t revision, const text::Rope& text,
                         const text::lang::Language* language, bool markdown) {
    return outline_of_buffer(document, revision, text::TextBuffer(text), language, markdown);
}

OutlineResult outline_of_buffer(std::uint64_t document, std::uint64_t revision, const text::TextBuffer& buffer,
                                const text::lang::Language* language, bool markdown) {
    // "Plain Text" stands unless one of the branches below replaces it, so a document that is
    // neither Markdown nor has a language ends as an unsupported name.
    OutlineResult result{document, revision, std::string("Plain Text")};
    if (markdown)
        result.outline = text::outline::of_markdown(buffer);
    else if (language)
        result.outline = text::outline::of_language(*language, buffer);
    return result;
}

Task sync_outline(StudioApp& app) {
    auto& state = app.sidebar;
    if (!app.sidebar_visible || app.sidebar_panel != SidebarPanel::Outline)
        return Task::none();
    if (!app.editor.has_open_document()) {
        // Rebuilds the empty tree once, on the first call without a document. Clearing the key
        // makes the next document opened count as new, even if it is the same one at the same
        // revision.
        if (!state.outline_tree || !std::holds_alternative<NoDocument>(state.outline_status)) {
            state.outline_status = NoDocument{};
            state.outline_key.reset();
            state.outline_items.clear();
            state.outline_tree.emplace(project::tree::outline_tree(project::tree::OutlineSource({})));
        }
        return Task::none();
    }
    const auto document = app.editor.active_pane().document;
    const auto& doc = app.editor.active_document();
    const auto revision = doc.revision().value;
    const std::pair<std::uint64_t, std::uint64_t> key{document, revision};
    if (state.outline_key == key)
        return Task::none();
    // Stored before the work starts, so further calls return early while a worker is still
    // reading, and the handler can tell whether the answer is still wanted.
    state.outline_key = key;
    const auto* text = doc.text();
    if (!text) {
        adopt(app, OutlineResult{document, revision, std::string("Binary Data")});
        return Task::none();
    }
    // Outlines of long files take a while (the C outline parses the whole file): read them on a worker.
    if (text->buffer().len_lines() <= outline_lines_on_interface_thread) {
        adopt(app, outline_of_buffer(document, revision, text->buffer(), doc.language, is_markdown(doc)));
        return Task::none();
    }
    // The worker gets its own captures and never touches app: the document may be edited or closed
    // while it runs.
    return gui::blocking(
        [document, revision, rope = text->buffer().text(), language = doc.language, markdown = is_markdown(doc)] {
            return std::make_shared<const OutlineResult>(outline_of(document, revision, rope, language, markdown));
        },
        [](std::shared_ptr<const OutlineResult> result) { return Message(msg::OutlineBuilt{std::move(result)}); });
}

Task Handler::operator()(msg::OutlineBuilt m) {
    if (!m.result || app.sidebar.outline_key != std::pair(m.result->document, m.result->revision))
        return Task::none();
    adopt(app, *m.result);
    return Task::none();
}

} // namespace studio::app::sidebar

/*
 * Lists the functions defined in a C buffer by parsing it with tree-sitter and walking the syntax
 * tree. The rope is handed to the parser piece by piece, without being joined into one string
 * first. The walk goes depth first through named nodes, so functions inside other constructs are
 * found too and items come out in source order, with lines counted from 1.
 */
#include "text/outline/outline.hpp"

#include "context/ts_text.hpp"
#include "text/text_buffer.hpp"

#include <core/fatal.hpp>

#include <limits>

namespace text::outline::c {
namespace {

using context::node_kind;

void collect(const Rope& text, TSNode node, std::vector<OutlineItem>& items) {
    if (node_kind(node) == "function_definition") {
        // The name sits under nested declarators: for int *f(void) the path is pointer declarator,
        // function declarator, identifier. A parenthesised declarator has no such field, so the
        // first named child is taken instead. When there is none either, the node becomes null and
        // nothing is listed. The 10 is the length of the field name.
        TSNode current = ts_node_child_by_field_name(node, "declarator", 10);
        while (!ts_node_is_null(current) && node_kind(current) != "identifier") {
            TSNode next = ts_node_child_by_field_name(current, "declarator", 10);
            if (ts_node_is_null(next))
                next = ts_node_named_child(current, 0);
            current = next;
        }
        if (!ts_node_is_null(current))
            items.push_back(OutlineItem{context::node_text(text, current), ts_node_start_point(current).row + 1ull, 0});
        return;
    }
    const std::uint32_t count = ts_node_named_child_count(node);
    if (count == 0)
        return;
    // A cursor walk: asking for the n-th child of a wide node costs a scan of its children each time.
    TSTreeCursor cursor = ts_tree_cursor_new(node);
    if (ts_tree_cursor_goto_first_child(&cursor)) {
        do {
            const TSNode child = ts_tree_cursor_current_node(&cursor);
            if (ts_node_is_named(child))
                collect(text, child, items);
        } while (ts_tree_cursor_goto_next_sibling(&cursor));
    }
    ts_tree_cursor_delete(&cursor);
}

} // namespace

std::vector<OutlineItem> functions(const TextBuffer& buffer) {
    const Rope& text = buffer.text();
    const TSLanguage* grammar = context::grammar_for("c");
    TSParser* parser = ts_parser_new();
    if (!ts_parser_set_language(parser, grammar))
        core::fatal("the C grammar does not match the tree-sitter runtime");
    struct Read {
        const Rope* rope;
        std::size_t length;
    } read{&text, text.len_bytes()};
    // The callback can hand back just one contiguous run, so only the first piece is returned and
    // the parser asks again from where it ended. A length of zero tells it the text is over.
    TSInput input{&read,
                  [](void* payload, std::uint32_t byte, TSPoint, std::uint32_t* bytes_read) -> const char* {
                      auto* r = static_cast<Read*>(payload);
                      std::string_view first;
                      if (byte < r->length)
                          r->rope->for_each_chunk(ByteOffset(byte),
                                                  ByteOffset(std::min<std::size_t>(r->length, byte + 16384)),
                                                  [&](std::string_view piece) {
                                                      if (first.empty())
                                                          first = piece;
                                                  });
                      *bytes_read = static_cast<std::uint32_t>(first.size());
                      return first.empty() ? "" : first.data();
                  },
                  TSInputEncodingUTF8, nullptr};
    TSTree* tree = ts_parser_parse(parser, nullptr, input);
    // The tree does not need the parser any more, but nodes point into the tree, so it must
    // outlive collect.
    ts_parser_delete(parser);
    std::vector<OutlineItem> items;
    if (!tree)
        return items;
    collect(text, ts_tree_root_node(tree), items);
    ts_tree_delete(tree);
    return items;
}

} // namespace text::outline::c

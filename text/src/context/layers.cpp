#include "context/layers.hpp"

#include "text/lang/c/syntax.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace text::context {
namespace {

constexpr std::size_t MATCH_LIMIT = 8192;
constexpr std::size_t CAPTURE_BUDGET = 65536;

struct QueryDeadline {
    Clock::time_point deadline;
};

bool query_past_deadline(TSQueryCursorState* state) {
    return Clock::now() >= static_cast<QueryDeadline*>(state->payload)->deadline;
}

bool predicates_hold(const Layer& layer, const TSQueryMatch& match) {
    const auto& predicates = layer.config.predicates(match.pattern_index);
    if (predicates.empty())
        return true;
    auto text_of = [&](std::uint32_t capture) -> std::optional<std::string> {
        for (std::uint16_t i = 0; i < match.capture_count; ++i)
            if (match.captures[i].index == capture)
                return node_text(layer.text, match.captures[i].node);
        return std::nullopt;
    };
    for (const QueryPredicate& p : predicates) {
        const auto text = text_of(p.capture);
        if (!text)
            continue;
        bool holds = true;
        switch (p.kind) {
        case QueryPredicate::Kind::Eq:
            if (p.other_capture) {
                const auto other = text_of(*p.other_capture);
                holds = !other || *other == *text;
            } else {
                holds = *text == p.literal;
            }
            break;
        case QueryPredicate::Kind::Match:
            holds = std::regex_search(*text, *p.pattern);
            break;
        case QueryPredicate::Kind::AnyOf:
            holds = std::find(p.words.begin(), p.words.end(), *text) != p.words.end();
            break;
        }
        if (holds == p.negated)
            return false;
    }
    return true;
}

bool one_of(std::string_view kind, std::initializer_list<std::string_view> kinds) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// The C layer's repairs of what the query's name patterns say.
std::optional<TokenKind> c_adjusted(const Layer& layer, TSNode node, TokenKind kind) {
    const std::string_view type = node_kind(node);
    if (type == "identifier") {
        // Finding a node's parent walks down from the root, past every top-level node before it: it is asked
        // only where the answer can change the kind.
        auto parent_kind = [&] {
            const TSNode parent = ts_node_parent(node);
            return ts_node_is_null(parent) ? std::string_view{} : node_kind(parent);
        };
        if (kind != TokenKind::Constant) {
            if (!lang::c::is_known_extension(node_text(layer.text, node)))
                return kind;
            const std::string_view parent_type = parent_kind();
            return parent_type == "attribute_specifier" || parent_type == "attribute_declaration" ? TokenKind::Keyword
                                                                                                  : kind;
        }
        const std::string_view parent_type = parent_kind();
        if (parent_type == "enumerator")
            return kind;
        const std::string text = node_text(layer.text, node);
        if ((text == "NULL" || text == "TRUE" || text == "FALSE") &&
            one_of(parent_type,
                   {"argument_list", "case_statement", "initializer_list", "return_statement", "unary_expression",
                    "binary_expression", "subscript_expression", "conditional_expression", "parenthesized_expression"}))
            return kind;
        return std::nullopt; // a capitalised name alone never makes a constant
    }
    if (type == "type_identifier" && lang::c::is_known_type(node_text(layer.text, node)))
        return TokenKind::Type;
    return kind;
}

bool python_raw_string(const Layer& layer, TSNode node) {
    if (layer.language != "python" || node_kind(node) != "string")
        return false;
    const std::string head = layer.text.slice_bytes(
        ByteOffset(ts_node_start_byte(node)),
        ByteOffset(std::min<std::uint32_t>(ts_node_end_byte(node), ts_node_start_byte(node) + 1)));
    return head == "r" || head == "R";
}

ContextKind context_for(const Layer& layer, TSNode node, TokenKind kind) {
    switch (kind) {
    case TokenKind::Comment:
        return ContextKind::Comment;
    case TokenKind::String:
        if (node_kind(node) == "raw_string_literal" || python_raw_string(layer, node))
            return ContextKind::RawString;
        return ContextKind::String;
    case TokenKind::Escape:
        return ContextKind::String;
    default:
        return ContextKind::Code;
    }
}

void append_clipped(const Layer& layer, NodeRange range, TokenKind kind, ContextKind context,
                    std::vector<SemanticToken>& out) {
    if (layer.layer_ranges.size() == 1) {
        // A layer over one range, as every document's own layer is: clipped without building lists.
        const std::size_t start = std::max(range.start, layer.layer_ranges.front().start);
        const std::size_t end = std::min(range.end, layer.layer_ranges.front().end);
        if (start < end)
            out.push_back(SemanticToken{start, end, kind, layer.language, layer.layer, layer.depth, context});
        return;
    }
    for (const ScalarRange& piece : intersections({{range.start, range.end}}, layer.layer_ranges))
        out.push_back(SemanticToken{piece.start, piece.end, kind, layer.language, layer.layer, layer.depth, context});
}

// The query cursor of this thread, kept from one preparation to the next with its grown buffers, as making
// a cursor and letting it go cost a part of every re-colouring. Collecting a layer starts no other
// collection while it uses it.
TSQueryCursor* thread_cursor() {
    thread_local const std::unique_ptr<TSQueryCursor, void (*)(TSQueryCursor*)> cursor(ts_query_cursor_new(),
                                                                                       &ts_query_cursor_delete);
    return cursor.get();
}

} // namespace

ScalarRanges to_byte_ranges(const Rope& text, const ScalarRanges& ranges) {
    ScalarRanges bytes;
    bytes.reserve(ranges.size());
    for (const ScalarRange& r : ranges)
        bytes.push_back({text.char_to_byte(CharOffset(r.start)).value, text.char_to_byte(CharOffset(r.end)).value});
    return bytes;
}

std::expected<void, std::string> collect_layer(const Layer& layer, std::vector<SemanticToken>& out) {
    const TSNode root = ts_tree_root_node(layer.tree);
    for (const ScalarRange& prepared : layer.prepared) {
        for (const ScalarRange& piece : intersections({prepared}, layer.layer_ranges)) {
            TSQueryCursor* cursor = thread_cursor();
            ts_query_cursor_set_match_limit(cursor, MATCH_LIMIT);
            const auto start_byte = static_cast<std::uint32_t>(layer.text.char_to_byte(CharOffset(piece.start)).value);
            const auto end_byte = static_cast<std::uint32_t>(layer.text.char_to_byte(CharOffset(piece.end)).value);
            ts_query_cursor_set_byte_range(cursor, start_byte, end_byte);
            QueryDeadline stop{layer.deadline};
            TSQueryCursorOptions options{&stop, &query_past_deadline};
            ts_query_cursor_exec_with_options(cursor, layer.config.query(), root, &options);

            std::expected<void, std::string> failure;
            TSQueryMatch match;
            std::uint32_t capture_index = 0;
            std::size_t count = 0;
            while (ts_query_cursor_next_capture(cursor, &match, &capture_index)) {
                // The clock is read every 32 captures: the query's own deadline check runs between them.
                if (count >= CAPTURE_BUDGET || (count % 32 == 0 && Clock::now() >= layer.deadline)) {
                    failure = std::unexpected(
                        std::string("tree-sitter highlight query exceeded its bounded deadline/capture budget"));
                    break;
                }
                ++count;
                if (!predicates_hold(layer, match)) {
                    ts_query_cursor_remove_match(cursor, match.id);
                    continue;
                }
                const TSQueryCapture& capture = match.captures[capture_index];
                std::optional<TokenKind> kind = layer.config.capture_kind(capture.index);
                if (!kind)
                    continue;
                const NodeRange range = byte_node_range(layer.text, capture.node);
                if (range.start >= range.end)
                    continue;
                if (layer.language == "c") {
                    kind = c_adjusted(layer, capture.node, *kind);
                    if (!kind)
                        continue;
                }
                append_clipped(layer, range, *kind, context_for(layer, capture.node, *kind), out);
            }
            if (failure && Clock::now() >= layer.deadline)
                failure = std::unexpected(
                    std::string("tree-sitter highlight query exceeded its bounded deadline/capture budget"));
            const bool exceeded = ts_query_cursor_did_exceed_match_limit(cursor);
            if (!failure)
                return failure;
            if (exceeded)
                return std::unexpected(
                    fmt::format("{} highlight query exceeded the match limit of {}", layer.language, MATCH_LIMIT));
        }
    }
    return {};
}

void collect_exact_context_nodes(const Layer& layer, std::vector<SemanticToken>& out) {
    const TSNode root = ts_tree_root_node(layer.tree);
    visit_intersecting(root, layer.text, layer.prepared, [&](TSNode node) {
        std::optional<std::pair<TokenKind, ContextKind>> found;
        switch (layer.config.node_class(ts_node_symbol(node))) {
        case NodeClass::Other:
            return;
        case NodeClass::Literal:
            if (layer.language == "c") {
                const std::string text = node_text(layer.text, node);
                if (lang::c::is_known_constant(text) || text == "nullptr" || text == "false" || text == "true")
                    found = {TokenKind::Constant, ContextKind::Code};
            } else {
                found = {TokenKind::Constant, ContextKind::Code};
            }
            break;
        case NodeClass::Comment:
            found = {TokenKind::Comment, ContextKind::Comment};
            break;
        case NodeClass::String:
            found = {TokenKind::String, python_raw_string(layer, node) ? ContextKind::RawString : ContextKind::String};
            break;
        case NodeClass::RawString:
            found = {TokenKind::String, ContextKind::RawString};
            break;
        case NodeClass::Escape:
            found = {TokenKind::Escape, ContextKind::String};
            break;
        }
        if (found)
            append_clipped(layer, byte_node_range(layer.text, node), found->first, found->second, out);
    });
}

} // namespace text::context

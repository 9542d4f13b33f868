/*
 * Runs tree-sitter over a rope without first joining it into one string, and converts between the
 * rope's positions and the runtime's. A parse either runs in one go on a borrowed parser, or keeps
 * its parser in a ParseProgress so that a halted run can go on in a later call. Both ways meet in
 * run_parse, where one callback hands out text and another decides when to stop. Borrowed parsers
 * come from a small pool behind a mutex and are reset on their return.
 */
#include "context/ts_text.hpp"
#include <core/try.hpp>
#include "context/parse_progress.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace text::context {
namespace {

struct ReadState {
    const Rope* rope;
    std::size_t length;
};

// The runtime asks by byte offset, so the point is ignored. The pointer returned is the piece's
// own data, so the rope must stay unchanged while the parse runs.
const char* read_chunk(void* payload, std::uint32_t byte_index, TSPoint, std::uint32_t* bytes_read) {
    auto* state = static_cast<ReadState*>(payload);
    // Zero bytes read is how the runtime learns that the text has ended.
    if (byte_index >= state->length) {
        *bytes_read = 0;
        return "";
    }
    // The rest of the stored piece that holds the byte; the window, two leaves long, keeps the visit to two
    // or three pieces.
    const std::size_t end = std::min<std::size_t>(state->length, std::size_t(byte_index) + 4096);
    // Only the first non-empty piece is handed over. If it holds 1500 bytes from byte 0, the
    // parser's next request starts at 1500.
    std::string_view first;
    state->rope->for_each_chunk(ByteOffset(byte_index), ByteOffset(end), [&](std::string_view piece) {
        if (first.empty())
            first = piece;
    });
    *bytes_read = static_cast<std::uint32_t>(first.size());
    return first.data();
}

// With the two pointers left null, only the deadline can stop the parse.
struct DeadlineState {
    Clock::time_point deadline;
    const std::atomic<bool>* cancel = nullptr;
    std::optional<std::size_t>* checks_left = nullptr;
};

// A missing pointer or an empty optional means no limit; only a count that has reached 0 stops the
// parse.
bool out_of_checks(const std::optional<std::size_t>* checks_left) {
    return checks_left && checks_left->has_value() && **checks_left == 0;
}

// Called by the runtime during the parse; true halts it. With 2 checks left, two calls can pass
// and the third stops.
bool past_deadline(TSParseState* state) {
    auto* stop = static_cast<DeadlineState*>(state->payload);
    if (out_of_checks(stop->checks_left))
        return true;
    // The test for 0 above must come first, or this unsigned count would wrap round to a huge
    // value.
    if (stop->checks_left && stop->checks_left->has_value())
        --**stop->checks_left;
    return Clock::now() >= stop->deadline || (stop->cancel && stop->cancel->load(std::memory_order_relaxed));
}

// The payloads live in this frame and are made anew for each call, also when a halted parse goes
// on. A null result means halted or failed, which the caller has to tell apart.
TSTree* run_parse(TSParser* parser, const Rope& text, const TSTree* old_tree, DeadlineState stop) {
    ReadState read{&text, text.len_bytes()};
    TSInput input{&read, &read_chunk, TSInputEncodingUTF8, nullptr};
    TSParseOptions options{&stop, &past_deadline};
    return ts_parser_parse_with_options(parser, old_tree, input, options);
}

// Limits the parser to the given parts of the text; empty parts are left out.
std::expected<void, std::string> include_ranges(TSParser* parser, const Rope& text, const ScalarRanges& included) {
    std::vector<TSRange> ranges;
    for (const ScalarRange& r : included) {
        if (r.start >= r.end)
            continue;
        // Ranges arrive in characters, while the runtime wants bytes together with row and column
        // points.
        const std::size_t start = text.char_to_byte(CharOffset(r.start)).value;
        const std::size_t end = text.char_to_byte(CharOffset(r.end)).value;
        ranges.push_back(TSRange{byte_point(text, start), byte_point(text, end), static_cast<std::uint32_t>(start),
                                 static_cast<std::uint32_t>(end)});
    }
    // The runtime takes only ranges in ascending order that do not overlap, and returns false for
    // others.
    if (!ranges.empty() &&
        !ts_parser_set_included_ranges(parser, ranges.data(), static_cast<std::uint32_t>(ranges.size())))
        return std::unexpected(fmt::format("invalid included ranges: {}", "ranges overlap or are out of order"));
    return {};
}

// Whether a parse that gave no tree stopped at the deadline or on cancel (rather than failing).
bool halted(const ParseProgress& progress, Clock::time_point deadline) {
    // The runtime does not say why it gave no tree, so the stop conditions are tested again here.
    return Clock::now() >= deadline || (progress.cancel && progress.cancel->load(std::memory_order_relaxed)) ||
           out_of_checks(&progress.checks_left);
}

// Gives the parser back on every way out of the scope, early error returns included. It must not
// be copied, since each copy would return the same parser.
struct ParserHandle {
    TSParser* parser = borrow_parser();
    ~ParserHandle() { return_parser(parser); }
};

// Parsers put back after their parse, for the next one: making a parser and letting it go (its stacks and
// tables) was a measurable part of re-colouring after an edit. A few are kept, one per syntax worker.
// Never destroyed: a syntax worker a dropped service left to finish may still borrow a parser as the program
// exits.
struct ParserPool {
    static constexpr std::size_t kept = 4;
    std::mutex mutex;
    std::vector<TSParser*> idle;
};

ParserPool& parser_pool() {
    // The first call builds the pool, and C++ makes that step thread-safe; the pool's own mutex
    // guards only the list.
    static ParserPool& pool = *new ParserPool;
    return pool;
}

} // namespace

// A reused parser still has the language of its last parse, so the caller must set one before
// parsing.
TSParser* borrow_parser() {
    ParserPool& pool = parser_pool();
    {
        std::lock_guard lock(pool.mutex);
        if (!pool.idle.empty()) {
            TSParser* parser = pool.idle.back();
            pool.idle.pop_back();
            return parser;
        }
    }
    // Reached after the lock is released, so making a parser does not hold up other threads.
    return ts_parser_new();
}

// The caller must not use the parser afterwards: another thread may borrow it at once, or it is
// deleted because four are already idle.
void return_parser(TSParser* parser) {
    if (!parser)
        return;
    // A parse halted at its deadline is dropped, and the next user starts from a clean parser.
    ts_parser_reset(parser);
    (void)ts_parser_set_included_ranges(parser, nullptr, 0);
    ParserPool& pool = parser_pool();
    {
        std::lock_guard lock(pool.mutex);
        if (pool.idle.size() < ParserPool::kept) {
            pool.idle.push_back(parser);
            return;
        }
    }
    ts_parser_delete(parser);
}

// Takes ownership: the last holder to let go deletes the tree.
SharedTree adopt_tree(TSTree* tree) {
    return SharedTree(tree, &ts_tree_delete);
}

// In "ab\ncd", byte 4 has one line feed before it and its row starts at byte 3, which gives row 1,
// column 1.
TSPoint byte_point(const Rope& text, std::size_t byte) {
    const std::size_t row = text.line_feeds_before_byte(ByteOffset(byte));
    const std::size_t row_start = text.byte_after_line_feed(row).value;
    return TSPoint{static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(byte - row_start)};
}

NodeRange byte_node_range(const Rope& text, TSNode node) {
    return {text.byte_to_char(ByteOffset(ts_node_start_byte(node))).value,
            text.byte_to_char(ByteOffset(ts_node_end_byte(node))).value};
}

// Parses in one go. The handle returns the parser even after a halt, so no progress is kept for a
// later call. Null for included means the whole text.
std::expected<SharedTree, std::string> parse_tree(const GrammarConfig& config, const Rope& text, const TSTree* old_tree,
                                                  const ScalarRanges* included, Clock::time_point deadline) {
    ParserHandle handle;
    if (!ts_parser_set_language(handle.parser, config.grammar()))
        return std::unexpected(fmt::format("failed to load grammar: {}", "incompatible language version"));
    if (included)
        TAMLORE_TRY_VOID(include_ranges(handle.parser, text, *included));
    TSTree* tree = run_parse(handle.parser, text, old_tree, DeadlineState{deadline});
    if (!tree)
        return std::unexpected(std::string("tree-sitter parse exceeded the 500 ms deadline"));
    return adopt_tree(tree);
}

std::expected<SharedTree, std::string> resume_parse(ParseProgress& progress, const GrammarConfig& config,
                                                    const Rope& text, const TSTree* old_tree,
                                                    Clock::time_point deadline) {
    // Cleared first, so that after this call it is true only if this parse was halted.
    progress.resume = false;
    // The language is set only on a newly borrowed parser; one already here may hold a halted
    // parse to go on with.
    if (!progress.parser) {
        progress.parser = borrow_parser();
        if (!ts_parser_set_language(progress.parser, config.grammar()))
            return std::unexpected(fmt::format("failed to load grammar: {}", "incompatible language version"));
    }
    // A halted parse is resumed by calling the parser again with the same text; it keeps the old tree it
    // started from.
    TSTree* tree =
        run_parse(progress.parser, text, old_tree, DeadlineState{deadline, progress.cancel, &progress.checks_left});
    if (tree) {
        ++progress.finished;
        return adopt_tree(tree);
    }
    if (!halted(progress, deadline)) {
        // Drops the failed state, so that the next call starts over instead of resuming it.
        ts_parser_reset(progress.parser);
        return std::unexpected(std::string("tree-sitter parse failed in the grammar's scanner"));
    }
    progress.resume = true;
    return std::unexpected(std::string("tree-sitter parse exceeded the 500 ms deadline"));
}

std::expected<SharedTree, std::string> resume_embedded_parse(ParseProgress& progress, std::string_view language,
                                                             const GrammarConfig& config, const Rope& text,
                                                             const ScalarRanges& included, Clock::time_point deadline) {
    // Each pair of language and exact ranges has its own entry and parser, so several embedded
    // parses can stand halted at different places.
    auto kept = std::ranges::find_if(progress.embedded, [&](const EmbeddedParse& parse) {
        return parse.language == language && parse.ranges == included;
    });
    if (kept == progress.embedded.end()) {
        EmbeddedParse started{std::string(language), included};
        started.parser.reset(ts_parser_new());
        if (!ts_parser_set_language(started.parser.get(), config.grammar()))
            return std::unexpected(fmt::format("failed to load grammar: {}", "incompatible language version"));
        // The entry is stored only after its language and ranges are accepted, so a refused one
        // leaves nothing behind.
        TAMLORE_TRY_VOID(include_ranges(started.parser.get(), text, included));
        progress.embedded.push_back(std::move(started));
        // push_back may move the vector's storage, so the iterator is taken afresh.
        kept = std::prev(progress.embedded.end());
    }
    // A part finished in an earlier call is answered from its tree, without parsing again.
    if (kept->tree)
        return kept->tree;
    TSTree* tree =
        run_parse(kept->parser.get(), text, nullptr, DeadlineState{deadline, progress.cancel, &progress.checks_left});
    if (tree) {
        ++progress.finished;
        kept->tree = adopt_tree(tree);
        // The tree does not need its parser, and the early return above keeps later calls away
        // from the emptied pointer.
        kept->parser.reset();
        return kept->tree;
    }
    if (!halted(progress, deadline)) {
        progress.embedded.erase(kept);
        return std::unexpected(std::string("tree-sitter parse failed in the grammar's scanner"));
    }
    progress.resume = true;
    return std::unexpected(std::string("tree-sitter parse exceeded the 500 ms deadline"));
}

std::expected<SharedTree, std::string> parse_string(const GrammarConfig& config, const Rope& text,
                                                    Clock::time_point deadline) {
    return parse_tree(config, text, nullptr, nullptr, deadline);
}

std::string node_text(const Rope& text, TSNode node) {
    return text.slice_bytes(ByteOffset(ts_node_start_byte(node)), ByteOffset(ts_node_end_byte(node)));
}

// The name belongs to the grammar's own tables, so the view does not depend on the tree.
std::string_view node_kind(TSNode node) {
    return ts_node_type(node);
}

} // namespace text::context

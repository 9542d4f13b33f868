/*
 * Builds the colouring of one document for the requested ranges. The request is checked first;
 * then fish goes through its tokenizer, while other languages are parsed and their tokens
 * collected, with embedded layers added for html and php. The stages append to the snapshot's own
 * token and context lists, so sorting and flattening into paint come last. One deadline covers the
 * work, and a ParseProgress passed in keeps finished trees and halted parses for a later call.
 */
#include "context/injections.hpp"
#include <core/try.hpp>
#include "context/parse_progress.hpp"
#include "text/context/ranges.hpp"
#include "text/context/grammar_snapshot.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace text::context {
namespace {

constexpr std::size_t ADMISSION_BYTES = 8388608;
// Counted in characters over the ranges as given, before they are normalized, so overlapping
// ranges count twice.
constexpr std::size_t MAX_WORK = 2097152;

constexpr int weight(TokenKind kind) {
    // Indexed by the numeric value of TokenKind; a new kind needs its entry here at the same
    // position.
    constexpr int weights[] = {6, 3, 3, 3, 3, 3, 3, 3, 5, 3, 1, 4, 2, 7};
    return weights[static_cast<int>(kind)];
}

// The weight decides between tokens of equal span and depth; spans 3..7 at depth 0, 3..7 at depth
// 1 and 3..9 come out in that order. unique() drops equal neighbours only, so it has to follow the
// sort.
void sort_semantic(std::vector<SemanticToken>& tokens) {
    std::stable_sort(tokens.begin(), tokens.end(), [](const SemanticToken& a, const SemanticToken& b) {
        return std::tuple(a.start, a.end, a.depth, weight(a.kind)) <
               std::tuple(b.start, b.end, b.depth, weight(b.kind));
    });
    tokens.erase(std::unique(tokens.begin(), tokens.end()), tokens.end());
}

// The parse kept in `progress`: its finished tree, or its halted parse carried on.
std::expected<SharedTree, std::string> kept_parse(ParseProgress& progress, std::string_view name,
                                                  const GrammarConfig& config, const Rope& text, const TSTree* old_tree,
                                                  Clock::time_point deadline) {
    // Clears the request left by the previous call; prepare() sets it again when another job is
    // worthwhile.
    progress.resume = false;
    // A parser and tree of another language are of no use here; the parser is handed back before
    // its pointer is cleared.
    if (progress.language != name) {
        return_parser(progress.parser);
        progress.parser = nullptr;
        progress.tree.reset();
        progress.language = std::string(name);
    }
    // The text is not compared with the one this tree came from, so `progress` must belong to the
    // same text.
    if (progress.tree)
        return progress.tree;
    auto tree = resume_parse(progress, config, text, old_tree, deadline);
    if (tree)
        progress.tree = *tree;
    return tree;
}

} // namespace

std::expected<GrammarSnapshot, std::string> GrammarSnapshot::prepare(std::string_view name, const Rope& text,
                                                                     const ScalarRanges& ranges,
                                                                     const GrammarSnapshot* prior, Deadline deadline,
                                                                     ParseProgress* progress) {
    if (text.len_bytes() > ADMISSION_BYTES)
        return std::unexpected(fmt::format("tree-sitter input is {} bytes; the 8 MiB admission ceiling is {} bytes",
                                           text.len_bytes(), ADMISSION_BYTES));
    if (ranges.size() > MAX_RANGES)
        return std::unexpected(
            fmt::format("{} requested ranges exceed the bounded maximum of {}", ranges.size(), MAX_RANGES));
    const std::size_t length = text.len_chars();
    std::size_t total = 0;
    for (const ScalarRange& r : ranges) {
        // With this checked, r.end - r.start below cannot wrap around.
        if (r.end < r.start || r.end > length)
            return std::unexpected(
                fmt::format("requested scalar range {}..{} is outside document length {}", r.start, r.end, length));
        const std::size_t add = r.end - r.start;
        // Sticks at the largest value instead of wrapping, so a huge sum still fails the MAX_WORK
        // test.
        total = total > std::numeric_limits<std::size_t>::max() - add ? std::numeric_limits<std::size_t>::max()
                                                                      : total + add;
    }
    if (total > MAX_WORK)
        return std::unexpected(
            fmt::format("requested viewport work is {} scalar values; bounded maximum is {}", total, MAX_WORK));
    if (Clock::now() >= deadline)
        return std::unexpected(std::string("tree-sitter preparation deadline expired before parsing"));

    GrammarSnapshot snapshot;
    snapshot.language_ = std::string(name);
    snapshot.ranges_ = normalize_ranges(ranges, length);
    const ContextKind base = name == "html" ? ContextKind::Text : ContextKind::Code;
    for (const ScalarRange& r : snapshot.ranges_)
        snapshot.contexts_.push_back(ContextSpan{0, std::string(name), 0, base, r.start, r.end});

    // A tree finished by this call (top-level or embedded) under a deadline spent mostly on parsing is worth
    // another job: that one starts from the kept trees with a whole deadline for the rest.
    const std::size_t finished_before = progress ? progress->finished : 0;
    // Without a newly finished tree no further job is asked for, which keeps calls from repeating
    // without gain.
    auto later_failure = [&](std::string message) {
        if (progress && name != "fish" && progress->finished != finished_before)
            progress->resume = true;
        return std::unexpected(std::move(message));
    };
    if (name == "fish") {
        // fish is published only as a WebAssembly build; its colours come from an own tokenizer.
        snapshot.semantic_ = fish_tokens(text, snapshot.ranges_);
    } else {
        auto config = TAMLORE_TRY(grammar_config(name));
        // An old tree is of use only to the grammar that made it.
        const TSTree* old_tree = prior && prior->language_ == name ? prior->tree_.get() : nullptr;
        auto tree = TAMLORE_TRY(progress ? kept_parse(*progress, name, *config, text, old_tree, deadline)
                                         : parse_tree(*config, text, old_tree, nullptr, deadline));
        snapshot.tree_ = tree;

        const Layer document{*config,       tree.get(),       text,    std::string(name), 0, 0,
                             {{0, length}}, snapshot.ranges_, deadline};
        if (auto collected = collect_layer(document, snapshot.semantic_); !collected)
            return later_failure(collected.error());
        collect_exact_context_nodes(document, snapshot.semantic_);

        // `target` refers to the snapshot's lists, so embedded layers add to and erase from the
        // tokens collected above; this step must therefore come after them.
        InjectionTarget target{text, snapshot.ranges_, deadline, snapshot.semantic_, snapshot.contexts_, progress};
        if (name == "html") {
            if (auto done = collect_html_layers(target, tree.get(), {{0, length}}, 0, 0); !done)
                return later_failure(done.error());
        } else if (name == "php") {
            if (auto done = collect_php_layers(target, tree.get()); !done)
                return later_failure(done.error());
        }
    }
    sort_semantic(snapshot.semantic_);
    auto paint = flatten_paint(snapshot.semantic_, snapshot.ranges_, deadline);
    if (!paint)
        return later_failure(paint.error());
    snapshot.paint_ = std::move(*paint);
    return snapshot;
}

} // namespace text::context

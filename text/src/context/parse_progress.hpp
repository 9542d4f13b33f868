#pragma once

// The parses of one text, carried from one preparation to the next: the top-level one and those of the
// languages embedded in it. A parse halted at its job's deadline keeps its place in its parser, so the next
// job goes on from there instead of starting over, and a finished tree is used again by later jobs over the
// same text.

#include "context/ts_text.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace text::context {

// The parse of an embedded language over some parts of the text: its tree once finished, its parser while
// it is under way.
struct EmbeddedParse {
    std::string language;
    ScalarRanges ranges;
    std::unique_ptr<TSParser, void (*)(TSParser*)> parser{nullptr, &ts_parser_delete};
    SharedTree tree;
};

struct ParseProgress {
    ParseProgress() = default;
    ~ParseProgress() { return_parser(parser); }
    ParseProgress(const ParseProgress&) = delete;
    ParseProgress& operator=(const ParseProgress&) = delete;

    // Held by the job that works on it: a cancelled job may still be finishing its step when the next starts.
    std::mutex lock;
    TSParser* parser = nullptr;
    std::string language;
    SharedTree tree;
    // The job that holds the lock stops parsing early when this is set.
    const std::atomic<bool>* cancel = nullptr;
    // The parser's progress checks (one per hundred or so parse steps) the job that holds the lock has left
    // before it halts as at its deadline; none set means only the deadline halts it.
    std::optional<std::size_t> checks_left;
    // Set by a preparation that stopped at its deadline with its work kept here: another job finishes it.
    bool resume = false;
    std::vector<EmbeddedParse> embedded;
    // Parses finished here so far, top-level and embedded: a preparation that finished one before its
    // deadline ran out made progress worth another job.
    std::size_t finished = 0;
};

// Parses `text` with the progress's parser, resuming a parse halted earlier over the same text. A halted parse
// (deadline or cancel) gives an error and leaves `progress.resume` set.
std::expected<SharedTree, std::string> resume_parse(ParseProgress& progress, const GrammarConfig& config,
                                                    const Rope& text, const TSTree* old_tree,
                                                    Clock::time_point deadline);

// Parses the parts `included` of `text` as `language`, kept in `progress` the same way: the tree finished
// earlier for these parts, or the halted parse carried on.
std::expected<SharedTree, std::string> resume_embedded_parse(ParseProgress& progress, std::string_view language,
                                                             const GrammarConfig& config, const Rope& text,
                                                             const ScalarRanges& included, Clock::time_point deadline);

} // namespace text::context

#pragma once

// The top-level parse of one text, carried from one preparation to the next. A parse halted at its job's
// deadline keeps its place in the parser, so the next job goes on from there instead of starting over, and
// a finished tree is used again by later jobs over the same text.

#include "context/ts_text.hpp"

#include <atomic>
#include <mutex>
#include <string>

namespace text::context {

struct ParseProgress {
    ParseProgress() = default;
    ~ParseProgress() {
        if (parser)
            ts_parser_delete(parser);
    }
    ParseProgress(const ParseProgress&) = delete;
    ParseProgress& operator=(const ParseProgress&) = delete;

    // Held by the job that works on it: a cancelled job may still be finishing its step when the next starts.
    std::mutex lock;
    TSParser* parser = nullptr;
    std::string language;
    SharedTree tree;
    // The job that holds the lock stops parsing early when this is set.
    const std::atomic<bool>* cancel = nullptr;
    // Set by a preparation that stopped at its deadline with its work kept here: another job finishes it.
    bool resume = false;
};

// Parses `text` with the progress's parser, resuming a parse halted earlier over the same text. A halted parse
// (deadline or cancel) gives an error and leaves `progress.resume` set.
std::expected<SharedTree, std::string> resume_parse(ParseProgress& progress, const GrammarConfig& config,
                                                    const Rope& text, const TSTree* old_tree,
                                                    Clock::time_point deadline);

} // namespace text::context

/*
 * Holds back terminal output between a BEGIN and an END marker, so that the terminal gets a whole
 * block in one call. pending_ keeps either an unfinished block, with active_ set, or a few bytes
 * that may be the start of a BEGIN split between chunks. feed joins them to the next chunk,
 * outside_block sorts what follows, and flush hands over what is held. The results say whether the
 * terminal was given anything.
 */
#include "term/synchronized_output.hpp"

#include "term/terminal.hpp"

namespace term {
namespace {

// The longest tail of `run`, 2 to 7 bytes, that could be the start of BEGIN; else a lone ESC at the end.
std::size_t possible_begin_tail(std::string_view run) {
    constexpr auto begin = SynchronizedOutput::BEGIN;
    // Longest first, so as many bytes as possible wait. The cost of a wrong guess is only a delay,
    // since the next chunk releases them.
    for (std::size_t n = std::min<std::size_t>(7, run.size()); n >= 2; --n)
        if (run.substr(run.size() - n) == begin.substr(0, n))
            return n;
    return !run.empty() && run.back() == '\x1b' ? 1 : 0;
}

} // namespace

bool SynchronizedOutput::feed(std::string_view chunk, Terminal& terminal) {
    if (pending_.empty())
        return outside_block(chunk, terminal);
    std::string run = std::move(pending_);
    pending_.clear();
    run.append(chunk);
    if (!active_)
        return outside_block(run, terminal);
    if (run.size() < BEGIN.size()) {
        pending_ = std::move(run);
        return false;
    }
    const auto end = run.find(END);
    if (end == std::string::npos) {
        // Past MAX_BLOCK the block is passed on unfinished, which bounds memory if END does not
        // arrive.
        if (run.size() <= MAX_BLOCK) {
            pending_ = std::move(run);
            return false;
        }
        terminal.feed(run);
        active_ = false;
        return true;
    }
    const std::size_t block = end + END.size();
    terminal.feed(std::string_view(run).substr(0, block));
    active_ = false;
    // The rest may hold further blocks. Its result does not matter, as the terminal has already
    // been fed.
    outside_block(std::string_view(run).substr(block), terminal);
    return true;
}

bool SynchronizedOutput::outside_block(std::string_view run, Terminal& terminal) {
    bool fed = false;
    auto feed_part = [&](std::string_view part) {
        if (part.empty())
            return;
        terminal.feed(part);
        fed = true;
    };
    // Each pass feeds the text before a block and then the complete block, until no BEGIN or no
    // END is left.
    while (true) {
        const auto begin = run.size() >= BEGIN.size() ? run.find(BEGIN) : std::string_view::npos;
        if (begin == std::string_view::npos) {
            const std::size_t tail = possible_begin_tail(run);
            feed_part(run.substr(0, run.size() - tail));
            pending_.assign(run.substr(run.size() - tail));
            return fed;
        }
        feed_part(run.substr(0, begin));
        run.remove_prefix(begin);
        const auto end = run.find(END, BEGIN.size());
        if (end == std::string_view::npos) {
            if (run.size() > MAX_BLOCK) {
                feed_part(run);
            } else {
                pending_.assign(run);
                active_ = true;
            }
            return fed;
        }
        feed_part(run.substr(0, end + END.size()));
        run.remove_prefix(end + END.size());
    }
}

// Gives up on an unfinished block: its bytes go out now, and the remainder is treated as ordinary
// output when it comes.
bool SynchronizedOutput::flush(Terminal& terminal) {
    active_ = false;
    if (pending_.empty())
        return false;
    terminal.feed(pending_);
    pending_.clear();
    return true;
}

} // namespace term

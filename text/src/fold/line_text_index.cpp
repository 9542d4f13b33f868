#include <text/fold.hpp>
#include <text/fold_line_text_index.hpp>

#include "line_stream.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

namespace text::fold {

namespace {

// Blocks keep an edit's insertion or removal to a few thousand hashes moved, not the whole list.
constexpr std::size_t kBlockLines = 2048;
// An edit over more lines than this is read again from the whole text (the cost of reading its lines one by one).
constexpr std::size_t kMostLinesFollowed = 20000;

std::uint64_t hash_of(std::string_view line) {
    return std::hash<std::string_view>{}(after_indent(line));
}

using ::text::detail::changed_lines;
using ::text::detail::line_text;

} // namespace

void LineTextIndex::update(const Rope& text) {
    if (text_ && text_->same_tree(text))
        return;
    const std::optional<::text::detail::ChangedLines> changed = text_ ? changed_lines(*text_, text) : std::nullopt;
    if (!changed || changed->lines_read() > kMostLinesFollowed) {
        rebuild(text);
    } else {
        std::vector<std::uint64_t> added;
        added.reserve(changed->new_end - changed->first);
        for (std::size_t line = changed->first; line < changed->new_end; ++line)
            added.push_back(hash_of(line_text(text, line)));
        splice(changed->first, changed->old_end - changed->first, added);
    }
    text_ = text;
}

void LineTextIndex::rebuild(const Rope& text) {
    // Sized for every line at once: growing the count table line by line rehashed it over and over.
    const std::size_t lines = text.len_breaks() + 1;
    blocks_.clear();
    blocks_.reserve(lines / kBlockLines + 1);
    blocks_.emplace_back().reserve(kBlockLines);
    counts_.clear();
    counts_.reserve(lines);
    lines_ = 0;
    detail::for_each_line(text, [&](std::size_t, std::string_view content) {
        if (blocks_.back().size() == kBlockLines)
            blocks_.emplace_back().reserve(kBlockLines);
        const std::uint64_t hash = hash_of(content);
        blocks_.back().push_back(hash);
        add(hash);
        ++lines_;
    });
}

void LineTextIndex::forget(std::uint64_t hash) {
    const auto it = counts_.find(hash);
    if (it != counts_.end() && --it->second == 0)
        counts_.erase(it);
}

LineTextIndex::Place LineTextIndex::place_of(std::size_t line) const {
    Place place{0, line};
    while (place.block + 1 < blocks_.size() && place.at >= blocks_[place.block].size()) {
        place.at -= blocks_[place.block].size();
        ++place.block;
    }
    return place;
}

void LineTextIndex::splice(std::size_t first, std::size_t removed, const std::vector<std::uint64_t>& added) {
    const Place place = place_of(first);
    for (std::size_t block = place.block, from = place.at, left = removed; left > 0 && block < blocks_.size();
         ++block, from = 0) {
        std::vector<std::uint64_t>& hashes = blocks_[block];
        const std::size_t taken = std::min(left, hashes.size() - from);
        for (std::size_t i = from; i < from + taken; ++i)
            forget(hashes[i]);
        hashes.erase(hashes.begin() + static_cast<std::ptrdiff_t>(from),
                     hashes.begin() + static_cast<std::ptrdiff_t>(from + taken));
        left -= taken;
    }
    std::vector<std::uint64_t>& target = blocks_[place.block];
    target.insert(target.begin() + static_cast<std::ptrdiff_t>(place.at), added.begin(), added.end());
    for (std::uint64_t hash : added)
        add(hash);
    lines_ = lines_ - removed + added.size();
    if (target.size() > 2 * kBlockLines) {
        std::vector<std::vector<std::uint64_t>> pieces;
        for (std::size_t i = 0; i < target.size(); i += kBlockLines)
            pieces.emplace_back(target.begin() + static_cast<std::ptrdiff_t>(i),
                                target.begin() + static_cast<std::ptrdiff_t>(std::min(i + kBlockLines, target.size())));
        const auto at = blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(place.block));
        blocks_.insert(at, std::make_move_iterator(pieces.begin()), std::make_move_iterator(pieces.end()));
    }
    std::erase_if(blocks_, [](const std::vector<std::uint64_t>& hashes) { return hashes.empty(); });
    if (blocks_.empty())
        blocks_.emplace_back();
}

std::optional<std::size_t> LineTextIndex::nearest(std::size_t line, std::string_view text,
                                                  const std::function<bool(std::size_t)>& accept) const {
    const std::uint64_t hash = std::hash<std::string_view>{}(text);
    const auto counted = counts_.find(hash);
    if (!text_ || counted == counts_.end() || lines_ == 0)
        return std::nullopt;
    std::size_t unseen = counted->second;
    // A line with the hash: counted as seen, and taken when its text is the one asked for.
    auto takes = [&](std::size_t candidate) {
        --unseen;
        return after_indent(line_text(*text_, candidate)) == text && accept(candidate);
    };
    // Two walks from the line (or from the last line, when the line is past the end): upwards and downwards.
    const std::size_t start = std::min(line, lines_ - 1);
    Place up = place_of(start);
    Place down = up;
    std::size_t up_line = start; // the next line the upward walk reads
    std::size_t down_line = start + 1;
    auto step_down = [&] {
        if (++down.at == blocks_[down.block].size() && down.block + 1 < blocks_.size()) {
            ++down.block;
            down.at = 0;
        }
    };
    step_down();
    bool up_open = true; // whether the upward walk has lines left
    while (unseen > 0 && (up_open || down_line < lines_)) {
        // Upwards first: at equal distance the earlier line wins.
        const std::size_t up_distance = up_open ? line - up_line : SIZE_MAX;
        const std::size_t down_distance = down_line < lines_ ? down_line - line : SIZE_MAX;
        if (up_distance <= down_distance) {
            if (blocks_[up.block][up.at] == hash && takes(up_line))
                return up_line;
            if (up_line == 0) {
                up_open = false;
            } else {
                --up_line;
                if (up.at == 0) {
                    --up.block;
                    up.at = blocks_[up.block].size();
                }
                --up.at;
            }
        } else {
            if (blocks_[down.block][down.at] == hash && takes(down_line))
                return down_line;
            ++down_line;
            step_down();
        }
    }
    return std::nullopt;
}

} // namespace text::fold

/*
 * Turns the NUL-separated output of a raw git diff into records, and those into the candidates,
 * rename hints and notes of a scan. `parse_raw` does the reading and fails as a whole on the first
 * malformed record, since later fields could no longer be told apart. `read_tree_diff` then sorts
 * the records by letter and leaves out paths that are not plainly relative, with a note for each.
 * `ComponentLess` supplies a path order in which a folder's contents stay together.
 */
#include "scan.hpp"

#include <fmt/format.h>
#include <core/try.hpp>

namespace editor::comparison::scan {
namespace {

// The digits after a status letter: "R087" arrives as "087" and gives 87, while a bare "M" leaves
// nothing and gives none. Five digits at most keep the sum within `unsigned`, so the range test
// can wait until after the loop.
std::optional<std::uint16_t> score_of(std::string_view rest) {
    if (rest.empty() || rest.size() > 5) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 0xFFFF) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// Two spaces in a row give an empty piece, which raises the count and lets the caller's test for
// exactly five parts reject the header.
std::vector<std::string_view> split_spaces(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(' ', start);
        out.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) {
            return out;
        }
        start = end + 1;
    }
}

} // namespace

// By plain bytes "a-b" comes before "a/b", as '-' is 45 and '/' is 47; here "a/b" comes first.
bool ComponentLess::operator()(const std::string& a, const std::string& b) const {
    // A separator sorts below every byte of a name, which is the component-by-component order.
    auto rank = [](char c) { return c == '/' ? -1 : static_cast<int>(static_cast<unsigned char>(c)); };
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        int x = rank(a[i]);
        int y = rank(b[i]);
        if (x != y) {
            return x < y;
        }
    }
    return a.size() < b.size();
}

// Only whole components count: "a/../b" is refused, "a..b" passes. Empty components, as in "a//b"
// or "a/", pass too.
bool plain_relative(std::string_view path) {
    if (path.empty() || path.front() == '/') {
        return false;
    }
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        std::string_view part =
            path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part == "." || part == "..") {
            return false;
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return true;
}

plumbing::Result<std::vector<RawRecord>> parse_raw(std::string_view output, std::string_view operation) {
    std::vector<std::string_view> fields;
    // Dropping empty fields removes the piece after the final NUL and lets `header.front()` be
    // read below without a length test.
    for (std::string_view field : plumbing::nul_fields(output)) {
        if (!field.empty()) {
            fields.push_back(field);
        }
    }
    const std::string op(operation);
    std::vector<RawRecord> records;
    std::size_t i = 0;
    while (i < fields.size()) {
        std::string_view header = fields[i++];
        if (header.front() != ':') {
            return std::unexpected(plumbing::unreadable(op, "a path arrived where a change record was expected"));
        }
        // Only the header has to be UTF-8; paths are taken as raw bytes, because file names may
        // hold others. The parts are views into `text`, which has to stay alive while they are
        // read.
        auto text = TAMLORE_TRY(plumbing::text_from_bytes(header.substr(1), op));
        auto parts = split_spaces(text);
        if (parts.size() != 5 || parts[4].empty()) {
            return std::unexpected(
                plumbing::unreadable(op, fmt::format("unexpected record {}", plumbing::quoted(text))));
        }
        RawRecord record;
        record.old_mode = parts[0];
        record.new_mode = parts[1];
        record.old_object = parts[2];
        record.new_object = parts[3];
        record.letter = parts[4][0];
        record.score = score_of(parts[4].substr(1));
        if (i >= fields.size()) {
            return std::unexpected(plumbing::unreadable(op, "record without a path"));
        }
        record.path = fields[i++];
        // Renames and copies carry a second path. Left unread, it would be taken for the next
        // header and fail the ':' test.
        if (record.letter == 'R' || record.letter == 'C') {
            if (i >= fields.size()) {
                return std::unexpected(plumbing::unreadable(op, "rename record without a destination"));
            }
            record.destination = std::string(fields[i++]);
        }
        records.push_back(std::move(record));
    }
    return records;
}

plumbing::Result<void> read_tree_diff(std::string_view output, Candidates& candidates, std::vector<RenameHint>& hints,
                                      std::vector<SnapshotNote>& notes) {
    auto records = TAMLORE_TRY(parse_raw(output, "diff --raw"));
    for (RawRecord& r : records) {
        bool two_paths = r.letter == 'R' || r.letter == 'C';
        // `destination` may be dereferenced only behind `two_paths`, the letters for which
        // `parse_raw` has filled it.
        if (!plain_relative(r.path) || (two_paths && !plain_relative(*r.destination))) {
            notes.push_back(SnapshotNote::for_path(WirePath{two_paths ? *r.destination : r.path},
                                                   "git named a path outside the repository root"));
            continue;
        }
        if (two_paths) {
            // A rename becomes a deletion and an addition plus a hint that ties them: R100 from a
            // to b marks a as 'D' with its old mode and object and b as 'A' with its new mode. A
            // copy leaves its source alone and gives no hint.
            if (r.letter == 'R') {
                hints.push_back({r.path, *r.destination, r.score});
                Candidate& source = candidates[r.path];
                source.status = 'D';
                source.baseline = BaselineEntry{r.old_mode, r.old_object};
            }
            Candidate& destination = candidates[*r.destination];
            destination.status = 'A';
            destination.current_mode = r.new_mode;
            destination.absent = true;
            continue;
        }
        Candidate& c = candidates[r.path];
        c.status = r.letter;
        // Git writes mode 000000 for a side where the path does not exist, so an added file gets
        // no baseline and a deleted one no current mode.
        if (r.old_mode == "000000") {
            c.absent = true;
        } else {
            c.baseline = BaselineEntry{r.old_mode, r.old_object};
        }
        if (r.new_mode != "000000") {
            c.current_mode = r.new_mode;
        }
    }
    return {};
}

} // namespace editor::comparison::scan

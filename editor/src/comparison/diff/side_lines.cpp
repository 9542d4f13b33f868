#include <editor/comparison/diff/side_lines.hpp>

#include <algorithm>
#include <string_view>

namespace editor::compare {
namespace {

// Whether a line break ends at byte `i`: the buffer's breaks are LF, VT, FF, CR, NEL, LS and PS. Only the
// bytes up to `i` decide it.
bool line_break_ends_at(std::string_view text, std::size_t i) {
    auto at = [&text](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b = at(i);
    if (b >= 0x0A && b <= 0x0D)
        return true;
    if (b == 0x85)
        return i >= 1 && at(i - 1) == 0xC2;
    if (b == 0xA8 || b == 0xA9)
        return i >= 2 && at(i - 1) == 0x80 && at(i - 2) == 0xE2;
    return false;
}

// Cuts `bytes` (which start at byte `base` of the text) at its line breaks: a line feed ending a line is left
// out of it, any other break stays in it, as the buffer's line contents have them.
void cut_pieces(std::string_view bytes, std::size_t base, std::vector<diff::Line>& pieces,
                std::vector<std::size_t>& starts) {
    std::size_t start = 0;
    const auto add = [&](std::size_t end) {
        std::string_view piece = bytes.substr(start, end - start);
        pieces.push_back({diff::line_hash(piece), piece});
        starts.push_back(base + start);
    };
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (line_break_ends_at(bytes, i)) {
            add(bytes[i] == '\n' ? i : i + 1);
            start = i + 1;
        }
    add(bytes.size());
}

// A final line feed starts no further line, and an empty text has none.
std::size_t lines_of(const text::Rope& text, std::size_t pieces) {
    const std::size_t len = text.len_bytes();
    if (len == 0)
        return 0;
    return text.slice_bytes(text::ByteOffset(len - 1), text::ByteOffset(len)) == "\n" ? pieces - 1 : pieces;
}

// The longest break is three bytes: a piece starting this far into the shared tail starts one in both texts.
constexpr std::size_t longest_break = 3;

} // namespace

SideLines SideLines::read(const text::Rope& text) {
    SideLines out;
    out.text_ = text;
    auto bytes = std::make_shared<const std::string>(text.to_string());
    out.pieces_.reserve(text.len_breaks() + 1);
    out.starts_.reserve(text.len_breaks() + 1);
    cut_pieces(*bytes, 0, out.pieces_, out.starts_);
    out.line_count_ = lines_of(text, out.pieces_.size());
    out.stored_bytes_ = bytes->size();
    out.storage_.push_back(std::move(bytes));
    return out;
}

SideLines SideLines::follow(const text::Rope& text, std::optional<diff::LineEdit>* edit) const {
    if (text_.same_tree(text)) {
        *edit = std::nullopt;
        return *this;
    }
    const std::size_t old_len = text_.len_bytes();
    const std::size_t new_len = text.len_bytes();
    const auto ends = text_.shared_ends(text);
    const std::size_t count = pieces_.size();
    // Pieces whose bytes and break lie in the shared head, then the first piece wholly in the shared tail.
    const std::size_t head = static_cast<std::size_t>(std::upper_bound(starts_.begin() + 1, starts_.end(), ends.head) -
                                                      (starts_.begin() + 1));
    std::size_t tail = static_cast<std::size_t>(
        std::lower_bound(starts_.begin(), starts_.end(), old_len - ends.tail + longest_break) - starts_.begin());
    tail = std::clamp(tail, head + 1, count);
    const std::size_t begin = starts_[head];
    const std::size_t end = tail < count ? starts_[tail] + new_len - old_len : new_len;
    // Stretches read again pile up; past twice the text read it whole.
    if (end < begin || storage_.size() > 256 || stored_bytes_ + (end - begin) > 2 * new_len + (1u << 20)) {
        SideLines out = read(text);
        *edit = diff::LineEdit{0, line_count_, out.line_count_};
        return out;
    }

    SideLines out;
    out.text_ = text;
    auto bytes = std::make_shared<const std::string>(text.slice_bytes(text::ByteOffset(begin), text::ByteOffset(end)));
    out.pieces_.reserve(count + 16);
    out.starts_.reserve(count + 16);
    out.pieces_.insert(out.pieces_.end(), pieces_.begin(), pieces_.begin() + static_cast<std::ptrdiff_t>(head));
    out.starts_.insert(out.starts_.end(), starts_.begin(), starts_.begin() + static_cast<std::ptrdiff_t>(head));
    cut_pieces(*bytes, begin, out.pieces_, out.starts_);
    if (tail < count) {
        // The stretch ends with the break before the shared tail; what follows that break is the tail's.
        out.pieces_.pop_back();
        out.starts_.pop_back();
    }
    const std::size_t read_again = out.pieces_.size() - head;
    out.pieces_.insert(out.pieces_.end(), pieces_.begin() + static_cast<std::ptrdiff_t>(tail), pieces_.end());
    for (std::size_t i = tail; i < count; ++i)
        out.starts_.push_back(starts_[i] + new_len - old_len);
    out.line_count_ = lines_of(text, out.pieces_.size());
    out.storage_ = storage_;
    out.storage_.push_back(std::move(bytes));
    out.stored_bytes_ = stored_bytes_ + (end - begin);
    *edit =
        diff::LineEdit{head, std::min(tail, line_count_) - head, std::min(head + read_again, out.line_count_) - head};
    return out;
}

} // namespace editor::compare

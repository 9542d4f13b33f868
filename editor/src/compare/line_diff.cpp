#include <editor/compare/line_diff.hpp>

#include <text/text_buffer.hpp>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace editor::compare {
namespace {

// Whether a line break ends at byte `i`: the buffer's breaks are LF, VT, FF, CR, NEL, LS and PS.
bool break_ends_at(std::string_view text, std::size_t i) {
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

// The buffer's lines as `line_content` gives them (a line feed ending a line is left out, any other
// break stays in it), `content_lines` of them, cut from one copy of the text: one pass instead of a
// lookup in the rope per line.
std::vector<std::string_view> buffer_lines(const text::TextBuffer& buffer, const std::string& text) {
    std::vector<std::string_view> out;
    const std::size_t count = buffer.content_lines();
    out.reserve(count + 1);
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (break_ends_at(text, i)) {
            std::size_t end = text[i] == '\n' ? i : i + 1;
            out.push_back(std::string_view(text).substr(start, end - start));
            start = i + 1;
        }
    }
    out.push_back(std::string_view(text).substr(start));
    out.resize(std::min(out.size(), count));
    return out;
}

} // namespace

diff::Diff line_diff(const text::TextBuffer& old_text, const text::TextBuffer& new_text) {
    const std::string old_bytes = old_text.text().to_string();
    const std::string new_bytes = new_text.text().to_string();
    std::vector<std::string_view> old_lines = buffer_lines(old_text, old_bytes);
    std::vector<std::string_view> new_lines = buffer_lines(new_text, new_bytes);
    std::vector<diff::Line> a = diff::lines(old_lines);
    std::vector<diff::Line> b = diff::lines(new_lines);
    return diff::diff(a, b);
}

} // namespace editor::compare

#include <editor/compare/line_diff.hpp>

#include <text/text_buffer.hpp>

#include <string>
#include <vector>

namespace editor::compare {
namespace {

std::vector<std::string> buffer_lines(const text::TextBuffer& buffer) {
    std::vector<std::string> out;
    std::size_t count = buffer.content_lines();
    out.reserve(count);
    for (std::size_t line = 0; line < count; ++line) {
        out.push_back(buffer.line_content(text::LineNo(line)).to_string());
    }
    return out;
}

} // namespace

diff::Diff line_diff(const text::TextBuffer& old_text, const text::TextBuffer& new_text) {
    std::vector<std::string> old_lines = buffer_lines(old_text);
    std::vector<std::string> new_lines = buffer_lines(new_text);
    std::vector<diff::Line> a = diff::lines(old_lines);
    std::vector<diff::Line> b = diff::lines(new_lines);
    return diff::diff(a, b);
}

} // namespace editor::compare

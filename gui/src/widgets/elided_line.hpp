#pragma once

// A line of spans shortened to a width with "…" after it: for texts that elide and for placeholders.

#include "utf8_steps.hpp"

#include "gui/paragraph.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace gui::elision {

// The spans' first `bytes` bytes of text, with "…" after them in the last kept span's style.
inline std::vector<Span> shortened_spans(const std::vector<Span>& spans, std::size_t bytes) {
    std::vector<Span> kept;
    for (const Span& span : spans) {
        if (bytes == 0 && !kept.empty())
            break;
        Span part = span;
        part.text = span.text.substr(0, std::min(bytes, span.text.size()));
        bytes -= part.text.size();
        kept.push_back(std::move(part));
    }
    // No space is left before the mark.
    while (!kept.empty()) {
        auto& text = kept.back().text;
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        if (!text.empty() || kept.size() == 1)
            break;
        kept.pop_back();
    }
    if (kept.empty())
        kept.emplace_back();
    kept.back().text += "\u2026";
    return kept;
}

// The longest start of the text (ending on a character) that fits `width` with "…" after it, on one line.
inline Paragraph shortened_line(const std::vector<Span>& spans, const std::string& text, TextParams params,
                                double width) {
    params.wrapping = Wrapping::None;
    params.bounds = QSizeF(unbounded, params.bounds.height());
    std::vector<std::size_t> cuts{0};
    for (std::size_t at = utf8::next(text, 0); at < text.size(); at = utf8::next(text, at))
        cuts.push_back(at);
    std::size_t low = 0, high = cuts.size() - 1;
    while (low < high) {
        const std::size_t mid = (low + high + 1) / 2;
        if (Paragraph(shortened_spans(spans, cuts[mid]), params).min_bounds().width() <= width + 0.5)
            low = mid;
        else
            high = mid - 1;
    }
    return Paragraph(shortened_spans(spans, cuts[low]), params);
}

} // namespace gui::elision

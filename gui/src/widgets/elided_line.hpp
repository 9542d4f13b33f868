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

// The longest start of the text (ending on a character) that fits `width` with "…" after it, on one line. A
// line shows a few hundred characters of a text that may be megabytes long (a tool's output on one line): the
// search doubles the start it tries until one is too wide, then halves within, so that it shapes only about
// as much text as fits and finds character starts only that far.
inline Paragraph shortened_line(const std::vector<Span>& spans, const std::string& text, TextParams params,
                                double width) {
    params.wrapping = Wrapping::None;
    params.bounds = QSizeF(unbounded, params.bounds.height());
    const auto fits = [&](std::size_t bytes) {
        return Paragraph(shortened_spans(spans, bytes), params).min_bounds().width() <= width + 0.5;
    };
    // cuts[k]: where the k-th character starts, the start that keeps k characters; the last character is never
    // kept whole, since a text that fits needs no shortening.
    std::vector<std::size_t> cuts{0};
    const auto find_cuts = [&](std::size_t count) {
        while (cuts.size() < count) {
            const std::size_t at = utf8::next(text, cuts.back());
            if (at >= text.size())
                return;
            cuts.push_back(at);
        }
    };
    std::size_t low = 0, high = 0;
    for (std::size_t tried = 16;; tried *= 2) {
        find_cuts(tried + 1);
        if (cuts.size() <= tried) {
            high = cuts.size() - 1;
            break;
        }
        if (!fits(cuts[tried])) {
            high = tried - 1;
            break;
        }
        low = tried;
    }
    while (low < high) {
        const std::size_t mid = (low + high + 1) / 2;
        if (fits(cuts[mid]))
            low = mid;
        else
            high = mid - 1;
    }
    return Paragraph(shortened_spans(spans, cuts[low]), params);
}

} // namespace gui::elision

#pragma once

// The landmarks of a document for the Outline sidebar: Markdown headings, assembly labels and macros, BASIC
// REM lines and C function definitions.

#include "text/lang/language.hpp"
#include "text/lang/line_tokens.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace text {
class TextBuffer;
}

namespace text::outline {

enum class OutlineKind : std::uint8_t { Headings = 0, Labels = 1, RemLines = 2, Functions = 3 };

struct OutlineItem {
    std::string title;
    std::uint64_t line = 0; // 1-based
    std::uint32_t depth = 0;
    friend bool operator==(const OutlineItem&, const OutlineItem&) = default;
};

struct Outline {
    std::vector<OutlineItem> items;
    OutlineKind kind = OutlineKind::Headings;
};

// An outline, or the language's display name as the reason it has none.
std::variant<Outline, std::string> of_language(const lang::Language& language, const TextBuffer& buffer);
Outline of_markdown(const TextBuffer& buffer);

} // namespace text::outline

namespace text::outline::asm65xx {
std::vector<OutlineItem> labels(const TextBuffer& buffer, lang::LineTokenizer tokenizer);
}
namespace text::outline::asm68000 {
std::vector<OutlineItem> labels(const TextBuffer& buffer);

// A cursor over one 68000 source line that hands out whitespace-separated fields; "=" is a field of its own.
class Fields {
  public:
    explicit Fields(std::string_view text) : rest_(text) {}
    std::string_view next_field();

  private:
    std::string_view rest_;
};
} // namespace text::outline::asm68000
namespace text::outline::basic {
std::vector<OutlineItem> rem_lines(const TextBuffer& buffer);
}
namespace text::outline::markdown {
std::vector<OutlineItem> headings(const TextBuffer& buffer);
}
namespace text::outline::c {
std::vector<OutlineItem> functions(const TextBuffer& buffer);
}

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The small Markdown dialect of help cards, licence pages and previews. Every input parses: whatever
// the dialect does not know stays literal text. Inline runs do not nest and there are no escapes.
namespace ui::markdown {

namespace inl {
struct Text {
    std::string text;
    bool operator==(const Text&) const = default;
};
struct Strong {
    std::string text;
    bool operator==(const Strong&) const = default;
};
struct Emphasis {
    std::string text;
    bool operator==(const Emphasis&) const = default;
};
struct Code {
    std::string text;
    bool operator==(const Code&) const = default;
};
struct Link {
    std::string text;
    std::string target;
    bool operator==(const Link&) const = default;
};
} // namespace inl

using Inline = std::variant<inl::Text, inl::Strong, inl::Emphasis, inl::Code, inl::Link>;

struct ListItem {
    std::vector<Inline> inlines;
    std::uint32_t depth = 0;
    bool ordered = false;
    bool operator==(const ListItem&) const = default;
};

namespace block {
struct Heading {
    std::vector<Inline> inlines;
    std::uint32_t line = 0; // 1-based source line
    std::uint8_t level = 1;
    bool operator==(const Heading&) const = default;
};
struct Paragraph {
    std::vector<Inline> inlines;
    bool operator==(const Paragraph&) const = default;
};
struct List {
    std::vector<ListItem> items;
    bool operator==(const List&) const = default;
};
struct CodeBlock {
    std::vector<std::string> lines;
    bool operator==(const CodeBlock&) const = default;
};
struct Table {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    bool operator==(const Table&) const = default;
};
struct Quote {
    std::vector<std::vector<Inline>> lines;
    bool operator==(const Quote&) const = default;
};
struct Rule {
    bool operator==(const Rule&) const = default;
};
} // namespace block

using Block = std::variant<block::Heading, block::Paragraph, block::List, block::CodeBlock, block::Table, block::Quote,
                           block::Rule>;

struct ListMarker {
    std::size_t indent = 0; // a tab counts 4
    bool ordered = false;
    std::string rest;
    bool operator==(const ListMarker&) const = default;
};

std::vector<Block> parse(std::string_view text);
std::vector<Inline> parse_inline(std::string_view text);
// The visible text of inline markup: link targets dropped, delimiters gone.
std::string inline_to_plain(std::string_view text);

// Line tests.
std::optional<std::size_t> heading_level(std::string_view line);
bool is_hr(std::string_view line);
bool is_table_delimiter(std::string_view line);
std::optional<ListMarker> list_marker(std::string_view line);
std::vector<std::string> split_row(std::string_view line);

} // namespace ui::markdown

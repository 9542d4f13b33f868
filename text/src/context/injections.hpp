#pragma once

#include "context/layers.hpp"

namespace text::context {

struct ParseProgress;

struct InjectionTarget {
    const Rope& text;
    const ScalarRanges& requested;
    Clock::time_point deadline;
    std::vector<SemanticToken>& semantic;
    std::vector<ContextSpan>& contexts;
    // Where the embedded parses are kept across jobs; none parses each at once, within the deadline.
    ParseProgress* progress = nullptr;
};

std::expected<void, std::string> collect_html_layers(const InjectionTarget& target, const TSTree* html_tree,
                                                     const ScalarRanges& host_ranges, std::uint64_t parent_layer,
                                                     std::uint32_t parent_depth);
std::expected<void, std::string> collect_php_layers(const InjectionTarget& target, const TSTree* php_tree);

std::optional<std::string_view> attribute_language(std::string_view name);
std::optional<std::string_view> script_language(const Rope& text, TSNode script_element);

// The hand-written fish colouring: the same capture kinds as the published fish query, from a tokenizer.
std::vector<SemanticToken> fish_tokens(const Rope& text, const ScalarRanges& prepared);

} // namespace text::context

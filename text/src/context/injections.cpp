/*
 * Finds code embedded in html and php documents and adds its tokens and contexts to those of the
 * host. For html, a walk of the tree and a scan of the text give a list of injections, which is
 * sorted and merged; host tokens under them are erased, then each injection is parsed by its own
 * grammar. For php, the parts outside PHP code are first parsed together as one html layer, which
 * then takes the same path. Results go into the lists InjectionTarget refers to, where the host's
 * tokens must already be. The first failure ends the work.
 */
#include "context/injections.hpp"
#include <core/try.hpp>
#include "context/parse_progress.hpp"

#include "lang/chars.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace text::context {
namespace {

struct Injection {
    ScalarRanges ranges;
    std::string_view language;
    // The span around the code: an element, an attribute, or the stretch from `<` to the end of a
    // scanned value. It is the key for sorting and merging and goes into the layer number.
    ScalarRange host;
    // Set for style attributes, whose declarations are no complete style sheet until
    // prepare_injection() puts them into a rule.
    bool wrapped = false;
};

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return s;
}

std::string_view trim(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

// Looks at direct children and not deeper. With no match the result is a zeroed node, which
// callers test with ts_node_is_null().
TSNode first_child_of_kind(TSNode node, std::string_view kind) {
    const std::uint32_t count = ts_node_child_count(node);
    for (std::uint32_t i = 0; i < count; ++i) {
        const TSNode child = ts_node_child(node, i);
        if (node_kind(child) == kind)
            return child;
    }
    return TSNode{};
}

// The value node of an attribute without its quotes, as a character range.
std::optional<NodeRange> attribute_value_range(const Rope& text, TSNode attribute) {
    // A quoted value at 10..14 gives 11..13. An empty pair of quotes gives an empty range, not
    // nullopt; nullopt stands for a missing value or one too short for two quotes.
    const std::uint32_t count = ts_node_child_count(attribute);
    for (std::uint32_t i = 0; i < count; ++i) {
        const TSNode child = ts_node_child(attribute, i);
        const std::string_view kind = node_kind(child);
        if (kind == "quoted_attribute_value") {
            NodeRange range = byte_node_range(text, child);
            if (range.end - range.start < 2)
                return std::nullopt;
            return NodeRange{range.start + 1, range.end - 1};
        }
        if (kind == "attribute_value")
            return byte_node_range(text, child);
    }
    return std::nullopt;
}

// Derives the number from the parent, language and host alone, so the same piece in the same place
// gets the same number on each run. The result cannot be 0, the number of the top-level layer.
std::uint64_t layer_number(std::uint64_t parent, std::string_view language, ScalarRange host) {
    std::uint64_t state = parent ^ 0xcbf29ce484222325ULL;
    auto feed = [&](unsigned char byte) {
        state ^= byte;
        state *= 0x100000001b3ULL;
    };
    for (char c : language)
        feed(static_cast<unsigned char>(c));
    for (std::uint64_t value : {static_cast<std::uint64_t>(host.start), static_cast<std::uint64_t>(host.end)})
        for (int i = 0; i < 8; ++i)
            feed(static_cast<unsigned char>(value >> (8 * i)));
    return state <= 1 ? 1 : state;
}

bool is_name_char(char32_t c) {
    return lang::chars::is_letter(c) || lang::chars::is_digit(c) || c == U'-' || c == U':' || c == U'_';
}

// The parts of `ranges` outside every range of `cut` (sorted, not overlapping).
ScalarRanges outside(const ScalarRanges& ranges, const ScalarRanges& cut) {
    // `at` is the first position of r not yet dealt with. Range 0..100 with cuts 20..30 and 50..60
    // leaves 0..20, 30..50 and 60..100. With the cuts out of order, an earlier one would be
    // skipped and its text kept.
    ScalarRanges out;
    for (const ScalarRange& r : ranges) {
        std::size_t at = r.start;
        for (const ScalarRange& c : cut) {
            if (c.end <= at || c.start >= r.end)
                continue;
            if (c.start > at)
                out.push_back({at, c.start});
            at = std::max(at, c.end);
        }
        if (at < r.end)
            out.push_back({at, r.end});
    }
    return out;
}

// Finds event-handler and style attributes by scanning the host text, also where the tree has no
// attribute node (a broken tag). The raw text of scripts and styles is left out unread, so a page that is
// mostly script costs its markup.
std::vector<Injection> attribute_injections(const Rope& text, const ScalarRanges& host_ranges,
                                            const ScalarRanges& raw_text) {
    // Each character is stored with its document position, since the gaps left by outside() make
    // the index here differ from it.
    std::vector<std::pair<std::size_t, char32_t>> chars;
    for (const ScalarRange& r : outside(host_ranges, raw_text)) {
        const std::string piece = text.slice(CharOffset(r.start), CharOffset(r.end));
        std::size_t offset = r.start;
        for (char32_t c : [&] {
                 std::u32string out;
                 std::size_t i = 0;
                 while (i < piece.size()) {
                     const unsigned char b = static_cast<unsigned char>(piece[i]);
                     // The lead byte gives the sequence length and the first bits; continuation
                     // bytes add six each. C3 A9 has length 2, starts with 3 and becomes 3 * 64 +
                     // 41 = 233. The size check below stops at a sequence cut short.
                     std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
                     char32_t c = b < 0x80 ? b : (b >> 5) == 6 ? b & 0x1F : (b >> 4) == 14 ? b & 0x0F : b & 0x07;
                     for (std::size_t k = 1; k < len && i + k < piece.size(); ++k)
                         c = (c << 6) | (static_cast<unsigned char>(piece[i + k]) & 0x3F);
                     out.push_back(c);
                     i += len;
                 }
                 return out;
             }()) {
            chars.emplace_back(offset, c);
            ++offset;
        }
    }
    std::vector<Injection> found;
    bool in_tag = false;
    std::size_t tag_start = 0;
    std::size_t i = 0;
    const std::size_t n = chars.size();
    while (i < n) {
        const char32_t c = chars[i].second;
        // A `<` starts a new tag even when the last one was not closed, so one broken tag does not
        // hide the next.
        if (c == U'<') {
            tag_start = chars[i].first;
            in_tag = true;
            ++i;
            continue;
        }
        if (!in_tag) {
            ++i;
            continue;
        }
        if (lang::chars::is_space(c) || c == U'!' || c == U'/' || c == U'?') {
            ++i;
            continue;
        }
        if (c == U'>') {
            in_tag = false;
            ++i;
            continue;
        }
        if (!is_name_char(c)) {
            ++i;
            continue;
        }
        std::string name;
        // Element names are read here as well; in `<div onclick=...>` the `div` has no equals sign
        // after it and is passed over below.
        while (i < n && is_name_char(chars[i].second))
            name.push_back(static_cast<char>(chars[i++].second));
        std::size_t j = i;
        while (j < n && lang::chars::is_space(chars[j].second))
            ++j;
        if (j >= n || chars[j].second != U'=') {
            i = j; // continue after the white space that follows the name
            continue;
        }
        ++j;
        while (j < n && lang::chars::is_space(chars[j].second))
            ++j;
        std::size_t value_start = j, value_end = j;
        if (j < n && (chars[j].second == U'\'' || chars[j].second == U'"')) {
            const char32_t quote = chars[j].second;
            value_start = j + 1;
            value_end = value_start;
            // A `>` inside quotes is part of the value and does not end the tag. Without a closing
            // quote the value runs to the end of the scanned text.
            while (value_end < n && chars[value_end].second != quote)
                ++value_end;
            i = value_end < n ? value_end + 1 : n;
        } else {
            while (value_end < n && !lang::chars::is_space(chars[value_end].second) &&
                   chars[value_end].second != U'/' && chars[value_end].second != U'>')
                ++value_end;
            i = value_end;
        }
        const auto language = attribute_language(name);
        if (language && value_end > value_start) {
            // The end is taken from the last character plus one, because value_end may equal n or
            // lie behind a gap.
            const ScalarRange value{chars[value_start].first, chars[value_end - 1].first + 1};
            // The value can run across a gap between host ranges; only the parts inside them
            // belong to it.
            ScalarRanges cut = intersections({value}, host_ranges);
            if (!cut.empty())
                found.push_back(Injection{std::move(cut), *language, {tag_start, value.end}, *language == "css"});
        }
    }
    return found;
}

// With a ParseProgress the embedded tree can be carried over to a later call; without one the
// parse starts from nothing, with no old tree.
std::expected<SharedTree, std::string> embedded_parse(const InjectionTarget& target, std::string_view language,
                                                      const GrammarConfig& config, const ScalarRanges& ranges) {
    if (target.progress)
        return resume_embedded_parse(*target.progress, language, config, target.text, ranges, target.deadline);
    return parse_tree(config, target.text, nullptr, &ranges, target.deadline);
}

std::expected<void, std::string> prepare_injection(const InjectionTarget& target, const Injection& injection,
                                                   std::uint64_t parent_layer, std::uint32_t parent_depth) {
    if (Clock::now() >= target.deadline)
        return std::unexpected(std::string("mixed-document preparation exceeded the 500 ms deadline"));
    const std::uint64_t layer = layer_number(parent_layer, injection.language, injection.host);
    const std::uint32_t depth = parent_depth + 1;
    for (const ScalarRange& r : intersections(injection.ranges, target.requested))
        target.contexts.push_back(
            ContextSpan{depth, std::string(injection.language), layer, ContextKind::Code, r.start, r.end});

    auto config = TAMLORE_TRY(grammar_config(injection.language));
    // The grammar reads the document's own text, limited to the injection's ranges, so the token
    // positions need no translation.
    if (!injection.wrapped) {
        auto tree = TAMLORE_TRY(embedded_parse(target, injection.language, *config, injection.ranges));
        const Layer embedded{*config,        tree.get(), target.text,      std::string(injection.language),
                             layer,          depth,      injection.ranges, target.requested,
                             target.deadline};
        if (auto done = collect_layer(embedded, target.semantic); !done)
            return done;
        collect_exact_context_nodes(embedded, target.semantic);
        return {};
    }
    if (injection.language != "css")
        return std::unexpected(fmt::format("{} has no fragment wrapper", injection.language));
    struct Copied {
        std::size_t built, document, length;
    };
    // A bare declaration such as `color:red` is valid css only inside a rule, so the pieces are
    // copied between `*{` and `}`. `built_chars` starts at 2 for the opening and counts
    // characters, while the string's own size is in bytes.
    std::string built = "*{";
    std::size_t built_chars = 2;
    std::vector<Copied> copied;
    for (const ScalarRange& r : injection.ranges) {
        if (r.start >= r.end)
            continue;
        copied.push_back({built_chars, r.start, r.end - r.start});
        built += target.text.slice(CharOffset(r.start), CharOffset(r.end));
        built_chars += r.end - r.start;
    }
    built += "}";
    ++built_chars;
    const Rope wrapper(std::move(built));
    auto tree = TAMLORE_TRY(parse_string(*config, wrapper, target.deadline));
    std::vector<SemanticToken> local;
    const Layer fragment{
        *config, tree.get(), wrapper, "css", layer, depth, {{0, built_chars}}, {{0, built_chars}}, target.deadline};
    if (auto done = collect_layer(fragment, local); !done)
        return done;
    collect_exact_context_nodes(fragment, local);
    for (const SemanticToken& t : local) {
        for (const Copied& c : copied) {
            // Maps a token back piece by piece. With `color:red` at 40..49 in the document, `red`
            // is 8..11 in the wrapper and becomes 46..49. The added `*` and braces overlap no
            // piece and drop out; a token across two pieces is split.
            const std::size_t s = std::max(t.start, c.built), e = std::min(t.end, c.built + c.length);
            if (s >= e)
                continue;
            const ScalarRange mapped{s - c.built + c.document, e - c.built + c.document};
            for (const ScalarRange& piece : intersections({mapped}, target.requested))
                target.semantic.push_back(
                    SemanticToken{piece.start, piece.end, t.kind, t.language, t.layer, t.depth, t.context});
        }
    }
    return {};
}

} // namespace

// Compares without regard to case. Names longer than two letters that begin with `on` count as
// event handlers, with no list of known events; a bare `on` does not.
std::optional<std::string_view> attribute_language(std::string_view name) {
    const std::string lowered = lower(std::string(name));
    if (lowered == "style")
        return "css";
    if (lowered.size() < 3)
        return std::nullopt;
    if (lowered.starts_with("on"))
        return "javascript";
    return std::nullopt;
}

// The first `type` attribute decides. Without one, or with an empty one, the content is
// javascript; nullopt marks a type with no grammar here, such as text/template, whose content then
// stays without a layer.
std::optional<std::string_view> script_language(const Rope& text, TSNode script_element) {
    const TSNode start_tag = first_child_of_kind(script_element, "start_tag");
    if (ts_node_is_null(start_tag))
        return "javascript";
    const std::uint32_t count = ts_node_child_count(start_tag);
    for (std::uint32_t i = 0; i < count; ++i) {
        const TSNode attribute = ts_node_child(start_tag, i);
        if (node_kind(attribute) != "attribute")
            continue;
        const TSNode name = first_child_of_kind(attribute, "attribute_name");
        if (ts_node_is_null(name))
            continue;
        if (lower(node_text(text, name)) != "type")
            continue;
        const auto value = attribute_value_range(text, attribute);
        if (!value) {
            // An attribute without a value (or with a quoted value shorter than its quotes).
            const TSNode quoted = first_child_of_kind(attribute, "quoted_attribute_value");
            if (ts_node_is_null(quoted))
                return "javascript";
            return "javascript";
        }
        std::string type = lower(text.slice(CharOffset(value->start), CharOffset(value->end)));
        // Drops parameters: `text/javascript; charset=utf-8` is left as `text/javascript`. Without
        // a semicolon find() gives npos and substr() takes the whole. The new string is built
        // before the assignment, as trim() returns a view into `type`.
        type = std::string(trim(std::string_view(type).substr(0, type.find(';'))));
        if (type.empty() || type == "module" || type == "text/javascript" || type == "text/ecmascript" ||
            type == "text/x-javascript" || type == "application/javascript" || type == "application/ecmascript" ||
            type == "application/x-javascript")
            return "javascript";
        if (type == "importmap" || type == "speculationrules" || type == "application/json" ||
            type == "application/ld+json")
            return "json";
        return std::nullopt;
    }
    return "javascript";
}

std::expected<void, std::string> collect_html_layers(const InjectionTarget& target, const TSTree* html_tree,
                                                     const ScalarRanges& host_ranges, std::uint64_t parent_layer,
                                                     std::uint32_t parent_depth) {
    std::vector<Injection> injections;
    ScalarRanges raw_text;
    visit_intersecting(ts_tree_root_node(html_tree), target.text, target.requested, [&](TSNode node) {
        const std::string_view kind = node_kind(node);
        if (kind == "raw_text") {
            const TSNode parent = ts_node_parent(node);
            if (ts_node_is_null(parent))
                return;
            const std::string_view parent_kind = node_kind(parent);
            std::optional<std::string_view> language;
            if (parent_kind == "style_element")
                language = "css";
            else if (parent_kind == "script_element")
                language = script_language(target.text, parent);
            else
                return;
            const NodeRange range = byte_node_range(target.text, node);
            const ScalarRanges cut = intersections({{range.start, range.end}}, host_ranges);
            // Recorded even when the script's type has no language, so that the attribute scan
            // skips that text too.
            raw_text.insert(raw_text.end(), cut.begin(), cut.end());
            if (language && !cut.empty()) {
                const NodeRange host = byte_node_range(target.text, parent);
                injections.push_back(Injection{cut, *language, {host.start, host.end}, false});
            }
        } else if (kind == "attribute") {
            const TSNode name = first_child_of_kind(node, "attribute_name");
            if (ts_node_is_null(name))
                return;
            const auto language = attribute_language(node_text(target.text, name));
            if (!language)
                return;
            const auto value = attribute_value_range(target.text, node);
            if (!value)
                return;
            const ScalarRanges cut = intersections({{value->start, value->end}}, host_ranges);
            if (cut.empty())
                return;
            const NodeRange host = byte_node_range(target.text, node);
            injections.push_back(Injection{cut, *language, {host.start, host.end}, *language == "css"});
        }
    });
    raw_text = normalize_existing_ranges(std::move(raw_text));
    for (Injection& scanned : attribute_injections(target.text, host_ranges, raw_text))
        injections.push_back(std::move(scanned));

    // Brings injections with the same host next to each other, as the merge below compares with
    // the last one only.
    std::stable_sort(injections.begin(), injections.end(), [](const Injection& a, const Injection& b) {
        return std::pair(a.host.start, a.host.end) < std::pair(b.host.start, b.host.end);
    });
    std::vector<Injection> merged;
    for (Injection& injection : injections) {
        // Pieces with the same host and language become one injection and are parsed as one text.
        if (!merged.empty() && merged.back().language == injection.language && merged.back().host == injection.host) {
            ScalarRanges joined = merged.back().ranges;
            joined.insert(joined.end(), injection.ranges.begin(), injection.ranges.end());
            merged.back().ranges = normalize_existing_ranges(std::move(joined));
        } else {
            merged.push_back(std::move(injection));
        }
    }

    ScalarRanges embedded;
    for (const Injection& injection : merged)
        embedded.insert(embedded.end(), injection.ranges.begin(), injection.ranges.end());
    embedded = normalize_existing_ranges(std::move(embedded));
    if (!embedded.empty())
        std::erase_if(target.semantic, [&](const SemanticToken& t) {
            // The host's colours give way wherever embedded code lies, even for a token that
            // overlaps it only in part; empty tokens stay. The depth test limits this to the host
            // and the layers above it.
            return t.depth <= parent_depth && meets(embedded, t.start, t.end) && t.start < t.end;
        });

    for (const Injection& injection : merged)
        if (auto done = prepare_injection(target, injection, parent_layer, parent_depth); !done)
            return done;
    return {};
}

std::expected<void, std::string> collect_php_layers(const InjectionTarget& target, const TSTree* php_tree) {
    ScalarRanges html;
    struct Tag {
        std::size_t start, end;
        // False for a tag that does not start PHP code; the text from it on is then handled as
        // html.
        bool opens;
    };
    // The tags are paired after the walk, because an end tag is met later than the tag it closes.
    std::vector<Tag> tags;
    std::vector<ScalarRange> end_tags;
    const std::size_t length = target.text.len_chars();
    visit_intersecting(ts_tree_root_node(php_tree), target.text, target.requested, [&](TSNode node) {
        const std::string_view kind = node_kind(node);
        const NodeRange range = byte_node_range(target.text, node);
        if (kind == "text") {
            if (range.start < range.end)
                html.push_back({range.start, range.end});
        } else if (kind == "php_tag") {
            const std::string tag = node_text(target.text, node);
            bool opens = tag == "<?=";
            if (tag.size() >= 5 && lower(tag.substr(0, 5)) == "<?php") {
                // `<?php` counts when white space or the end of the document follows. The bounds
                // test has to come before char_at(), and start + 5 is right because the five
                // characters are ASCII.
                if (range.start + 5 >= length) {
                    opens = true;
                } else {
                    const char32_t after = target.text.char_at(CharOffset(range.start + 5));
                    opens = tag.size() == 5 && lang::chars::is_space(after);
                }
            }
            tags.push_back({range.start, range.end, opens});
        } else if (kind == "php_end_tag") {
            end_tags.push_back({range.start, range.end});
        } else if (kind == "heredoc" || kind == "heredoc_body") {
            target.semantic.push_back(
                SemanticToken{range.start, range.end, TokenKind::String, "php", 0, 1, ContextKind::String});
        } else if (kind == "nowdoc" || kind == "nowdoc_body") {
            target.semantic.push_back(
                SemanticToken{range.start, range.end, TokenKind::String, "php", 0, 1, ContextKind::RawString});
        }
    });
    for (const Tag& tag : tags) {
        if (tag.opens)
            continue;
        std::size_t end = length;
        for (const ScalarRange& e : end_tags)
            if (e.start >= tag.end) {
                end = e.end;
                break;
            }
        html.push_back({tag.start, end});
    }
    // Has to come before the html layer is collected: there is no depth test, so the html tokens
    // would be erased as well.
    std::erase_if(target.semantic,
                  [&](const SemanticToken& t) { return t.start < t.end && meets(html, t.start, t.end); });
    html = normalize_existing_ranges(std::move(html));
    if (html.empty())
        return {};
    for (const ScalarRange& r : intersections(html, target.requested))
        target.contexts.push_back(ContextSpan{1, "html", 1, ContextKind::Text, r.start, r.end});
    auto config = TAMLORE_TRY(grammar_config("html"));
    // The pieces are parsed as one document, so an element opened before a PHP block can be closed
    // after it.
    auto tree = TAMLORE_TRY(embedded_parse(target, "html", *config, html));
    const Layer layer{*config, tree.get(), target.text, "html", 1, 1, html, target.requested, target.deadline};
    if (auto done = collect_layer(layer, target.semantic); !done)
        return done;
    // Layer 1 and depth 1 make html the host now, so its scripts and styles get depth 2.
    return collect_html_layers(target, tree.get(), html, 1, 1);
}

} // namespace text::context

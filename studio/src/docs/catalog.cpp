/*
 * Searches the documentation pages and presents them as a tree. Each CatalogEntry is prepared once
 * with lowercase search text and a list of sections, so a query needs only substring searches.
 * docs_tree runs the query and gives the hits to a DocCatalogSource, which lists either the hits
 * or the pages grouped by section. The row ids it hands out are positions in those lists, and
 * activate turns an id back into a page and line to open. Catalog and hits must therefore stay
 * unchanged while the rows are in use.
 */
#include <studio/docs/catalog.hpp>

#include "lines.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

namespace studio::docs {

namespace {

using detail::is_space;
using detail::joined;
using detail::lowered;
using detail::split_lines;

// The result is a view into the argument, so the caller's text has to outlive it.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return text;
}

// "## Title": two or more "#" and then a space.
std::optional<std::string_view> heading_title(std::string_view line) {
    std::size_t hashes = 0;
    while (hashes < line.size() && line[hashes] == '#')
        ++hashes;
    // "## Title" passes, while "# Title", "##Title" and a bare "##" do not. "## " passes with an
    // empty title.
    if (hashes < 2 || hashes >= line.size() || line[hashes] != ' ')
        return std::nullopt;
    return trimmed(line.substr(hashes + 1));
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return lowered(a) == lowered(b);
}

// Digits after a prefix, with one optional "+".
std::optional<std::size_t> index_after(std::string_view id, std::string_view prefix) {
    if (!id.starts_with(prefix))
        return std::nullopt;
    id.remove_prefix(prefix.size());
    // from_chars does not accept a plus sign, so it is removed by hand.
    if (id.starts_with('+'))
        id.remove_prefix(1);
    if (id.empty())
        return std::nullopt;
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), value);
    // The whole rest must be digits: "page:12" gives 12, "page:12x" gives nothing, and neither
    // does a number too large for size_t.
    if (error != std::errc() || end != id.data() + id.size())
        return std::nullopt;
    return value;
}

// Must match the section name of the autodoc pages exactly, since docs_tree compares against it to
// leave that large group closed.
constexpr std::string_view autodoc_section = "NDK Autodocs";

} // namespace

// A section runs from its heading up to the next heading of whatever depth, so a "###" ends the
// "##" above it. With headings at indexes 2 and 5 of 8 lines, the sections cover 2 to 5 and 5 to 8
// and carry the line numbers 3 and 6. Text before the first heading belongs to no section.
std::vector<SearchSection> markdown_sections(std::string_view text) {
    const auto lines = split_lines(text);
    std::vector<SearchSection> out;
    std::optional<std::size_t> start;
    auto close = [&](std::size_t end) {
        if (!start)
            return;
        out.push_back(SearchSection{std::string(*heading_title(lines[*start])), lowered(joined(lines, *start, end)),
                                    static_cast<std::uint64_t>(*start + 1)});
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!heading_title(lines[i]))
            continue;
        close(i);
        start = i;
    }
    close(lines.size());
    return out;
}

CatalogEntry CatalogEntry::make(std::string section, std::string title, std::string text) {
    CatalogEntry entry;
    // The search text and sections are derived before the strings are moved away below. The line
    // breaks between the parts keep a one-line query from matching across a boundary.
    entry.haystack = lowered(section) + "\n" + lowered(title) + "\n" + lowered(text);
    entry.sections = markdown_sections(text);
    entry.section = std::move(section);
    entry.title = std::move(title);
    entry.text = std::move(text);
    return entry;
}

// Takes the sections as given instead of looking for headings. Their search text must already be
// lowercase, because search compares it with a lowercased query, and their line numbers must count
// from 1.
CatalogEntry CatalogEntry::from_autodoc(std::string section, std::string title, std::string text,
                                        std::vector<SearchSection> sections) {
    CatalogEntry entry;
    entry.haystack = lowered(section) + "\n" + lowered(title) + "\n" + lowered(text);
    entry.sections = std::move(sections);
    entry.section = std::move(section);
    entry.title = std::move(title);
    entry.text = std::move(text);
    return entry;
}

// Narrows what can be found on the page to headings and "used by:" lines, so the wording of the
// notices does not flood the results. The displayed text remains complete.
CatalogEntry CatalogEntry::notices(std::string section, std::string title, std::string text) {
    CatalogEntry entry = make(std::move(section), std::move(title), std::move(text));
    std::string haystack = lowered(entry.section) + "\n" + lowered(entry.title);
    for (SearchSection& part : entry.sections) {
        std::string kept;
        for (std::string_view line : split_lines(part.haystack)) {
            // The section text was lowercased by make, so this also catches "Used by:".
            if (line.empty() || !(line.starts_with('#') || line.starts_with("used by:")))
                continue;
            if (!kept.empty())
                kept += '\n';
            kept += line;
        }
        part.haystack = std::move(kept);
        haystack += '\n';
        haystack += part.haystack;
    }
    entry.haystack = std::move(haystack);
    return entry;
}

// A blank query gives nullopt, while a query without matches gives an empty list; docs_tree relies
// on the difference. Sections whose whole title equals the query come ahead of the other hits.
std::optional<std::vector<SearchHit>> search(const Catalog& catalog, std::string_view text) {
    const std::string needle = lowered(trimmed(text));
    if (needle.empty())
        return std::nullopt;
    std::vector<SearchHit> exact;
    std::vector<SearchHit> other;
    auto keep = [](std::vector<SearchHit>& list, SearchHit hit) {
        if (list.size() < docs_hit_limit)
            list.push_back(hit);
    };
    for (std::size_t page = 0; page < catalog.size(); ++page) {
        const CatalogEntry& entry = catalog[page];
        if (lowered(entry.section).find(needle) != std::string::npos ||
            lowered(entry.title).find(needle) != std::string::npos) {
            // A match in the page's title or group yields a single hit for the page, and its
            // sections are not listed separately.
            keep(other, SearchHit{std::nullopt, page});
            continue;
        }
        // A cheap test on the whole page that spares most sections from being searched.
        if (entry.haystack.find(needle) == std::string::npos)
            continue;
        bool any = false;
        for (std::size_t i = 0; i < entry.sections.size(); ++i) {
            const SearchSection& part = entry.sections[i];
            if (part.haystack.find(needle) == std::string::npos)
                continue;
            any = true;
            keep(equals_ignoring_ascii_case(part.title, needle) ? exact : other, SearchHit{i, page});
        }
        // The match lies outside the sections, for example above the first heading, so the hit
        // points to the page itself.
        if (!any)
            keep(other, SearchHit{std::nullopt, page});
    }
    // Exact hits take their places first: with a limit of 100 and 30 exact hits, at most 70 others
    // remain. The inner min keeps the unsigned subtraction from wrapping round.
    other.resize(std::min(other.size(), docs_hit_limit - std::min(exact.size(), docs_hit_limit)));
    exact.insert(exact.end(), other.begin(), other.end());
    return exact;
}

std::string page_key(const CatalogEntry& entry) {
    return entry.section + "/" + entry.title;
}

// Scans the catalog and compares complete keys. If two pages share section and title, the first is
// returned, so the second cannot be reached by key.
const CatalogEntry* find_page(const Catalog& catalog, std::string_view key) {
    auto found = std::ranges::find_if(catalog, [&](const CatalogEntry& entry) { return page_key(entry) == key; });
    return found == catalog.end() ? nullptr : &*found;
}

std::vector<core::tree::Row> DocCatalogSource::rows(const core::tree::ExpandedSet& expanded) {
    std::vector<core::tree::Row> rows;
    const Catalog& catalog = *catalog_;
    if (hits_) {
        for (std::size_t i = 0; i < hits_->size(); ++i) {
            const SearchHit& hit = (*hits_)[i];
            // A skipped hit still uses up its index, so the remaining "hit:" ids keep pointing at
            // the right elements of hits_.
            if (hit.page >= catalog.size())
                continue;
            const CatalogEntry& page = catalog[hit.page];
            std::string label =
                hit.section && *hit.section < page.sections.size()
                    ? fmt::format("{} — {} · {}", page.sections[*hit.section].title, page.title, page.section)
                    : fmt::format("{} · {}", page.title, page.section);
            rows.push_back(core::tree::Row{fmt::format("hit:{}", i), std::move(label), 0, false, false});
        }
        return rows;
    }
    // Groups appear in the order in which the catalog first mentions them, and the pages of a
    // group need not be adjacent.
    std::vector<std::string> groups;
    for (const CatalogEntry& entry : catalog)
        if (std::ranges::find(groups, entry.section) == groups.end())
            groups.push_back(entry.section);
    for (const std::string& group : groups) {
        const std::string id = "group:" + group;
        const bool open = expanded.contains(id);
        rows.push_back(core::tree::Row{id, group, 0, true, open});
        if (!open)
            continue;
        // The id holds the page's position in the whole catalog, not within its group, because
        // activate uses it as a catalog index.
        for (std::size_t i = 0; i < catalog.size(); ++i)
            if (catalog[i].section == group)
                rows.push_back(core::tree::Row{fmt::format("page:{}", i), catalog[i].title, 1, false, false});
    }
    return rows;
}

// Ids that are malformed, out of range or belong to a group row open nothing.
std::optional<project::Activation> DocCatalogSource::activate(const std::string& id) {
    const Catalog& catalog = *catalog_;
    if (auto page = index_after(id, "page:"); page && *page < catalog.size())
        return project::OpenDoc{page_key(catalog[*page]), 1};
    if (auto hit = index_after(id, "hit:"); hit && hits_ && *hit < hits_->size()) {
        const SearchHit& found = (*hits_)[*hit];
        if (found.page >= catalog.size())
            return std::nullopt;
        const CatalogEntry& entry = catalog[found.page];
        std::uint64_t line = 1;
        if (found.section && *found.section < entry.sections.size())
            line = entry.sections[*found.section].line;
        return project::OpenDoc{page_key(entry), line};
    }
    return std::nullopt;
}

ui::tree::Tree<project::Activation> docs_tree(std::shared_ptr<const Catalog> catalog, std::string_view query) {
    auto hits = search(*catalog, query);
    const bool searching = hits.has_value();
    ui::tree::Tree<project::Activation> tree(std::make_unique<DocCatalogSource>(catalog, std::move(hits)));
    // Hit rows form a flat list with nothing to expand. When browsing, each group but the autodocs
    // starts open, and the ids must be built with the same "group:" prefix that rows uses.
    if (!searching) {
        std::vector<std::string> expanded;
        for (const CatalogEntry& entry : *catalog)
            if (entry.section != autodoc_section && std::ranges::find(expanded, entry.section) == expanded.end())
                expanded.push_back(entry.section);
        for (const std::string& group : expanded)
            tree.expand_id("group:" + group);
    }
    return tree;
}

} // namespace studio::docs

#pragma once

// The documentation catalog of the Docs panel: the Markdown pages for a target's machine, languages and
// toolchain, plus the studio's own pages, searchable by page and by section.

#include <studio/project/activation.hpp>

#include <ui/tree/tree.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace studio::docs {

// One searchable part of a page: a heading and the lines up to the next one.
struct SearchSection {
    std::string title;
    std::string haystack;   // the part's lines, lower-cased, joined with line feeds
    std::uint64_t line = 0; // the heading's line, from 1
    bool operator==(const SearchSection&) const = default;
};

struct CatalogEntry {
    std::string section;
    std::string title;
    std::string text;
    std::string haystack;
    std::vector<SearchSection> sections;

    static CatalogEntry make(std::string section, std::string title, std::string text);
    // The licence page: only headings and "used by:" lines are searched, so licence prose never matches.
    static CatalogEntry notices(std::string section, std::string title, std::string text);
    // An NDK autodoc page, with the sections its reader made (one per documented function).
    static CatalogEntry from_autodoc(std::string section, std::string title, std::string text,
                                     std::vector<SearchSection> sections);
};

using Catalog = std::vector<CatalogEntry>;

// Sections start at headings of two or more "#" followed by a space.
std::vector<SearchSection> markdown_sections(std::string_view text);

// The built-in pages for a machine and a toolchain, in catalog order.
Catalog catalog_for(std::string_view machine, std::string_view toolchain);

inline constexpr std::size_t docs_hit_limit = 500;

struct SearchHit {
    std::optional<std::size_t> section; // none: the whole page
    std::size_t page = 0;
    bool operator==(const SearchHit&) const = default;
};

// Exact section-title hits first, then the rest, each in catalog order; 500 in all at most. None when
// the text is blank.
std::optional<std::vector<SearchHit>> search(const Catalog& catalog, std::string_view text);

// What opening a page gives: the page's identity for the editor and its text.
std::string page_key(const CatalogEntry& entry);

class DocCatalogSource final : public core::tree::TreeSource<project::Activation> {
  public:
    DocCatalogSource(std::shared_ptr<const Catalog> catalog, std::optional<std::vector<SearchHit>> hits)
        : catalog_(std::move(catalog)), hits_(std::move(hits)) {}
    std::vector<core::tree::Row> rows(const core::tree::ExpandedSet& expanded) override;
    std::optional<project::Activation> activate(const std::string& id) override;

  private:
    std::shared_ptr<const Catalog> catalog_;
    std::optional<std::vector<SearchHit>> hits_;
};

// The Docs tree for the catalog and the search text; without a search every group but the NDK
// autodocs starts expanded.
ui::tree::Tree<project::Activation> docs_tree(std::shared_ptr<const Catalog> catalog, std::string_view query);

// The page an activation names: by its key ("Section/Title") in the catalog.
const CatalogEntry* find_page(const Catalog& catalog, std::string_view key);

} // namespace studio::docs

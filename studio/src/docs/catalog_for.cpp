/*
 * Collects the documentation pages for one machine and toolchain, and turns a folder of NDK
 * autodoc files into further entries of the same kind. catalog_for pushes in a fixed order:
 * machine pages, pages from the machine's text tables, tool pages, then the Studio pages that go
 * to every target. The autodoc half runs load, which calls convert for each file it can read, and
 * then entries; read errors travel as strings in Load and end up as a page of their own. The two
 * halves do not call each other, so a caller has to append the autodoc entries itself.
 */
#include <studio/docs/autodocs.hpp>
#include <studio/docs/catalog.hpp>
#include <studio/docs/manual.hpp>
#include <studio/docs/pages.hpp>

#include "lines.hpp"

#include <text/codec.hpp>
#include <text/machine/machine.hpp>

#include <studio/product.hpp>

#include <ui/licences.hpp>

#include <core/read_file.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace studio::docs {

namespace {

// The names for amiga and c64 must stay equal to the section literals in catalog_for, or one
// machine's pages are split over two sections. An id not listed here gets the general Machine
// section.
std::string machine_section(std::string_view id) {
    if (id == "mega65")
        return "MEGA65";
    if (id == "amiga")
        return "Amiga";
    if (id == "c64")
        return "C64";
    return "Machine";
}

struct ToolPages {
    std::string_view id;
    std::string_view section;
};

// A toolchain id that is not in this table gets no tool pages and no error, since the loop in
// catalog_for acts only on an exact match.
constexpr ToolPages tool_sections[] = {
    {"kickassembler", "Kick Assembler"}, {"petcat", "petcat"}, {"vasm", "vasm"}, {"acme", "ACME"}, {"vbcc", "vbcc"}};

} // namespace

Catalog catalog_for(std::string_view machine, std::string_view toolchain) {
    Catalog catalog;
    if (machine == "amiga") {
        catalog.push_back(CatalogEntry::make("Amiga", "Amiga Exec Library", std::string(pages::amiga_exec())));
        catalog.push_back(
            CatalogEntry::make("Amiga", "Amiga Intuition Library", std::string(pages::amiga_intuition())));
    } else if (machine == "c64") {
        catalog.push_back(CatalogEntry::make("C64", "C64 Quick Reference", std::string(pages::c64_quick_reference())));
        catalog.push_back(CatalogEntry::make("C64", "Screen & Colour Memory", std::string(pages::c64_screen_memory())));
    }
    // A null result skips only this block; the tool and Studio pages still follow.
    if (const auto* known = text::machine::machine(machine)) {
        const std::string own = machine_section(machine);
        for (const auto* language : known->languages)
            for (const auto& page : language->help_pages) {
                const std::string_view title = page.title;
                // The order of the tests matters: a title holding both "Instruction Set" and
                // "BASIC" goes to Assembly. A language page with neither falls back to the
                // machine's own section.
                const std::string section = title.find("Instruction Set") != std::string_view::npos ? "Assembly"
                                            : title.find("BASIC") != std::string_view::npos         ? "BASIC"
                                                                                                    : own;
                catalog.push_back(CatalogEntry::make(section, std::string(title), page.body()));
            }
        for (const auto& page : known->pages)
            catalog.push_back(CatalogEntry::make(own, std::string(page.title), page.body()));
    }
    for (const ToolPages& tool : tool_sections) {
        if (tool.id != toolchain)
            continue;
        const std::string section(tool.section);
        catalog.push_back(
            CatalogEntry::make(section, section + " Reference", std::string(pages::tool_reference(tool.id))));
        catalog.push_back(
            CatalogEntry::make(section, section + " Command Line", std::string(pages::tool_command_line(tool.id))));
    }
    // Both must match: vbcc with another machine gets its tool pages above but not these.
    if (machine == "amiga" && toolchain == "vbcc") {
        catalog.push_back(CatalogEntry::make("C Library", "stdio.h — Input and Output", std::string(pages::c_stdio())));
        catalog.push_back(
            CatalogEntry::make("C Library", "stdlib.h — Utilities and Memory", std::string(pages::c_stdlib())));
        catalog.push_back(
            CatalogEntry::make("C Library", "string.h — Bytes and Strings", std::string(pages::c_string())));
    }
    // No condition guards these last three entries, so the catalog is never empty, even for an
    // unknown machine and toolchain.
    catalog.push_back(CatalogEntry::make("Studio", "User's Manual", manual::page()));
    catalog.push_back(CatalogEntry::make("Studio", "Writing Your Own Theme", std::string(pages::theme_guide())));
    catalog.push_back(CatalogEntry::notices("Studio", "Third-Party Licences", ui::licences::page(product_name)));
    return catalog;
}

} // namespace studio::docs

// The NDK autodocs are read here, as part of building an Amiga target's catalog.
namespace studio::docs::autodocs {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view section_name = "NDK Autodocs";
constexpr std::string_view fence = "```";

using detail::is_space;
using detail::lowered;

// The indented capitalised headings of an entry, such as NAME or SEE ALSO.
std::optional<std::string_view> sub_heading(std::string_view line) {
    const std::string_view trimmed = core::utf8::trim(line);
    // Equal sizes mean that nothing was trimmed, so the line has no indent and is no heading. The
    // empty test is needed because all_of is true for an empty range, which would make a line of
    // blanks a heading.
    if (trimmed.size() == line.size() || trimmed.empty() || trimmed.size() > 40)
        return std::nullopt;
    const bool capitals =
        std::ranges::all_of(trimmed, [](char c) { return c == ' ' || c == '/' || (c >= 'A' && c <= 'Z'); });
    return capitals ? std::optional(trimmed) : std::nullopt;
}

} // namespace

// An entry opens with its id written twice on one line, as in "exec.library/AllocMem
// exec.library/AllocMem". Exactly two equal words with a slash count, and a third word ends the
// scan early. is_space covers the form feed too, so one in front of the id does not hide it. The
// result is a view into the line and must not outlive its text.
std::optional<std::string_view> entry_id(std::string_view line) {
    std::vector<std::string_view> words;
    while (!line.empty()) {
        while (!line.empty() && is_space(line.front()))
            line.remove_prefix(1);
        if (line.empty())
            break;
        std::size_t end = 0;
        while (end < line.size() && !is_space(line[end]))
            ++end;
        words.push_back(line.substr(0, end));
        if (words.size() > 2)
            return std::nullopt;
        line.remove_prefix(end);
    }
    if (words.size() != 2 || words[0] != words[1] || words[0].find('/') == std::string_view::npos)
        return std::nullopt;
    return words[0];
}

// The part before the slash names the page: "exec.library/AllocMem" gives "exec.library". Without
// an id the file's stem is used, and a fixed name if that is empty.
std::string page_name(std::optional<std::string_view> first_id, const fs::path& file) {
    if (first_id)
        return std::string(first_id->substr(0, first_id->find('/')));
    std::string stem = core::utf8::to_lossy(file.stem().string());
    return stem.empty() ? std::string("NDK Autodoc") : stem;
}

Page convert(std::string_view text, const fs::path& file) {
    auto lines = detail::split_lines(text);
    // split_lines returns at least one line, so back() is valid even for an empty text.
    if (lines.back().empty())
        lines.pop_back(); // the break that ends the file starts no line
    const auto first = std::ranges::find_if(lines, [](std::string_view line) { return entry_id(line).has_value(); });
    Page page;
    page.title = page_name(first == lines.end() ? std::nullopt : entry_id(*first), file);
    page.text = fmt::format("# {}\n\n_Local AmigaOS NDK Autodoc — loaded from your configured NDK; not bundled with "
                            "Studio._\n\n",
                            page.title);
    // Lines before the first id, such as a table of contents, are left out. A file without any id
    // is converted from its first line and gets no search sections.
    const std::size_t start = first == lines.end() ? 0 : static_cast<std::size_t>(first - lines.begin());
    bool in_code = false;
    std::optional<std::size_t> entry_start;
    auto close_code = [&] {
        if (in_code)
            page.text += fmt::format("{}\n\n", fence);
        in_code = false;
    };
    // The search text is made from the source lines, id line included, and not from the Markdown,
    // so fences and heading marks are never matched.
    auto close_section = [&](std::size_t end) {
        if (!entry_start)
            return;
        page.sections.back().haystack = lowered(detail::joined(lines, *entry_start, end));
    };
    for (std::size_t i = start; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (auto id = entry_id(line)) {
            // This has to come before the push_back below, because it fills sections.back(), which
            // is still the previous entry here.
            close_section(i);
            close_code();
            const std::string name(id->substr(id->find('/') + 1));
            const auto line_number = 1 + static_cast<std::uint64_t>(std::ranges::count(page.text, '\n'));
            page.text += fmt::format("## {}\n\n", name);
            page.sections.push_back(SearchSection{name, {}, line_number});
            entry_start = i;
        } else if (auto heading = sub_heading(line)) {
            close_code();
            page.text += fmt::format("### {}\n\n", *heading);
        } else {
            // The first body line after a heading opens the fence, a blank one too; later lines
            // join it, so their spacing stays as it was.
            if (!in_code)
                page.text += fmt::format("{}text\n", fence);
            in_code = true;
            page.text += line;
            page.text += '\n';
        }
    }
    // The last entry has no following id line to close it.
    close_section(lines.size());
    close_code();
    return page;
}

Load load(const fs::path& folder) {
    Load result;
    std::error_code error;
    fs::directory_iterator listing(folder, error);
    if (error) {
        result.errors.push_back(fmt::format("{}: {}", folder.string(), error.message()));
        return result;
    }
    std::vector<fs::path> files;
    for (const auto& entry : listing) {
        std::error_code ignored;
        // The extension is compared without case, so EXEC.DOC counts. An entry whose type cannot
        // be read is passed over without an error.
        if (!entry.is_regular_file(ignored) || lowered(entry.path().extension().string()) != ".doc")
            continue;
        files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes the result the same on each run.
    std::ranges::sort(files);
    for (const auto& file : files) {
        auto bytes = core::read_regular_file(file, max_file_bytes);
        // One unreadable file is noted and the rest are still converted.
        if (!bytes) {
            result.errors.push_back(fmt::format("{}: {}", file.string(), bytes.error().message()));
            continue;
        }
        result.pages.push_back(convert(text::codec::decode(std::move(*bytes)).text, file));
    }
    return result;
}

std::vector<CatalogEntry> entries(Load load) {
    // The sort is stable, so pages with equal titles keep the path order that load gave them.
    std::ranges::stable_sort(load.pages, {}, &Page::title);
    std::vector<CatalogEntry> out;
    for (auto& page : load.pages)
        out.push_back(CatalogEntry::from_autodoc(std::string(section_name), std::move(page.title), std::move(page.text),
                                                 std::move(page.sections)));
    if (!load.errors.empty()) {
        std::string text = "# NDK Autodoc read errors\n\n";
        for (const auto& error : load.errors)
            text += fmt::format("- {}\n", error);
        out.push_back(CatalogEntry::make(std::string(section_name), "NDK Autodoc read errors", std::move(text)));
    }
    return out;
}

} // namespace studio::docs::autodocs

// The documentation catalog: its order per target, Markdown sections, searching and the Docs tree; NDK
// autodoc files read into pages.

#include "project/temp_folder.hpp"

#include <studio/docs/autodocs.hpp>
#include <studio/docs/catalog.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <fstream>

namespace studio::docs {
namespace {

// Flattens the catalog to one string per page, in catalog order, so a test can compare the order
// and the grouping at once.
std::vector<std::string> titles(const Catalog& catalog) {
    std::vector<std::string> out;
    for (const auto& entry : catalog)
        out.push_back(entry.section + " / " + entry.title);
    return out;
}

// Shows the nesting as two spaces per level. Only the rows the tree currently shows are listed, so
// the pages of a collapsed group do not appear.
std::vector<std::string> row_labels(const ui::tree::Tree<project::Activation>& tree) {
    std::vector<std::string> out;
    for (const auto& row : tree.rows())
        out.push_back(std::string(row.depth * 2, ' ') + row.label);
    return out;
}

TEST(Catalog, AC64AcmeTargetListsQuickReferencesMachinePagesToolPagesThenStudioPages) {
    const auto list = titles(catalog_for("c64", "acme"));
    // Two pages at the head and five at the tail are checked, so with seven or more the two ranges
    // cannot overlap. It is an ASSERT because the indexing and end() - 5 below would otherwise run
    // outside the list.
    ASSERT_GE(list.size(), 7u);
    EXPECT_EQ(list[0], "C64 / C64 Quick Reference");
    EXPECT_EQ(list[1], "C64 / Screen & Colour Memory");
    const std::vector<std::string> tail(list.end() - 5, list.end());
    EXPECT_EQ(tail,
              (std::vector<std::string>{"ACME / ACME Reference", "ACME / ACME Command Line", "Studio / User's Manual",
                                        "Studio / Writing Your Own Theme", "Studio / Third-Party Licences"}));
    // The machine's own register page sits in its section between the two.
    EXPECT_TRUE(std::ranges::find(list, "C64 / Hardware Registers") != list.end());
}

TEST(Catalog, CLibraryPagesComeOnlyWithVbccOnTheAmiga) {
    const auto vbcc = titles(catalog_for("amiga", "vbcc"));
    // Same machine, other toolchain: whatever differs between the two lists comes from the
    // toolchain alone.
    const auto vasm = titles(catalog_for("amiga", "vasm"));
    EXPECT_EQ(std::ranges::count_if(vbcc, [](const std::string& t) { return t.starts_with("C Library / "); }), 3);
    EXPECT_EQ(std::ranges::count_if(vasm, [](const std::string& t) { return t.starts_with("C Library / "); }), 0);
    EXPECT_EQ(vbcc[0], "Amiga / Amiga Exec Library");
}

TEST(Catalog, UnknownMachinesAndToolchainsAddNothingButTheStudioPages) {
    // Unknown names are not an error; the pages that belong to no machine or tool are still
    // listed.
    EXPECT_EQ(titles(catalog_for("pdp11", "nasm")),
              (std::vector<std::string>{"Studio / User's Manual", "Studio / Writing Your Own Theme",
                                        "Studio / Third-Party Licences"}));
}

// The studio's licence page is the tools' shared page under the studio's own name; its search sees each
// licence section's heading and the components on its "Used by:" line, not the licence texts.
TEST(Catalog, TheLicencePageNamesTheStudioAndIsFoundByItsComponents) {
    const Catalog catalog = catalog_for("c64", "acme");
    // The Studio pages close the catalog with the licences last, so this is the licence page's
    // index, the same number a search hit carries as its page.
    const std::size_t page = catalog.size() - 1;
    const CatalogEntry& licences = catalog[page];
    ASSERT_EQ(licences.title, "Third-Party Licences");
    EXPECT_TRUE(licences.text.starts_with("# Third-Party Licences\n\nTamlore Corvana is © 2026 Tamlore Labs. "));
    std::size_t component_sections = 0;
    for (const SearchSection& section : licences.sections) {
        // Haystacks are stored in lower case with the heading as their first line. Sections under
        // a two-hash heading are skipped, since only the three-hash ones need a line of
        // components.
        if (!section.haystack.starts_with("### "))
            continue;
        ++component_sections;
        EXPECT_NE(section.haystack.find("\nused by: "), std::string::npos) << section.title;
    }
    // Keeps the loop from passing without having checked a single section.
    EXPECT_GT(component_sections, 20u);
    // Counts only the hits that point at a section of the licence page, each adding 1. The result
    // is dereferenced unchecked, so the text must not be blank: for blank text search gives no
    // result at all.
    const auto hits_on_page = [&](std::string_view text) {
        const auto found = search(catalog, text);
        std::size_t hits = 0;
        for (const SearchHit& hit : *found)
            hits += hit.page == page && hit.section.has_value();
        return hits;
    };
    // Each text runs over the name into the start of the version, so it matches a component and
    // its version without fixing the exact release.
    for (std::string_view component : {"libqt6core6 6.", "libqt6widgets6 6.", "zlib1g 1:", "tree-sitter-c 0."})
        EXPECT_GT(hits_on_page(component), 0u) << component;
    // These words belong to a licence text, which is shown on the page but left out of its
    // haystacks.
    EXPECT_EQ(hits_on_page("permission is hereby granted, free of charge"), 0u);
}

TEST(Sections, StartAtHeadingsOfTwoOrMoreHashesFollowedByASpace) {
    // The single-hash title opens no section, so the intro belongs to none. The line without a
    // space after its hashes is plain text inside One.
    const auto sections = markdown_sections("# Page\r\nintro\n## One\nA line\n##Two\n### Three  \nB\n");
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0], (SearchSection{"One", "## one\na line\n##two", 3}));
    EXPECT_EQ(sections[1], (SearchSection{"Three", "### three  \nb\n", 6}));
}

// Tests refer to these pages by index: Sprites 0, Sound 1, Copper 2, the licences 3. Sections are
// counted from 0 within their page, so Colours is section 1 of page 0 and Hack is section 1 of
// page 3. Changing the order changes the hits expected below.
Catalog sample() {
    Catalog catalog;
    catalog.push_back(
        CatalogEntry::make("C64", "Sprites", "# Sprites\n## Enable\nset $d015\n## Colours\nsprite colours\n"));
    catalog.push_back(CatalogEntry::make("C64", "Sound", "# Sound\n## Voices\nthree voices\n"));
    catalog.push_back(CatalogEntry::make("Amiga", "Copper", "# Copper\n## colours\ncopper colours\n"));
    catalog.push_back(
        CatalogEntry::notices("Studio", "Third-Party Licences",
                              "# Licences\n## Fonts\n### Hack\nUsed by: Hack 3.003\nPermission is granted to copy\n"));
    return catalog;
}

TEST(Search, ASectionNameMatchListsEveryPageOfItAsWholePageHits) {
    const auto hits = search(sample(), "c64");
    ASSERT_TRUE(hits);
    // A hit is a section index and a page index; without a section it stands for the whole page.
    EXPECT_EQ(*hits, (std::vector<SearchHit>{{std::nullopt, 0}, {std::nullopt, 1}}));
}

TEST(Search, AnExactHeadingComesFirstAndBlankTextIsNoSearch) {
    const auto hits = search(sample(), "  COLOURS ");
    ASSERT_TRUE(hits);
    // Blanks around the text and its case are ignored. Both pages have a heading that is exactly
    // this word, so the hits stay in catalog order: section 1 of Sprites, then section 0 of
    // Copper.
    EXPECT_EQ(*hits, (std::vector<SearchHit>{{1, 0}, {0, 2}}));
    // Blank text gives no result at all, which differs from the empty list of a search that found
    // nothing.
    EXPECT_FALSE(search(sample(), " \t"));
}

TEST(Search, TheLicencePageMatchesHeadingsAndUsedByLinesOnly) {
    // The match is in the component line under Hack, so the hit is section 1 and not the enclosing
    // Fonts, section 0.
    EXPECT_EQ(*search(sample(), "hack 3.003"), (std::vector<SearchHit>{{1, 3}}));
    EXPECT_TRUE(search(sample(), "permission is granted")->empty());
}

TEST(Search, NoMoreThanFiveHundredRows) {
    std::string text = "# Big\n";
    // 700 sections that all match, more than the limit, so the list has to be cut.
    for (int i = 0; i < 700; ++i)
        text += fmt::format("## Part {}\nneedle\n", i);
    Catalog catalog{CatalogEntry::make("S", "Big", text)};
    const auto hits = search(catalog, "needle");
    EXPECT_EQ(hits->size(), docs_hit_limit);
    auto tree = docs_tree(std::make_shared<const Catalog>(catalog), "needle");
    // The tree has exactly one row per hit and adds none to say that more were found.
    EXPECT_EQ(tree.rows().size(), docs_hit_limit);
}

TEST(DocsTree, WithoutSearchEveryGroupButTheAutodocsStartsExpanded) {
    Catalog catalog = sample();
    // The page is in the catalog but not among the expected rows, because its group starts
    // collapsed.
    catalog.push_back(CatalogEntry::make("NDK Autodocs", "exec", "# exec\n"));
    auto tree = docs_tree(std::make_shared<const Catalog>(catalog), "");
    EXPECT_EQ(row_labels(tree), (std::vector<std::string>{"C64", "  Sprites", "  Sound", "Amiga", "  Copper", "Studio",
                                                          "  Third-Party Licences", "NDK Autodocs"}));
}

TEST(DocsTree, SearchRowsNameTheSectionThePageAndItsGroupAndOpenAtTheHeading) {
    auto catalog = std::make_shared<const Catalog>(sample());
    auto tree = docs_tree(catalog, "colours");
    // Search rows are flat: the heading as the page writes it, then the page and its group. The
    // groups get no rows of their own.
    EXPECT_EQ(row_labels(tree), (std::vector<std::string>{"Colours — Sprites · C64", "colours — Copper · Amiga"}));
    tree.set_selected(1);
    // Row 1 is the Copper hit, whose heading is the second line of its page, after the title.
    EXPECT_EQ(tree.activate(), project::Activation(project::OpenDoc{"Amiga/Copper", 2}));
}

TEST(DocsTree, PageIdentifiersOpenAtLineOneAndOthersOpenNothing) {
    // Made without a search text, so it has no hits for the hit identifier below to open.
    DocCatalogSource source(std::make_shared<const Catalog>(sample()), std::nullopt);
    EXPECT_EQ(source.activate("page:1"), project::Activation(project::OpenDoc{"C64/Sound", 1}));
    // A plus sign before the number is accepted. Otherwise the rest must be a number to its last
    // character and lie within the four pages, which rules out 1x and 9.
    EXPECT_EQ(source.activate("page:+2"), project::Activation(project::OpenDoc{"Amiga/Copper", 1}));
    EXPECT_FALSE(source.activate("page:9"));
    EXPECT_FALSE(source.activate("page:1x"));
    EXPECT_FALSE(source.activate("group:C64"));
    EXPECT_FALSE(source.activate("hit:0"));
}

} // namespace
} // namespace studio::docs

namespace studio::docs::autodocs {
namespace {

using project::testing::TempFolder;

// Gathers the awkward shapes of an autodoc: contents lines that hold an entry's name only once, a
// form feed before the first entry but none before the second, and a line ending in a carriage
// return. An indented line with a digit and a capitalised line without indent also look like
// section headings but are not.
constexpr std::string_view exec_doc = "TABLE OF CONTENTS\n"
                                      "\n"
                                      "exec.library/AllocMem\n"
                                      "exec.library/FreeMem\n"
                                      "\f\n"
                                      "exec.library/AllocMem                                   exec.library/AllocMem\n"
                                      "\n"
                                      "   NAME\r\n"
                                      "\tAllocMem -- allocate memory\n"
                                      "\n"
                                      "   SEE ALSO\n"
                                      "\tFreeMem()\n"
                                      "exec.library/FreeMem  exec.library/FreeMem\n"
                                      "   INPUTS 2\n"
                                      "NOTE\n";

TEST(AutodocPage, EntriesBecomeHeadingsBetweenCodeBlocksAndSectionsPointAtThem) {
    const Page page = convert(exec_doc, "/ndk/Autodocs/exec.doc");
    EXPECT_EQ(page.title, "exec.library");
    // The contents list ahead of the first entry is left out. The blank line between the entry's
    // header and NAME still gets a code block of its own, which is why the first block looks
    // empty.
    EXPECT_EQ(page.text, "# exec.library\n"
                         "\n"
                         "_Local AmigaOS NDK Autodoc — loaded from your configured NDK; not bundled with Studio._\n"
                         "\n"
                         "## AllocMem\n"
                         "\n"
                         "```text\n"
                         "\n"
                         "```\n"
                         "\n"
                         "### NAME\n"
                         "\n"
                         "```text\n"
                         "\tAllocMem -- allocate memory\n"
                         "\n"
                         "```\n"
                         "\n"
                         "### SEE ALSO\n"
                         "\n"
                         "```text\n"
                         "\tFreeMem()\n"
                         "```\n"
                         "\n"
                         "## FreeMem\n"
                         "\n"
                         "```text\n"
                         "   INPUTS 2\n"
                         "NOTE\n"
                         "```\n"
                         "\n");
    // Only the entries become search sections; NAME and SEE ALSO are headings on the page but stay
    // part of their entry's haystack.
    ASSERT_EQ(page.sections.size(), 2u);
    EXPECT_EQ(page.sections[0].title, "AllocMem");
    // The line in the converted page, not in the source file: title, blank, note, blank, then this
    // heading.
    EXPECT_EQ(page.sections[0].line, 5u);
    // Built from the source lines, so it has the full header with the library's name and none of
    // the Markdown fences. The carriage return after NAME is gone.
    EXPECT_EQ(page.sections[0].haystack,
              "exec.library/allocmem                                   exec.library/allocmem\n"
              "\n   name\n\tallocmem -- allocate memory\n\n   see also\n\tfreemem()");
    EXPECT_EQ(page.sections[1].title, "FreeMem");
    EXPECT_EQ(page.sections[1].line, 24u);
    EXPECT_EQ(page.sections[1].haystack, "exec.library/freemem  exec.library/freemem\n   inputs 2\nnote");
}

TEST(AutodocPage, HeaderLinesAreTwoEqualWordsWithASlash) {
    struct Case {
        std::string_view line;
        std::optional<std::string_view> id;
    };
    // Spaces and tabs around and between the words do not matter. A third word, two different
    // words, a name without a slash or a single word make the line ordinary text.
    const std::vector<Case> cases{
        {"dos.library/Open dos.library/Open", "dos.library/Open"},
        {"  dos.library/Open\t\tdos.library/Open  ", "dos.library/Open"},
        {"dos.library/Open dos.library/Open x", std::nullopt},
        {"dos.library/Open dos.library/Close", std::nullopt},
        {"Open Open", std::nullopt},
        {"dos.library/Open", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(entry_id(c.line), c.id) << c.line;
    EXPECT_EQ(page_name(std::nullopt, "/ndk/Autodocs/notes.doc"), "notes");
    // A leading dot does not start an extension, so the stem of this name is the whole name.
    EXPECT_EQ(page_name(std::nullopt, "/ndk/Autodocs/.doc"), ".doc");
    // Without a header line the whole text goes into one code block and the title comes from the
    // file's name.
    const Page plain = convert("just text\n", "/ndk/Autodocs/plain.doc");
    EXPECT_EQ(plain.title, "plain");
    EXPECT_TRUE(plain.sections.empty());
    EXPECT_TRUE(plain.text.ends_with("```text\njust text\n```\n\n"));
}

TEST(AutodocFolder, DocFilesInAnyCaseAreReadAndFailuresBecomeTheLastPage) {
    TempFolder ndk;
    ndk.write("Autodocs/exec.doc", std::string(exec_doc));
    ndk.write("Autodocs/INTUITION.DOC", "intuition.library/OpenWindow intuition.library/OpenWindow\n");
    // A lone 0xE9 byte before a line break is not valid UTF-8; in Latin-1 it is an accented e.
    ndk.write("Autodocs/graphics.doc", "graphics.library/Text graphics.library/Text\n\tcaf\xe9\n");
    ndk.write("Autodocs/readme.txt", "dos.library/Open dos.library/Open\n");
    // A folder and a dangling link that both end in .doc: neither gives a page or an error, since
    // the only error expected below is the huge file's.
    std::filesystem::create_directories(ndk / "Autodocs/sub.doc");
    std::filesystem::create_symlink("missing.doc", ndk / "Autodocs/dangling.doc");
    {
        std::ofstream huge(ndk / "Autodocs/huge.doc", std::ios::binary);
        // Seeking to the limit and writing one byte makes the file one byte too long without
        // writing the rest. The block closes the stream, so the size is final before the folder is
        // read.
        huge.seekp(static_cast<std::streamoff>(max_file_bytes));
        huge.put('\n');
    }
    auto loaded = load(ndk / "Autodocs");
    std::vector<std::string> titles;
    for (const auto& page : loaded.pages)
        titles.push_back(page.title);
    // Upper case sorts before lower case in a path, so INTUITION.DOC comes ahead of exec.doc.
    EXPECT_EQ(titles, (std::vector<std::string>{"intuition.library", "exec.library", "graphics.library"}))
        << "in the order of their paths";
    ASSERT_EQ(loaded.errors.size(), 1u);
    EXPECT_EQ(loaded.errors[0], (ndk / "Autodocs/huge.doc").string() + ": the file is too large");
    EXPECT_NE(loaded.pages[2].text.find("\tcaf\u00e9\n"), std::string::npos) << "Latin-1 bytes are read as such";

    const auto catalog = entries(std::move(loaded));
    // Three pages and one for the errors. The pages are now sorted by title, so exec comes before
    // intuition, and the error page is added after them.
    ASSERT_EQ(catalog.size(), 4u);
    EXPECT_EQ(catalog[0].title, "exec.library");
    EXPECT_EQ(catalog[2].title, "intuition.library");
    EXPECT_EQ(catalog[3].section, "NDK Autodocs");
    EXPECT_EQ(catalog[3].title, "NDK Autodoc read errors");
    EXPECT_EQ(catalog[3].text,
              "# NDK Autodoc read errors\n\n- " + (ndk / "Autodocs/huge.doc").string() + ": the file is too large\n");

    const auto hits = search(catalog, "FreeMem");
    ASSERT_TRUE(hits);
    ASSERT_FALSE(hits->empty());
    const auto& first = hits->front();
    ASSERT_TRUE(first.section);
    EXPECT_EQ(catalog[first.page].sections[*first.section].line, 24u) << "a hit opens the page at the function";

    // A folder that cannot be read is reported as an error with its path instead of being thrown.
    // Only the start is compared, because the reason after the colon is the system's wording.
    const auto unreadable = load(ndk / "nothing-here");
    EXPECT_TRUE(unreadable.pages.empty());
    ASSERT_EQ(unreadable.errors.size(), 1u);
    EXPECT_TRUE(unreadable.errors[0].starts_with((ndk / "nothing-here").string() + ": ")) << unreadable.errors[0];
}

} // namespace
} // namespace studio::docs::autodocs

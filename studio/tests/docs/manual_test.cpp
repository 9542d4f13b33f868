// The generated User's Manual: its chapters in order with their platform blocks and key placeholders
// settled, and every table read the same by the Docs panel's Markdown and by cmark-gfm's table extension.

#include "project/child_process.hpp"
#include "project/temp_folder.hpp"

#include <studio/docs/manual.hpp>
#include <studio/app/wizard/machine_setup.hpp>

#include <editor/app/editor_app.hpp>
#include <editor/modes/menu.hpp>
#include <ui/markdown/markdown.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace studio::docs::manual {
namespace {

using project::testing::run_program;
using project::testing::TempFolder;

// Splits on '\n' only, so a '\r' stays on its line, and a final newline adds no empty last line:
// "a\nb\n" gives two lines. The exact counts and offsets in the tests below rely on that.
std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> out;
    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

// Each table as lines: its alignments, its header cells and its rows, cells as the reader sees them.
std::string our_tables(std::string_view markdown) {
    std::string out;
    // A tab goes before each cell, not between cells, so an empty cell still leaves its mark: the
    // cells "a", "" and "b" become "\ta\t\tb". The Python script below joins its cells the same
    // way, and the two must change together.
    auto cells = [](const std::vector<std::string>& row) {
        std::string line;
        for (const auto& cell : row)
            line += "\t" + ui::markdown::inline_to_plain(cell);
        return line;
    };
    for (const auto& block : ui::markdown::parse(markdown)) {
        const auto* table = std::get_if<ui::markdown::block::Table>(&block);
        if (!table)
            continue;
        // The Docs panel aligns every column the same, as the tables' plain "---" delimiters ask.
        out += "table\nalign" + std::string(table->header.size(), '\t') + "\nheader" + cells(table->header) + "\n";
        for (const auto& row : table->rows)
            out += "row" + cells(row) + "\n";
    }
    return out;
}

// The same lines from cmark-gfm's XML: alignment attributes of the header cells, and each cell's text.
constexpr std::string_view read_cmark_tables = R"(
import sys, xml.etree.ElementTree as ET
ns = '{http://commonmark.org/xml/1.0}'
def text(cell):
    return ''.join(e.text or '' for e in cell.iter() if len(e) == 0 and e is not cell)
for table in ET.parse(sys.argv[1]).getroot().iter(ns + 'table'):
    header = table.find(ns + 'table_header')
    print('table')
    print('align' + ''.join('\t' + c.get('align', '') for c in header.findall(ns + 'table_cell')))
    print('header' + ''.join('\t' + text(c) for c in header.findall(ns + 'table_cell')))
    for row in table.findall(ns + 'table_row'):
        print('row' + ''.join('\t' + text(c) for c in row.findall(ns + 'table_cell')))
)";

// Renders the page once through our parser and once through cmark-gfm, whose XML a small Python
// script turns into the same line format, then compares line by line. It goes through sh because
// the XML is redirected to a file in the temporary folder, which the second program then reads by
// name.
TEST(Manual, EveryTableReadsTheSameInCmarkGfm) {
    TempFolder folder;
    folder.write("manual.md", page());
    auto xml = run_program({"sh", "-c", "LC_ALL=C cmark-gfm -e table --to xml manual.md > manual.xml"},
                           folder.path().string());
    // A failed program stops the test here with its own output; going on would only report a
    // confusing mismatch on the first table line.
    ASSERT_EQ(xml.status, 0) << xml.output;
    folder.write("tables.py", std::string(read_cmark_tables));
    auto theirs = run_program({"python3", "tables.py", "manual.xml"}, folder.path().string());
    ASSERT_EQ(theirs.status, 0) << theirs.output;

    const std::string ours = our_tables(page());
    // Guards against an empty success: if neither reader found a table, both outputs would be
    // empty and the loop below would pass without comparing anything. The filter matches whole
    // lines equal to "table", so cell text cannot be counted.
    EXPECT_GT(std::ranges::count(lines_of(ours), std::string("table")), 10);
    const auto a = lines_of(ours);
    const auto b = lines_of(theirs.output);
    // Runs to the longer of the two lists, with "(none)" filling in for the shorter, so a table or
    // row that only one reader sees is an error too. It asserts rather than expects, because after
    // one missing line the rest are shifted and would all differ.
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        ASSERT_EQ(i < a.size() ? a[i] : "(none)", i < b.size() ? b[i] : "(none)") << "table line " << i;
    }
}

TEST(Manual, ChaptersComeInOrderWithTheirSubHeadingsAndNothingOfTheTemplateLeft) {
    std::vector<std::string> headings;
    for (const auto& line : lines_of(page())) {
        // The space in each prefix matters: "#### " matches neither, so deeper headings are not
        // collected and do not disturb the section lists checked below.
        if (line.starts_with("## ") || line.starts_with("### "))
            headings.push_back(line);
        // Covers markers at the start of a line, the only position where rendering takes them as
        // platform blocks. The two checks after it search the whole line, since placeholders stand
        // inside running text. An unknown command name is left as written by render_chapter, so a
        // misspelt {key:...} in a chapter shows up here.
        EXPECT_FALSE(line.starts_with("<!--")) << line;
        EXPECT_EQ(line.find("{key:"), std::string::npos) << line;
        EXPECT_EQ(line.find("{mod}"), std::string::npos) << line;
    }
    EXPECT_TRUE(page().starts_with("# Tamlore Corvana — User's Manual\n\n"));
    const std::vector<std::string> chapters{"## 1. What Studio is",           "## 2. First run",
                                            "## 3. Setting up the tools",     "## 4. Projects and targets",
                                            "## 5. Build, Run, Deploy",       "## 6. The editor",
                                            "## 7. Keyboard shortcuts",       "## 8. Docs, themes and zoom",
                                            "## 9. When something goes wrong"};
    std::vector<std::string> found;
    // "### " headings drop out because their third character is '#', not a space.
    std::ranges::copy_if(headings, std::back_inserter(found), [](const auto& h) { return h.starts_with("## "); });
    EXPECT_EQ(found, chapters);

    // Walks on from the chapter heading: each next heading must be the next listed section, and
    // the one after the last must open a new chapter or be the end of the page. A missing, extra
    // or reordered section therefore fails. A failed ASSERT leaves only this lambda, so the
    // following call still runs.
    auto follows = [&](const std::string& chapter, const std::vector<std::string>& subs) {
        auto at = std::ranges::find(headings, chapter);
        ASSERT_NE(at, headings.end()) << chapter;
        for (const auto& sub : subs) {
            ++at;
            ASSERT_NE(at, headings.end()) << chapter;
            EXPECT_EQ(*at, "### " + sub) << chapter;
        }
        ++at;
        EXPECT_TRUE(at == headings.end() || at->starts_with("## ")) << chapter << " has more sections";
    };
    follows("## 5. Build, Run, Deploy",
            {"What a build produces", "Reading errors", "Run: emulators", "Create a distribution image",
             "Create an empty disk image", "Run: real hardware", "The C64 Ultimate remote", "The MEGA65 remote",
             "When Studio says no", "The terminal"});
    // The macOS-only section is dropped here.
    follows("## 9. When something goes wrong",
            {"\"a tool is missing\"", "The wizard found it, the build still fails",
             "\"nothing happens\" when I press a key", "The program built but does not run on the real machine",
             "The MEGA65 is not reached", "Where things are", "Reporting a bug"});
}

TEST(Manual, PlatformBlocksAndKeyPlaceholders) {
    // An editor command that neither profile reaches by a key.
    const auto bindings = editor::modes::menu::key_bindings(true);
    // The entry is looked up instead of named, so the test survives a command being given a key.
    // The case table dereferences the result, which is why it must be found first.
    const auto menu_only = std::ranges::find_if(bindings, [](const auto& b) { return !b.standard && !b.vim; });
    ASSERT_NE(menu_only, bindings.end());
    struct Case {
        std::string chapter;
        std::string rendered;
    };
    // The expected texts are those of a Linux build: Linux and not-windows blocks stay, the others
    // go, and the marker lines go in either case. A marker must begin its line, so the indented
    // one is ordinary text, while a trailing '\r' is tolerated. Unknown commands and unclosed
    // braces pass through unchanged. The result ends in exactly one newline, whether the chapter
    // had none or three.
    const Case cases[] = {
        {"a\n<!-- windows -->\nw\n<!-- /windows -->\nb\n", "a\nb\n"},
        {"<!-- macos -->\nm\n<!-- /macos -->\n<!-- linux -->\nl\n<!-- /linux -->\n", "l\n"},
        {"<!-- not-windows -->\nn\n<!-- /not-windows -->\r\n", "n\n"},
        {" <!-- windows -->\nkept\n", " <!-- windows -->\nkept\n"},
        {"Press {key:Build}.", "Press `Ctrl+Shift+B`.\n"},
        {"{key:No Such Command} and {open", "{key:No Such Command} and {open\n"},
        {"{key:" + menu_only->entry + "}", "*menu only*\n"},
        {"{mod}+click\n\n\n", "Ctrl+click\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(render_chapter(c.chapter), c.rendered) << c.chapter;
}

// A chord holding a grave accent cannot be a code span the Docs panel reads: it stays plain text, which both
// readers show as written.
TEST(Manual, ChordsReadAsWrittenWhateverTheyHold) {
    // One ordinary chord, one with a grave accent, and a lone apostrophe, which must come out of
    // the XML unescaped.
    for (const std::string text : {"Ctrl+Shift+B", "`{letter}", "'"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ui::markdown::inline_to_plain(code_span(text)), text);
        TempFolder folder;
        folder.write("span.md", code_span(text) + "\n");
        auto html = run_program({"cmark-gfm", "--to", "xml", "span.md"}, folder.path().string());
        // Matching from ">" to "</" requires the whole chord to be the content of a single
        // element, but leaves open whether that is a code span or plain text.
        EXPECT_NE(html.output.find(">" + text + "</"), std::string::npos) << html.output;
    }
}

TEST(Manual, ToolTablesCoverEveryMachineNeedAndEveryAdapterField) {
    const auto schemas = all_adapter_schemas();
    // Pins the number of adapters, so adding one means updating this test as well.
    ASSERT_EQ(schemas.size(), 12u);
    std::string out;
    configuration_tables(out);
    const auto lines = lines_of(out);
    const auto c64 = std::ranges::find(lines, "### Commodore 64");
    ASSERT_NE(c64, lines.end());
    // The search starts at the Commodore 64 heading, so the same header row under an earlier
    // machine cannot be picked up.
    const auto header =
        std::find(c64, lines.end(), "| Setting | What it does | File name Studio looks for | Tested with |");
    ASSERT_NE(header, lines.end());
    const auto* machine = wizard::machine("c64");
    ASSERT_NE(machine, nullptr);
    // Offset 0 is the header and 1 the delimiter, so rows start at 2. With three needs, offsets 2
    // to 4 must be rows and offset 5 the blank line that ends the table, which rules out both
    // missing and surplus rows.
    for (std::size_t i = 0; i < machine->needs.size(); ++i)
        EXPECT_TRUE(header[2 + i].starts_with("| ")) << header[2 + i];
    EXPECT_EQ(header[2 + machine->needs.size()], "");

    std::size_t fields = 0;
    for (const auto& schema : schemas)
        for (const auto& field : schema.fields) {
            ++fields;
            // The closing " | " keeps a label from matching a longer one that merely begins with
            // it.
            const std::string row_start = "| `" + std::string(schema.id) + "` | " + std::string(field.label) + " | ";
            EXPECT_TRUE(std::ranges::any_of(lines, [&](const auto& l) { return l.starts_with(row_start); }))
                << row_start;
        }
    const auto table = std::ranges::find(lines, "| Tool | Field | Page | Required |");
    ASSERT_NE(table, lines.end());
    // The 2 stands for the header and delimiter rows. As the distance runs to the end of the
    // output, this also requires the field table to come last, with nothing after it, not even a
    // blank line.
    EXPECT_EQ(static_cast<std::size_t>(lines.end() - table), fields + 2);
}

} // namespace
} // namespace studio::docs::manual

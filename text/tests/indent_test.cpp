/*
 * Checks what opening_indent proposes for a new line, judged from the text before the caret and,
 * when a language is chosen, from its colouring. Most cases go through at_end, which puts the
 * caret after the last character of a document made by prepared. That helper runs the real syntax
 * service and waits for its result, so the indent is asked for only once the tokens are in place.
 */
#include <text/indent.hpp>

#include <text/context/syntax_service.hpp>
#include <text/lang/language.hpp>
#include <text/text_document.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace text::indent {
namespace {

using namespace std::chrono_literals;

// A document coloured as the language, with its whole text prepared by the syntax service.
TextDocument prepared(std::string_view text, std::string_view language) {
    TextDocument doc = *TextDocument::from_text(text);
    // Without a language id there is no row to select and nothing to parse, so the document goes
    // back uncoloured and no service is started.
    if (language.empty())
        return doc;
    const lang::Language* row = lang::language(language);
    EXPECT_NE(row, nullptr) << language;
    context::select_language(doc, row);
    context::SyntaxService service;
    service.request(doc.buffer(), {{0, doc.buffer().len_chars()}});
    bool installed = false;
    // The limit only guards against a job that never ends: on a loaded machine a parse may take seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!installed && std::chrono::steady_clock::now() < deadline) {
        installed = service.poll(doc.buffer());
        if (!installed)
            std::this_thread::sleep_for(2ms);
    }
    EXPECT_TRUE(installed) << language;
    return doc;
}

Opening at_end(std::string_view text, std::string_view language, std::size_t width = 4) {
    TextDocument doc = prepared(text, language);
    return opening_indent(doc, CharOffset(doc.buffer().len_chars()), width);
}

TEST(OpeningIndent, BraceWithItsClosingBraceAfterTheCaret) {
    TextDocument doc = prepared("int main() {}", "c");
    // Offset 12 falls between the braces, since "int main() {" is twelve characters long. The
    // second member is an empty string here, which does not compare equal to the nullopt expected
    // when nothing follows the caret.
    EXPECT_EQ(opening_indent(doc, CharOffset(12), 4), (Opening{"    ", std::string()}));
}

TEST(OpeningIndent, Cases) {
    struct Case {
        std::string_view text;
        std::string_view language;
        Opening want;
    };
    // The new indent keeps the line's own and adds one step: two spaces plus a width of four give
    // six after "then", while a tab-indented line gains a tab. Openers inside strings or comments
    // add nothing.
    const Case cases[] = {
        {"  if true; then", "bash", {"      ", std::nullopt}},
        {"  echo 'then'", "bash", {"  ", std::nullopt}},
        {"x = 1  # note:", "python", {"", std::nullopt}},
        {"def f():", "python", {"    ", std::nullopt}},
        {"    if x:  # why", "python", {"        ", std::nullopt}},
        {"\tif (x) {", "c", {"\t\t", std::nullopt}},
        {"  /* { */", "c", {"  ", std::nullopt}},
        {"  s = \"{\"", "c", {"  ", std::nullopt}},
        {"function greet", "fish", {"    ", std::nullopt}},
        {"echo function", "fish", {"", std::nullopt}},
        {"foo {", "", {"    ", std::nullopt}},
        {"  plain", "", {"  ", std::nullopt}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(at_end(c.text, c.language), c.want) << c.language << ": " << c.text;
    }
}

TEST(OpeningIndent, WidthZeroAndOffsetsPastTheText) {
    EXPECT_EQ(at_end("foo {", "", 0), (Opening{"", std::nullopt}));
    TextDocument doc = *TextDocument::from_text("  x");
    // The text has three characters, so offset 9 lies past its end and yields a default Opening
    // instead of being moved back to the end.
    EXPECT_EQ(opening_indent(doc, CharOffset(9), 4), Opening{});
    EXPECT_EQ(opening_indent(doc, CharOffset(1), 4), (Opening{" ", std::nullopt}))
        << "only text before the caret counts";
}

} // namespace
} // namespace text::indent

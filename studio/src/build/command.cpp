/*
 * Turns a command line template into a program and its arguments. expand splits the line into
 * words first and fills in placeholders afterwards, so a path with spaces stays one argument.
 * resolve asks the adapter for a name before the built-in ones, and an unknown name becomes an
 * error that lists the known ones. No shell is involved: quotes, white space and braces are the
 * whole syntax, and a backslash is an ordinary character.
 */
#include <studio/build/command.hpp>

#include <run/text.hpp>

#include <core/debug_text.hpp>
#include <core/try.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>
#include <optional>

namespace studio::build::command {

namespace {

// The placeholders every toolchain knows; none for any other name.
std::optional<std::vector<std::string>> builtin(const BuildContext& context, std::string_view name) {
    if (name == "entry")
        return std::vector<std::string>{core::path_text(context.root() / context.target().entry)};
    if (name == "root")
        return std::vector<std::string>{core::path_text(context.root())};
    if (name == "build")
        return std::vector<std::string>{core::path_text(context.root() / "build")};
    return std::nullopt;
}

// In a fmt string doubled braces print one brace, so each name comes out in braces after a space,
// as in {entry} {root} {build}.
std::string known_placeholders(const ToolchainAdapter& adapter) {
    std::string known;
    for (const auto& placeholder : adapter.placeholders())
        known += fmt::format("{}{{{}}}", known.empty() ? "" : " ", placeholder.name);
    for (const std::string_view name : {"entry", "root", "build"})
        known += fmt::format("{}{{{}}}", known.empty() ? "" : " ", name);
    return known;
}

// The size test rules out {}. The inner search rules out words such as {a}{b}, which start and end
// with braces but hold two placeholders and belong to fill_inside.
bool is_whole_placeholder(std::string_view word) {
    return word.size() > 2 && word.front() == '{' && word.back() == '}' &&
           word.substr(1, word.size() - 2).find_first_of("{}") == std::string_view::npos;
}

// A word with its placeholders filled in, each of which must stand for exactly one word.
std::expected<std::string, PlanError> fill_inside(const ToolchainAdapter& adapter, const BuildContext& context,
                                                  std::string_view word) {
    std::string filled;
    std::size_t at = 0;
    // With build standing for /p/build, -o{build}/x is put together from -o, /p/build and /x.
    // Scanning goes on after the closing brace in the template, so braces inside a filled-in value
    // are kept as plain text.
    while (at < word.size()) {
        const auto open = word.find('{', at);
        if (open == std::string_view::npos) {
            filled += word.substr(at);
            break;
        }
        filled += word.substr(at, open - at);
        const auto close = word.find('}', open + 1);
        if (close == std::string_view::npos)
            return std::unexpected(fmt::format("{} opens a {{placeholder}} it never closes", core::debug_quoted(word)));
        const auto name = word.substr(open + 1, close - open - 1);
        const auto resolved = TAMLORE_TRY(resolve(adapter, context, name));
        if (resolved.size() != 1)
            return std::unexpected(
                fmt::format("{{{}}} expands to {} words, so it cannot sit inside {}; give it a word of its own", name,
                            resolved.size(), core::debug_quoted(word)));
        filled += resolved.front();
        at = close + 1;
    }
    return filled;
}

} // namespace

std::expected<std::vector<std::string>, PlanError> split_words(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    bool started = false;
    std::optional<char32_t> quote;
    for (const char32_t c : core::utf8::decode(line)) {
        if (quote) {
            // Only the kind of quote that opened the stretch closes it, so "it's" keeps its
            // apostrophe.
            if (c == *quote)
                quote.reset();
            else
                core::utf8::append(word, c);
        } else if (c == U'"' || c == U'\'') {
            quote = c;
            // Set by the quote itself, so that "" yields an empty argument instead of nothing.
            started = true;
        } else if (::run::text::is_white_space(c)) {
            if (started)
                words.push_back(std::move(word));
            // The word may just have been moved from; clearing it gives it a known state again.
            word.clear();
            started = false;
        } else {
            core::utf8::append(word, c);
            started = true;
        }
    }
    if (quote)
        return std::unexpected(
            fmt::format("the command line has an unterminated {} quote", *quote == U'"' ? '"' : '\''));
    if (started)
        words.push_back(std::move(word));
    return words;
}

std::expected<std::vector<std::string>, PlanError> resolve(const ToolchainAdapter& adapter, const BuildContext& context,
                                                           std::string_view name) {
    // The adapter comes first, so a toolchain can give entry, root or build a meaning of its own.
    if (auto own = adapter.expand(context, name))
        return std::move(*own);
    if (auto fixed = builtin(context, name))
        return std::move(*fixed);
    return std::unexpected(fmt::format("the command line uses {{{}}}, which this toolchain does not know; it knows {}",
                                       name, known_placeholders(adapter)));
}

std::expected<Command, PlanError> expand(const ToolchainAdapter& adapter, const BuildContext& context,
                                         std::string_view line) {
    const auto split = TAMLORE_TRY(split_words(line));
    std::vector<std::string> arguments;
    for (const auto& word : split) {
        // Standing alone, a placeholder may become several arguments or none, while inside a
        // longer word it must give exactly one. Quotes are already gone here, so a quoted
        // placeholder is treated the same.
        if (is_whole_placeholder(word)) {
            auto resolved = TAMLORE_TRY(resolve(adapter, context, std::string_view(word).substr(1, word.size() - 2)));
            for (auto& piece : resolved)
                arguments.push_back(std::move(piece));
            continue;
        }
        arguments.push_back(TAMLORE_TRY(fill_inside(adapter, context, word)));
    }
    // Tested after the expansion, because a line made up of one placeholder that gives no words is
    // empty too, and front() below needs an element.
    if (arguments.empty())
        return std::unexpected(std::string("the command line is empty: it must start with the program to run"));
    Command command;
    command.program = std::move(arguments.front());
    command.args.assign(std::make_move_iterator(arguments.begin() + 1), std::make_move_iterator(arguments.end()));
    return command;
}

} // namespace studio::build::command

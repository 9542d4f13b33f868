/*
 * Works out which folders a search covers and which regular expression finds the definition of a
 * name. roots gathers the project's folders, the target's source roots and the toolchain's include
 * folders, and drops those that cannot be opened or are already covered. definition_query picks
 * the patterns for a language and joins them into one expression; it does no searching itself.
 */
#include <studio/services/search.hpp>

#include <studio/build/build_context.hpp>
#include <studio/build/toolchain.hpp>
#include <studio/project/folders.hpp>
#include <studio/project/fs_ops.hpp>
#include <studio/project/project.hpp>

#include <core/debug_text.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

namespace studio::services::search {

namespace fs = std::filesystem;

namespace {

// Purely a comparison of components, so both paths must be canonical for links and ".." not to
// mislead it.
bool inside_or_equal(const fs::path& path, const fs::path& base) {
    auto b = base.begin(), p = path.begin();
    for (; b != base.end(); ++b, ++p)
        if (p == path.end() || *p != *b)
            return false;
    return true;
}

// The name goes into the expressions unescaped, so this check is what keeps regex characters out
// of them. A leading digit is allowed because BASIC line numbers are looked up too.
bool is_name(std::string_view name) {
    return !name.empty() && std::ranges::all_of(name, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// Alternation binds loosest in a regex, so the patterns need no brackets around them. For 100,
// basic_line_pattern becomes ^[ \t]*100\b, which finds "100 PRINT" but not "1000 PRINT".
std::string joined(const std::vector<std::string_view>& patterns, std::string_view name) {
    std::string out;
    for (std::string_view pattern : patterns) {
        if (!out.empty())
            out += '|';
        out += fmt::format(fmt::runtime(pattern), name);
    }
    return out;
}

// Each pattern has `{}` where the name goes; braces of the expressions themselves are doubled.
const std::vector<std::string_view> c_patterns{
    R"(^[ \t]*(?:typedef[ \t]+)?(?:struct|union|enum)[ \t]+{}[ \t]*(?:\{{|$))",
    R"(^[ \t]*typedef\b.*\b{}[ \t]*(?:\[[^\]]*\][ \t]*)*;)",
    R"(^[ \t]*typedef\b.*\([ \t]*\*[ \t]*{}[ \t]*\))",
    R"(^[ \t]*#[ \t]*define[ \t]+{}\b)",
    R"(^[A-Za-z_][A-Za-z0-9_ \t\*]*[ \t\*]{}[ \t]*\()",
    R"(^{}[ \t]*\()",
};

// Directives sit in (?i:...) groups so that EQU and equ both match while the name itself keeps its
// case. A bare label counts only at the start of the line; an indented one needs a colon or an
// assignment.
const std::vector<std::string_view> assembly_patterns{
    R"(^[.@!]?{}\b)",
    R"(^[ \t]*[.@!]?{}:)",
    R"(^[ \t]*[.@!]?{}[ \t]*(?:=|(?i:equ|equr|set)\b))",
    R"(^[ \t]*_LVO{}\b)",
    R"(^[ \t]*[.!](?i:macro|function|label|const|var|struct|enum|pseudocommand|namespace|segment|zone|addr|set)[ \t]+{}\b)",
    R"(^[ \t]*(?i:structure|macro)[ \t]+{}\b)",
};

const std::vector<std::string_view> basic_line_pattern{R"(^[ \t]*{}\b)"};

// An assignment counts at the start of a line or after a colon, so in "10 X=1:Y=2" both X and Y
// are found.
const std::vector<std::string_view> basic_patterns{
    R"(^[ \t]*(?:[0-9]+[ \t]*)?(?i:def[ \t]*fn)[ \t]*{}\b)",
    R"((?:^[ \t]*(?:[0-9]+[ \t]*)?|:[ \t]*){}[ \t]*[$%]?[ \t]*=)",
    R"((?i:\bfor)[ \t]+{}[ \t]*[$%]?[ \t]*=)",
};

} // namespace

// The order of candidates is a priority: where two overlap, the earlier one keeps its place and
// its kind.
std::vector<SearchRoot> roots(const project::Project& project, const build::BuildContext& context) {
    std::vector<SearchRoot> candidates;
    const auto explorer = project::folders::roots(project);
    for (std::size_t i = 0; i < explorer.size(); ++i)
        candidates.push_back({explorer[i], i == 0 ? RootKind::Project : RootKind::Attached});
    for (const fs::path& source : context.target().source_roots)
        candidates.push_back({project::fs_ops::normalize(context.root() / source), RootKind::Include});
    if (const build::ToolchainAdapter* adapter = build::toolchain(context.target().toolchain))
        for (fs::path& folder : adapter->include_dirs(context))
            candidates.push_back({std::move(folder), RootKind::Include});

    std::vector<SearchRoot> kept;
    std::vector<fs::path> kept_canonical;
    for (SearchRoot& candidate : candidates) {
        std::error_code ec;
        fs::path canonical = fs::canonical(candidate.path, ec);
        if (ec || !fs::is_directory(canonical, ec))
            continue;
        // With "/work/p" kept, a source root "/work/p/src" is dropped. A later root that contains
        // an earlier one stays, and Walk then skips the files it has already seen.
        if (std::ranges::any_of(kept_canonical, [&](const fs::path& k) { return inside_or_equal(canonical, k); }))
            continue;
        kept_canonical.push_back(std::move(canonical));
        // The path is kept as it was given; the canonical form serves only for comparing.
        kept.push_back(std::move(candidate));
    }
    return kept;
}

std::expected<DefinitionQuery, SearchError> definition_query(std::string_view language, std::string_view name) {
    if (!is_name(name))
        return std::unexpected(SearchError{
            Fault::Name, fmt::format("go to definition needs a name, and {} is not one", core::debug_quoted(name))});
    // Whole-word matching stays off because it would apply to the entire match, while the patterns
    // set the bounds of the name themselves.
    DefinitionQuery query{std::string(name), {}, SearchOptions{.match_case = true, .whole_word = false, .regex = true}};
    if (language == "c") {
        query.pattern = joined(c_patterns, name);
    } else if (language == "6502-assembly" || language == "6502-acme-assembly" || language == "45gs02-assembly" ||
               language == "68000-assembly") {
        query.pattern = joined(assembly_patterns, name);
    } else if (language == "basic" || language == "basic-65") {
        query.options.match_case = false;
        // is_name has ruled out an empty name, for which all_of would be true.
        const bool line_number = std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; });
        query.pattern = joined(line_number ? basic_line_pattern : basic_patterns, name);
    } else {
        return std::unexpected(SearchError{
            Fault::Language, fmt::format("go to definition does not know how {} declares a name", language)});
    }
    return query;
}

} // namespace studio::services::search

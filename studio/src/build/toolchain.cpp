/*
 * Finds build tools by id and supplies the helpers their adapters share to turn a project target
 * into a process to run. A plan starts from the target's own command or the adapter's template, is
 * expanded by command::expand, and becomes a program and arguments run from the project root.
 * Other helpers name the build output, split tool output into lines, and turn settings into words.
 * Apart from two fixed tables the functions keep no state, but they do read the environment and
 * the file system.
 */
#include <studio/build/command.hpp>
#include <studio/build/toolchain.hpp>

#include "build/adapters.hpp"

#include <run/deploy_command.hpp>
#include <run/program.hpp>
#include <run/text.hpp>

#include <core/debug_text.hpp>
#include <core/try.hpp>
#include <core/utf8.hpp>

#include <array>
#include <charconv>
#include <sys/stat.h>

namespace studio::build {

namespace {

// Unicode white space at the end of a text, the multi-byte ones by their UTF-8 bytes.
std::size_t trailing_space(std::string_view text) {
    static constexpr std::string_view wide[] = {"\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
                                                "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A",
                                                "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};
    // Each pass drops one white space character and looks again, so mixed endings such as a space,
    // U+00A0 and a carriage return all go.
    std::size_t end = text.size();
    while (end > 0) {
        const char last = text[end - 1];
        if (last == ' ' || (last >= '\t' && last <= '\r')) {
            --end;
            continue;
        }
        bool matched = false;
        for (const auto space : wide) {
            if (text.substr(0, end).ends_with(space)) {
                end -= space.size();
                matched = true;
                break;
            }
        }
        if (!matched)
            break;
    }
    return text.size() - end;
}

} // namespace

// Gives nullptr for an unknown id, so callers must test the result before using it.
const ToolchainAdapter* toolchain(std::string_view id) {
    for (const auto* adapter : toolchains()) {
        if (adapter->id() == id)
            return adapter;
    }
    return nullptr;
}

// The array is built on the first call and lives until the program ends, which keeps the returned
// span valid. It holds addresses, so each adapter function must return an object that lives as
// long.
std::span<const ToolchainAdapter* const> toolchains() {
    static const std::array<const ToolchainAdapter*, 5> all = {&kickassembler_adapter(), &petcat_adapter(),
                                                               &acme_adapter(), &vasm_adapter(), &vbcc_adapter()};
    return all;
}

// A blank command on the target counts as none and falls back to the adapter's template.
std::string command_line(const ToolchainAdapter& adapter, const BuildContext& context) {
    const auto& own = context.target().command;
    if (own && !::run::text::is_blank(*own))
        return std::string(::run::text::trim(*own));
    return std::string(adapter.command_template());
}

std::expected<::run::ProcessPlan, PlanError> standard_plan(const ToolchainAdapter& adapter,
                                                           const BuildContext& context) {
    auto expanded = TAMLORE_TRY(command::expand(adapter, context, command_line(adapter, context)));
    return ::run::ProcessPlan{std::move(expanded.program), std::move(expanded.args), context.root().string(), {}};
}

// Cuts at the last dot, so "src/main.s" gives "main" and "a.tar.gz" gives "a.tar". A dot in first
// place is kept, so ".asm" stays whole.
std::string output_stem(const std::filesystem::path& entry) {
    const auto name = ::run::file_name_of(entry.native());
    if (!name || *name == "..")
        return "out";
    std::string_view stem = *name;
    const auto dot = stem.rfind('.');
    if (dot != std::string_view::npos && dot > 0)
        stem = stem.substr(0, dot);
    if (stem.empty())
        return "out";
    return core::utf8::to_lossy(stem);
}

// The extension is appended as it is, so a caller that wants a dot must pass it.
std::filesystem::path stem_output_path(const BuildContext& context, std::string_view extension) {
    return context.root() / "build" / (output_stem(context.target().entry) + std::string(extension));
}

// The views point into the given text, which must outlive them. "a\r\n\nb\n" gives "a", "" and
// "b": blank lines stay, but a final newline adds no extra line.
std::vector<std::string_view> output_lines(std::string_view output) {
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at < output.size()) {
        auto end = output.find('\n', at);
        const auto next = end == std::string_view::npos ? output.size() : end + 1;
        if (end == std::string_view::npos)
            end = output.size();
        auto line = output.substr(at, end - at);
        line.remove_suffix(trailing_space(line));
        lines.push_back(line);
        at = next;
    }
    return lines;
}

std::optional<std::uint64_t> read_number(std::string_view text) {
    auto trimmed = ::run::text::trim(text);
    if (trimmed.starts_with('+'))
        trimmed.remove_prefix(1);
    // from_chars would stop quietly at the first other character, so "12x" is refused here. One
    // leading plus was already taken off, so "+12" reads as 12 while "-1" and "++1" fail.
    if (trimmed.empty() || trimmed.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    // A digit string too large for 64 bits ends up here as an error.
    if (error != std::errc() || end != trimmed.data() + trimmed.size())
        return std::nullopt;
    return value;
}

std::optional<std::string> environment_value(const char* name) {
    return ::run::environment_program(name);
}

// The configured tool wins, then the environment variable, then the fallback name.
Expansion program_word(const BuildContext& context, std::string_view id, const char* variable,
                       std::string_view fallback) {
    const auto program = TAMLORE_TRY(context.tool(id, "program"));
    if (program)
        return words({std::string(::run::text::trim(*program))});
    return words({environment_value(variable).value_or(std::string(fallback))});
}

std::vector<std::string> include_words(const BuildContext& context) {
    std::vector<std::string> list;
    // Joining with an absolute source root yields that root alone, by the rules of
    // std::filesystem.
    for (const auto& root : context.target().source_roots)
        list.push_back("-I" + core::path_text(context.root() / root));
    return list;
}

std::vector<std::string> define_words(const BuildContext& context, std::string_view id, std::string_view prefix,
                                      std::string_view bare_suffix) {
    std::vector<std::string> list;
    if (const auto defines = context.setting(id, "define")) {
        // The suffix goes to names without a value: with prefix "-D" and suffix "=1", "DEBUG
        // LEVEL=2" becomes "-DDEBUG=1" and "-DLEVEL=2".
        for (const auto& piece : setting_pieces(*defines))
            list.push_back(std::string(prefix) + piece +
                           (piece.find('=') == std::string::npos ? std::string(bare_suffix) : std::string()));
    }
    return list;
}

bool regular_file_exists(const std::filesystem::path& path) {
    // stat follows symbolic links, so a link to a regular file counts. A failed call reads as not
    // there.
    struct stat metadata {};
    return ::stat(path.c_str(), &metadata) == 0 && S_ISREG(metadata.st_mode);
}

bool folder_exists(const std::filesystem::path& path) {
    struct stat metadata {};
    return ::stat(path.c_str(), &metadata) == 0 && S_ISDIR(metadata.st_mode);
}

std::vector<std::string> setting_pieces(std::string_view text) {
    std::vector<std::string> pieces;
    std::string piece;
    for (const char32_t c : core::utf8::decode(text)) {
        if (::run::text::is_white_space(c)) {
            if (!piece.empty())
                pieces.push_back(std::move(piece));
            // A moved-from string has no specified content, so it must be cleared before the next
            // piece.
            piece.clear();
        } else {
            core::utf8::append(piece, c);
        }
    }
    if (!piece.empty())
        pieces.push_back(std::move(piece));
    return pieces;
}

} // namespace studio::build

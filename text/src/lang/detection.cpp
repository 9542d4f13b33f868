/*
 * Picks the language of a file from its name, its first line and finally its content.
 * detect_language tries the strongest evidence first and returns at the first hit: shell startup
 * names, a shell shebang in a .sh file, the extension, any other shebang, then the content checks
 * of the rows. The order of languages() settles ties, except that the caller's preferred language
 * goes first. A null result means that no language applies.
 */
#include "lang/chars.hpp"
#include "text/lang/language.hpp"

#include <array>

namespace text::lang {
namespace {

using namespace std::string_view_literals;

std::vector<std::string_view> split_white(std::string_view s) {
    std::vector<std::string_view> out;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && space(s[i]))
            ++i;
        const std::size_t start = i;
        while (i < s.size() && !space(s[i]))
            ++i;
        if (i > start)
            out.push_back(s.substr(start, i - start));
    }
    return out;
}

std::string_view base_name(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The size test avoids building two lowered copies for most unequal pairs; the folding covers
// ASCII letters only.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && chars::lower_ascii(a) == chars::lower_ascii(b);
}

// Dots are stripped from the list entries only, so the extension argument has to come without one.
bool has_extension(std::span<const std::string_view> list, std::string_view extension) {
    // A setting written with its dot (".ASM") names the same extension.
    for (auto e : list) {
        while (e.starts_with('.'))
            e.remove_prefix(1);
        if (equals_ignoring_case(e, extension))
            return true;
    }
    return false;
}

// Rows are compared by address, so this works on pointers to the table's own rows and not on
// copies of them.
bool is_assembly_row(const Language* row) {
    return row == &asm6502::LANGUAGE || row == &asm45gs02::LANGUAGE || row == &acme6502::LANGUAGE ||
           row == &asm68000::LANGUAGE;
}

// These extensions end detection with null before any content check, so prose in a .txt file
// cannot be taken for code.
constexpr std::array PLAIN_TEXT{"md"sv,  "markdown"sv, "txt"sv, "rst"sv, "toml"sv, "xml"sv, "ts"sv,
                                "tsx"sv, "lock"sv,     "cfg"sv, "ini"sv, "log"sv,  "csv"sv};

} // namespace

// Accepts the bare name or the name followed by digits and dots with at least one digit.
// "python3.11" leaves "3.11" and passes; "python-config" fails at the dash, and "python." fails
// for want of a digit.
bool versioned_interpreter(std::string_view name, std::string_view base) {
    if (name == base)
        return true;
    if (!name.starts_with(base))
        return false;
    const std::string_view rest = name.substr(base.size());
    bool digit = false;
    for (char c : rest) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c != '.')
            return false;
    }
    return digit;
}

const Language* language_for_shebang(std::string_view first_line) {
    if (!first_line.starts_with("#!"))
        return nullptr;
    const auto parts = split_white(first_line.substr(2));
    if (parts.empty())
        return nullptr;
    std::string_view name = base_name(parts[0]);
    // With env the interpreter is the first argument that is not an option: "#!/usr/bin/env -S
    // python3 -u" skips "-S" and yields "python3". If only options follow, there is nothing to
    // name.
    if (name == "env") {
        std::size_t i = 1;
        while (i < parts.size() && parts[i].starts_with('-'))
            ++i;
        if (i == parts.size())
            return nullptr;
        name = base_name(parts[i]);
    }
    if (name == "sh" || name == "bash")
        return &modern::BASH;
    if (name == "zsh")
        return &modern::ZSH;
    if (name == "fish")
        return &modern::FISH;
    if (name == "perl")
        return &modern::PERL;
    if (name == "node")
        return &modern::JAVASCRIPT;
    if (name.size() == 4)
        return nullptr;
    if (versioned_interpreter(name, "python"))
        return &modern::PYTHON;
    if (versioned_interpreter(name, "perl"))
        return &modern::PERL;
    if (name == "nodejs")
        return &modern::JAVASCRIPT;
    return nullptr;
}

const Language* language_for_shell_startup(std::string_view file_name) {
    for (auto name : {".bashrc"sv, ".bash_profile"sv, ".bash_login"sv, ".bash_logout"sv, ".profile"sv})
        if (file_name == name)
            return &modern::BASH;
    for (auto name : {".zshrc"sv, ".zshenv"sv, ".zprofile"sv, ".zlogin"sv, ".zlogout"sv})
        if (file_name == name)
            return &modern::ZSH;
    if (file_name == "config.fish")
        return &modern::FISH;
    return nullptr;
}

const Language* detect_language(const DetectionInput& input) {
    const std::string_view name = base_name(input.file_name);
    if (const Language* startup = language_for_shell_startup(name))
        return startup;

    const auto dot = name.rfind('.');
    const std::string_view extension = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    const Language* shebang = input.sample_lines.empty() ? nullptr : language_for_shebang(input.sample_lines[0]);
    // The shebang overrides the extension here because .sh is used for scripts of several shells.
    // A .sh file that starts with "#!/bin/zsh" becomes Zsh, though the extension alone would give
    // Bash.
    if (shebang && equals_ignoring_case(extension, "sh") &&
        (shebang == &modern::BASH || shebang == &modern::ZSH || shebang == &modern::FISH))
        return shebang;

    // A non-empty assembler setting replaces the built-in list of each assembly row instead of
    // adding to it. All four rows then share one list, so the preferred row or else the first in
    // table order wins.
    auto extensions_of = [&](const Language* row) {
        return is_assembly_row(row) && !input.assembler_extensions.empty() ? input.assembler_extensions
                                                                           : row->extensions;
    };
    if (!extension.empty()) {
        // Several rows share extensions, such as "s" or "bas". Asking the preferred row first is
        // what lets a later row win over an earlier one.
        if (input.preferred && has_extension(extensions_of(input.preferred), extension))
            return input.preferred;
        for (const Language* row : languages())
            if (has_extension(extensions_of(row), extension))
                return row;
        for (auto plain : PLAIN_TEXT)
            if (equals_ignoring_case(plain, extension))
                return nullptr;
    }
    if (shebang)
        return shebang;
    // Reached only when neither the name nor a shebang decided, for example with no extension or
    // an unknown one.
    if (input.preferred && input.preferred->looks_like(input.sample_lines))
        return input.preferred;
    for (const Language* row : languages())
        if (row->looks_like(input.sample_lines))
            return row;
    return nullptr;
}

} // namespace text::lang

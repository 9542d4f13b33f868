/*
 * Drives the vbcc compiler through its vc front end: finds the driver, its directory and the NDK
 * headers, builds the command and environment, and reads the output back as diagnostics. Planning
 * first finds the driver, then derives and checks the directory from it, then expands the command
 * and composes the PATH that vc's stages are looked up on. Values pass through a shell step inside
 * vc, so they are either wrapped in quotes or refused when quoting cannot protect them. Nothing is
 * cached: settings, environment and folders are read again on each call. Editor queries such as
 * header folders use the same lookups but turn failures into empty results.
 */
#include <studio/build/command.hpp>
#include <studio/build/vbcc.hpp>

#include "build/adapters.hpp"

#include <studio/project/text.hpp>

#include <core/debug_text.hpp>
#include <core/try.hpp>
#include <core/utf8.hpp>
#include <run/text.hpp>

#include <fmt/format.h>

namespace studio::build {

namespace vbcc {

namespace {

// Wording for the characters tested in has_uncarried; the two must be changed together.
constexpr std::string_view uncarried_list = "one of \" $ ` \\ or a line break";
// Characters a shell acts on outside quotes. The ones that stay special inside double quotes are
// not here, because has_uncarried covers them and bare runs both tests.
constexpr std::string_view shell_metacharacters = "#&'()*:;<>?[{|}";
constexpr std::string_view driver_name = "vc";

// Within double quotes a shell still interprets the quote, dollar, backquote and backslash, so
// wrapping a value does not protect these.
bool has_uncarried(std::string_view value) {
    return value.find_first_of("\"$`\\\n") != std::string_view::npos;
}

std::string uncarried_error(std::string_view what, std::string_view value) {
    return fmt::format("{} {} contains a character vbcc's shell step cannot carry ({})", what,
                       core::debug_quoted(value), uncarried_list);
}

bool has_space_or_metacharacter(std::string_view value) {
    if (value.find_first_of(shell_metacharacters) != std::string_view::npos)
        return true;
    // White space may be a multi-byte character, so the text is decoded instead of searched byte
    // by byte.
    for (const char32_t c : core::utf8::decode(value)) {
        if (::run::text::is_white_space(c))
            return true;
    }
    return false;
}

std::filesystem::path parent_or_empty(const std::filesystem::path& path) {
    return project::parent(path).value_or(std::filesystem::path());
}

} // namespace

// The quotes become part of the word itself, so they are still there when vc hands its command to
// the shell: build/main turns into "build/main" with the marks included.
std::expected<std::string, PlanError> quoted(std::string_view value, std::string_view what) {
    if (has_uncarried(value))
        return std::unexpected(uncarried_error(what, value));
    return fmt::format("\"{}\"", value);
}

// For values that reach the shell without quotes. White space and metacharacters are tested first,
// so a value that breaks both rules gets that message.
std::expected<void, PlanError> bare(std::string_view value, std::string_view what) {
    if (has_space_or_metacharacter(value))
        return std::unexpected(fmt::format("{} {} contains whitespace or shell metacharacters, which vbcc's config "
                                           "expands unquoted through its shell — use a plain value",
                                           what, core::debug_quoted(value)));
    if (has_uncarried(value))
        return std::unexpected(uncarried_error(what, value));
    return {};
}

// Returns the name without quotes, since vc adds them itself; adding more here would quote it
// twice. The characters that quotes cannot protect must still be refused.
std::expected<std::string, PlanError> checked_entry(const std::filesystem::path& entry) {
    auto text = core::path_text(entry);
    if (has_uncarried(text))
        return std::unexpected(fmt::format("the entry file name {} contains a character vbcc's shell step cannot "
                                           "carry ({})",
                                           core::debug_quoted(text), uncarried_list));
    return text;
}

std::string stem(const std::filesystem::path& entry) {
    return output_stem(entry);
}

std::expected<std::string, PlanError> program(const BuildContext& context) {
    const auto configured = TAMLORE_TRY(context.tool("vbcc", "program"));
    if (configured)
        return std::string(::run::text::trim(*configured));
    // With VBCC set to /opt/vbcc this gives /opt/vbcc/bin/vc. Without it the bare name is left to
    // a PATH lookup.
    if (auto folder = environment_value("VBCC"))
        return core::path_text(std::filesystem::path(*folder) / "bin" / driver_name);
    return std::string(driver_name);
}

// Tries the setting, then the driver's location, then the VBCC variable. A driver at
// /opt/vbcc/bin/vc gives /opt/vbcc, while a bare "vc" has no folder to go by and falls through to
// the variable. The result is not checked for existence; validated_root does more.
std::expected<std::filesystem::path, PlanError> root(const BuildContext& context, std::string_view driver) {
    if (auto configured = context.setting("vbcc", "root"); configured && !::run::text::is_blank(*configured))
        return std::filesystem::path(std::string(::run::text::trim(*configured)));
    const auto folder = parent_or_empty(std::filesystem::path(driver));
    if (project::file_name(folder) == "bin") {
        if (auto above = parent_or_empty(folder); !above.empty())
            return above;
    }
    if (auto variable = environment_value("VBCC"))
        return std::filesystem::path(*variable);
    return std::unexpected(tool_not_set_up(
        "vbcc directory not configured: set tools.vbcc.root in Preferences to the directory holding bin/, config/ "
        "and targets/, or point tools.vbcc.program at <that directory>/bin/vc"));
}

std::expected<std::filesystem::path, PlanError> validated_root(const BuildContext& context, std::string_view driver) {
    // A name without a slash is looked up on PATH, so it is not tested as a file here.
    if (driver.find('/') != std::string_view::npos && !regular_file_exists(std::filesystem::path(driver)))
        return std::unexpected(
            tool_not_set_up(fmt::format("the vc path does not point at a file: {} — fix it in Preferences", driver)));
    auto directory = TAMLORE_TRY(root(context, driver));
    // The config expands this directory without quotes, so a path with a space is refused outright
    // instead of being split into several words later.
    TAMLORE_TRY_VOID(bare(core::path_text(directory), "the vbcc directory"));
    const auto config = directory / "config" / config_name;
    if (!regular_file_exists(config))
        return std::unexpected(fmt::format("vbcc config {} not found at {} — is tools.vbcc.root the vbcc directory "
                                           "(the one holding bin/, config/ and targets/)?",
                                           config_name, core::path_text(config)));
    return directory;
}

// Three outcomes: an error from the tool lookup, an empty optional when no NDK is known, or a
// folder. A configured folder is returned without a check that it exists, so callers must test it;
// the guessed one is returned only if it is there.
std::expected<std::optional<std::filesystem::path>, PlanError> ndk(const BuildContext& context,
                                                                   const std::filesystem::path& directory) {
    const auto configured = TAMLORE_TRY(context.tool("vbcc", "ndk"));
    if (configured && !::run::text::is_blank(*configured))
        return std::filesystem::path(std::string(::run::text::trim(*configured)));
    // Looks next to the vbcc directory: for /opt/vbcc the guess is /opt/NDK3.2/Include_H.
    if (auto above = project::parent(directory)) {
        const auto beside = *above / "NDK3.2" / "Include_H";
        if (folder_exists(beside))
            return beside;
    }
    return std::nullopt;
}

// Puts vbcc's bin first, then the driver's folder, then the configured vasm's folder, then the
// inherited PATH. With root /opt/vbcc, driver /opt/vbcc/bin/vc, vasm in /opt/vasm and PATH
// /usr/bin, the result is "/opt/vbcc/bin:/opt/vasm:/usr/bin".
std::expected<std::string, PlanError>
host_search_path(const BuildContext& context, const std::filesystem::path& directory, std::string_view driver) {
    std::vector<std::filesystem::path> folders;
    const auto add = [&](const std::filesystem::path& folder) {
        // Tools given by bare name have no parent folder. Adding an empty one would leave an empty
        // PATH entry, which a shell takes as the current directory.
        if (folder.empty())
            return;
        for (const auto& known : folders) {
            if (project::same_path(known, folder))
                return;
        }
        folders.push_back(folder);
    };
    add(directory / "bin");
    add(parent_or_empty(std::filesystem::path(driver)));
    const auto assembler = TAMLORE_TRY(context.tool("vasm", "program"));
    if (assembler)
        add(parent_or_empty(std::filesystem::path(std::string(::run::text::trim(*assembler)))));
    std::string path;
    for (const auto& folder : folders)
        path += core::path_text(folder) + ":";
    // An empty PATH is treated like an unset one, because the text so far ends in a colon and
    // needs something after it.
    const char* inherited = std::getenv("PATH");
    path += inherited && *inherited ? std::string(inherited) : std::string(fallback_search_path);
    return path;
}

// Repeats the PATH lookup by hand to learn which stages vc could not find. For "/a:/b" it tests
// the stage in /a, moves past the colon, tests /b and stops as no colon is left.
std::vector<std::string> missing_stages(std::string_view search_path) {
    std::vector<std::string> missing;
    for (const auto stage : stages) {
        bool found = false;
        std::size_t at = 0;
        while (!found) {
            const auto colon = search_path.find(':', at);
            const auto segment =
                search_path.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at);
            found = regular_file_exists(std::filesystem::path(segment) / stage);
            if (colon == std::string_view::npos)
                break;
            at = colon + 1;
        }
        if (!found)
            missing.emplace_back(stage);
    }
    return missing;
}

// Looks for documentation beside the headers, so /opt/NDK3.2/Include_H leads to
// /opt/NDK3.2/Autodocs. Any failure on the way gives nullopt and no message.
std::optional<std::filesystem::path> autodocs_dir(const BuildContext& context) {
    std::optional<std::filesystem::path> headers;
    // A configured NDK is enough by itself; the driver and the vbcc directory are needed only to
    // guess one.
    if (auto configured = context.setting("vbcc", "ndk"); configured && !::run::text::is_blank(*configured)) {
        headers = std::filesystem::path(std::string(::run::text::trim(*configured)));
    } else {
        auto driver = program(context);
        if (!driver)
            return std::nullopt;
        auto directory = root(context, *driver);
        if (!directory)
            return std::nullopt;
        auto found = ndk(context, *directory);
        // The first test catches a lookup error, the second a lookup that found no NDK.
        if (!found || !*found)
            return std::nullopt;
        headers = **found;
    }
    const auto autodocs = parent_or_empty(*headers) / "Autodocs";
    if (folder_exists(autodocs))
        return autodocs;
    return std::nullopt;
}

} // namespace vbcc

namespace {

constexpr Placeholder vbcc_placeholders[] = {
    {"program", "vc as set in Settings, $VBCC/bin/vc, or on PATH"},
    {"config", "<vbcc directory>/config/aos68k, absolute"},
    {"output", "\"build/<entry stem>\", quoted for vc's shell step"},
    {"includes", "one quoted -I<path> per include search path"},
    {"ndk", "-I<NDK Include_H>, quoted, when an NDK is configured or found"},
    {"defines", "one -D<SYMBOL> per define"},
    {"entry", "the entry source, relative to the project (vc quotes it itself)"},
    {"libs", "one -l<lib> per link library"},
};

constexpr SettingField vbcc_settings[] = {
    {"program", "vbcc driver (vc)", SettingKind::File, false, false},
    {"root", "vbcc directory (VBCC)", SettingKind::Folder, false, false},
    {"ndk", "AmigaOS NDK headers (Include_H)", SettingKind::Folder, false, false},
    {"define", "Defines", SettingKind::Text, false, true},
    {"libs", "Link libraries", SettingKind::Text, false, true},
};

Expansion one_word(std::expected<std::string, PlanError> word) {
    if (!word)
        return expansion_error(word.error());
    return words({std::move(*word)});
}

// Each piece of a setting as a plain word after a prefix.
Expansion plain_words(const BuildContext& context, std::string_view key, std::string_view what,
                      std::string_view prefix) {
    std::vector<std::string> list;
    if (const auto text = context.setting("vbcc", key)) {
        for (const auto& piece : setting_pieces(*text)) {
            // One unfit piece fails the whole placeholder with an error, so a define or library is
            // not silently left out of the build.
            TAMLORE_TRY_VOID(vbcc::bare(piece, what));
            list.push_back(std::string(prefix) + piece);
        }
    }
    return words(std::move(list));
}

// The vbcc directory of the configured driver, checked.
std::expected<std::filesystem::path, PlanError> driver_directory(const BuildContext& context) {
    const auto driver = TAMLORE_TRY(vbcc::program(context));
    return vbcc::validated_root(context, driver);
}

Expansion ndk_words(const BuildContext& context) {
    const auto directory = TAMLORE_TRY(driver_directory(context));
    const auto folder = TAMLORE_TRY(vbcc::ndk(context, directory));
    // Having no NDK is allowed: the placeholder then expands to no words, and the command runs
    // without that -I.
    if (!folder)
        return words({});
    // Catches a configured path that is wrong, which vbcc::ndk passes on untested.
    if (!folder_exists(*folder))
        return expansion_error(fmt::format("the NDK path does not point at a directory: {} — fix it in Preferences",
                                           core::path_text(*folder)));
    const auto wrapped = TAMLORE_TRY(vbcc::quoted(core::path_text(*folder), "the NDK path"));
    return words({"-I" + wrapped});
}

Diagnostic vbcc_error(PlanError error) {
    return plan_diagnostic(std::move(error), "vbcc");
}

// One line of vc's or a stage's output: severity word, message number, then either " in line N of "FILE": "
// and the text, or the text alone.
std::optional<Diagnostic> vbcc_line(std::string_view line) {
    if (line.size() <= 3)
        return std::nullopt;
    // The shell's own complaint, for example when a stage cannot be started. "sh: vc: not found"
    // becomes an error reading "vc: not found".
    if (line.starts_with("sh: "))
        return vbcc_error(std::string(line.substr(4)));
    // The wording of the Windows command shell for an unknown program. It is 53 characters long,
    // the least length tested below.
    constexpr std::string_view not_recognised = "is not recognized as an internal or external command,";
    if (line.size() >= 53 && line.ends_with(not_recognised)) {
        auto message = line;
        while (message.ends_with(','))
            message.remove_suffix(1);
        return vbcc_error(std::string(message));
    }
    if (line.size() < 6)
        return std::nullopt;

    std::optional<Severity> severity;
    std::string_view rest;
    // The lowercase "fatal " is taken off only when enough text is left to hold "error ". The
    // capitalised forms below are tested on the whole line instead.
    const auto text = line.starts_with("fatal ") && line.size() - 6 >= 6 ? line.substr(6) : line;
    if (text.starts_with("error ")) {
        severity = Severity::Error;
        rest = text.substr(6);
    } else if (text.size() >= 8 && text.starts_with("warning ")) {
        severity = Severity::Warning;
        rest = text.substr(8);
    } else if (line.size() >= 12 && line.starts_with("Fatal error ")) {
        severity = Severity::Error;
        rest = line.substr(12);
    } else if (line.starts_with("Error ")) {
        severity = Severity::Error;
        rest = line.substr(6);
    } else if (line.size() >= 8 && line.starts_with("Warning ")) {
        severity = Severity::Warning;
        rest = line.substr(8);
    } else {
        return std::nullopt;
    }

    // A message number must follow the severity word, which keeps out ordinary text that merely
    // starts with "error ". An empty rest needs its own test, because the search then gives npos
    // and not 0.
    const auto digits = rest.find_first_not_of("0123456789");
    if (digits == 0 || rest.empty())
        return std::nullopt;
    rest = digits == std::string_view::npos ? std::string_view() : rest.substr(digits);

    Diagnostic diagnostic{std::nullopt, std::nullopt, {}, std::nullopt, "vbcc", *severity};
    if (rest.size() > 8 && rest.starts_with(" in line ")) {
        const auto located = rest.substr(9);
        const auto of = located.find(" of \"");
        if (of != std::string_view::npos) {
            const auto name_start = of + 5;
            const auto name_end = located.find('"', name_start);
            if (name_end != std::string_view::npos) {
                // The search starts after the closing quote, so a ": " inside the file name does
                // not cut the message short.
                const auto colon = located.find(": ", name_end + 1);
                if (colon != std::string_view::npos) {
                    diagnostic.file =
                        std::filesystem::path(std::string(located.substr(name_start, name_end - name_start)));
                    diagnostic.message = std::string(located.substr(colon + 2));
                    // If the number cannot be read, the line stays empty but the file and message
                    // are kept.
                    diagnostic.line = read_number(located.substr(0, of));
                    return diagnostic;
                }
            }
        }
    }
    // Reached when there is no complete location. "error 5: no memory" leaves ": no memory" here
    // and gives "no memory"; a half-matched location stays in the message as text.
    if (rest.size() >= 2 && rest.starts_with(": "))
        rest.remove_prefix(2);
    else if (rest.starts_with(' '))
        rest.remove_prefix(1);
    diagnostic.message = std::string(rest);
    return diagnostic;
}

class Vbcc final : public ToolchainAdapter {
  public:
    std::string_view id() const override { return "vbcc"; }
    std::string_view command_template() const override {
        return "{program} +{config} -o {output} {includes} {ndk} {defines} {entry} {libs}";
    }
    std::span<const Placeholder> placeholders() const override { return vbcc_placeholders; }
    std::span<const SettingField> settings_schema() const override { return vbcc_settings; }

    std::vector<Artifact> artifacts(const BuildContext& context) const override {
        // An absolute or relative root is joined here, while the output placeholder is just
        // build/<stem>. Both name the same file because the plan runs vc in the project root.
        return {{context.root() / "build" / vbcc::stem(context.target().entry), "amiga-exe"}};
    }

    // Directory and config are checked before expansion, so a broken setup is reported even if the
    // target's own command uses no placeholder that would check it.
    std::expected<::run::ProcessPlan, PlanError> plan(const BuildContext& context) const override {
        const auto driver = TAMLORE_TRY(vbcc::program(context));
        const auto directory = TAMLORE_TRY(vbcc::validated_root(context, driver));
        auto expanded = TAMLORE_TRY(command::expand(*this, context, command_line(*this, context)));
        auto search_path = TAMLORE_TRY(vbcc::host_search_path(context, directory, driver));
        // VBCC and PATH are handed to the process so that vc works with the directory found here
        // and finds its stages through the composed path, whatever Studio itself inherited.
        return ::run::ProcessPlan{std::move(expanded.program),
                                  std::move(expanded.args),
                                  context.root().string(),
                                  {{"VBCC", core::path_text(directory)}, {"PATH", std::move(search_path)}}};
    }

    // A nullopt means the name is not one of this adapter's, while an error means the name is
    // known but its value cannot be used.
    Expansion expand(const BuildContext& context, std::string_view name) const override {
        const auto& target = context.target();
        if (name == "program")
            return one_word(vbcc::program(context));
        if (name == "config") {
            const auto directory = TAMLORE_TRY(driver_directory(context));
            return words({core::path_text(directory / "config" / vbcc::config_name)});
        }
        if (name == "output") {
            // The output name is derived from the entry, so the entry is checked first; a bad
            // character is then reported against the entry file and not against a name the user
            // never typed.
            TAMLORE_TRY_VOID(vbcc::checked_entry(target.entry));
            return one_word(vbcc::quoted(core::path_text(std::filesystem::path("build") / vbcc::stem(target.entry)),
                                         "the output name"));
        }
        if (name == "includes") {
            std::vector<std::string> list;
            for (const auto& root : target.source_roots) {
                // Source roots stay as written, relative to the project, and rely on the plan's
                // working directory. A root "src" becomes -I"src", with the quotes kept for the
                // shell.
                list.push_back("-I" + TAMLORE_TRY(vbcc::quoted(core::path_text(root), "a source root")));
            }
            return words(std::move(list));
        }
        if (name == "ndk")
            return ndk_words(context);
        if (name == "defines")
            return plain_words(context, "define", "a define", "-D");
        if (name == "entry")
            return one_word(vbcc::checked_entry(target.entry));
        if (name == "libs")
            return plain_words(context, "libs", "a link library", "-l");
        // This name and "build" give full project paths in quotes; the default template uses
        // neither.
        if (name == "root")
            return one_word(vbcc::quoted(core::path_text(context.root()), "the project folder"));
        if (name == "build")
            return one_word(vbcc::quoted(core::path_text(context.root() / "build"), "the build folder"));
        return std::nullopt;
    }

    // Stops at the first setup problem, because later steps need the driver and directory; after
    // that it reports one error for each missing stage. It uses root and not validated_root, so
    // the config file is not tested here.
    std::vector<Diagnostic> check(const BuildContext& context) const override {
        auto driver = vbcc::program(context);
        if (!driver)
            return {vbcc_error(driver.error())};
        auto directory = vbcc::root(context, *driver);
        if (!directory)
            return {vbcc_error(directory.error())};
        auto search_path = vbcc::host_search_path(context, *directory, *driver);
        if (!search_path)
            return {vbcc_error(search_path.error())};
        std::vector<Diagnostic> found;
        for (const auto& stage : vbcc::missing_stages(*search_path))
            found.push_back(vbcc_error(fmt::format(
                "{} is not on the PATH Studio composes for vc ({}): the {} config runs it by name — put it in {}/bin, "
                "or configure vasm in Preferences so its directory is searched",
                stage, *search_path, vbcc::config_name, core::path_text(*directory))));
        return found;
    }

    // Lists the compiler's own headers before the NDK's and leaves out folders that do not exist.
    // A failed NDK lookup drops that entry alone, while a missing driver or directory gives an
    // empty list.
    std::vector<std::filesystem::path> include_dirs(const BuildContext& context) const override {
        auto driver = vbcc::program(context);
        if (!driver)
            return {};
        auto directory = vbcc::root(context, *driver);
        if (!directory)
            return {};
        std::vector<std::filesystem::path> candidates{*directory / "targets" / "m68k-amigaos" / "include"};
        if (auto headers = vbcc::ndk(context, *directory); headers && *headers)
            candidates.push_back(**headers);
        std::vector<std::filesystem::path> existing;
        for (auto& candidate : candidates) {
            if (folder_exists(candidate))
                existing.push_back(std::move(candidate));
        }
        return existing;
    }

    std::vector<Diagnostic> parse_diagnostics(std::string_view output) const override {
        std::vector<Diagnostic> found;
        // Output from vc and from its stages arrives mixed in one text, so each line is judged
        // alone and unrecognised ones are skipped.
        for (const auto line : output_lines(output)) {
            if (auto diagnostic = vbcc_line(line))
                found.push_back(std::move(*diagnostic));
        }
        return found;
    }
};

} // namespace

const ToolchainAdapter& vbcc_adapter() {
    // Shared by all callers, which works because the class has no fields to change.
    static const Vbcc instance;
    return instance;
}

} // namespace studio::build

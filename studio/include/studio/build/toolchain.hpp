#pragma once

#include <studio/build/build_context.hpp>
#include <studio/build/contract.hpp>

#include <run/process_plan.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace studio::build {

// An adapter's answer for one placeholder: none when the name is not its own, else the words or a sentence.
using Expansion = std::optional<std::expected<std::vector<std::string>, PlanError>>;

inline Expansion words(std::vector<std::string> list) {
    return Expansion(std::in_place, std::move(list));
}
inline Expansion expansion_error(PlanError error) {
    return Expansion(std::in_place, std::unexpect, std::move(error));
}

// One external toolchain: its command line, placeholders and settings, how a target becomes a process, what
// the build leaves behind and how its output reads. Adapters hold no state and may be used from any thread.
class ToolchainAdapter {
  public:
    virtual ~ToolchainAdapter() = default;

    virtual std::string_view id() const = 0;
    virtual std::expected<::run::ProcessPlan, PlanError> plan(const BuildContext& context) const = 0;
    virtual std::vector<Diagnostic> parse_diagnostics(std::string_view output) const = 0;
    // The first one is the one that runs.
    virtual std::vector<Artifact> artifacts(const BuildContext& context) const = 0;
    virtual std::string_view command_template() const = 0;
    virtual std::span<const Placeholder> placeholders() const = 0;
    virtual Expansion expand(const BuildContext& context, std::string_view name) const = 0;
    // What is wrong before the tool would run; nothing lets the build start.
    virtual std::vector<Diagnostic> check(const BuildContext&) const { return {}; }
    virtual std::span<const SettingField> settings_schema() const = 0;
    // Folders of the toolchain's own headers, for search in files.
    virtual std::vector<std::filesystem::path> include_dirs(const BuildContext&) const { return {}; }
};

// The adapter whose id is exactly this text, or none.
const ToolchainAdapter* toolchain(std::string_view id);

// Every adapter, in the order the manual lists them.
std::span<const ToolchainAdapter* const> toolchains();

// The target's own command line when it is not blank (trimmed), else the factory line.
std::string command_line(const ToolchainAdapter& adapter, const BuildContext& context);

// The plan most adapters use: the command line expanded, run in the project folder, no environment changes.
std::expected<::run::ProcessPlan, PlanError> standard_plan(const ToolchainAdapter& adapter,
                                                           const BuildContext& context);

// The entry's file stem as text, or "out" when it has none.
std::string output_stem(const std::filesystem::path& entry);

// <project>/build/<entry stem><extension>.
std::filesystem::path stem_output_path(const BuildContext& context, std::string_view extension);

// Tool output as lines: split at line feeds, a carriage return before one belongs to the break, no empty
// last line after a final break, trailing white space trimmed.
std::vector<std::string_view> output_lines(std::string_view output);

// A line or column number as tools print it: trimmed, unsigned decimal, one leading "+" allowed.
std::optional<std::uint64_t> read_number(std::string_view text);

// The environment variable's value when it is set, UTF-8 and not empty.
std::optional<std::string> environment_value(const char* name);

// The program word most adapters use: the adapter's "program" tool (trimmed), else the environment
// variable, else the bare name for the search path.
Expansion program_word(const BuildContext& context, std::string_view id, const char* variable,
                       std::string_view fallback);

// One "-I<folder>" per source root, each joined to the project folder.
std::vector<std::string> include_words(const BuildContext& context);

// One word per piece of the adapter's "define" setting: the prefix, the piece and, for a piece without "=",
// the suffix.
std::vector<std::string> define_words(const BuildContext& context, std::string_view id, std::string_view prefix,
                                      std::string_view bare_suffix = "");

// Whether the path names an existing regular file, or folder, following links.
bool regular_file_exists(const std::filesystem::path& path);
bool folder_exists(const std::filesystem::path& path);

// White-space separated pieces of a setting text.
std::vector<std::string> setting_pieces(std::string_view text);

} // namespace studio::build

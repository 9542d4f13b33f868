/*
 * Turns a build target into a KickAssembler command line and turns the tool's output back into
 * diagnostics. The adapter names a command template, and expand supplies the words for its java,
 * jar, output and defines placeholders. The path behind the output placeholder is also the one
 * reported as the artifact, so both come from the same output_path function. After a run,
 * parse_diagnostics pairs each message line with the position line that follows it. The adapter
 * holds no state of its own, so one shared instance serves every caller.
 */
#include <studio/build/toolchains.hpp>

#include "build/adapters.hpp"

#include <core/debug_text.hpp>
#include <core/try.hpp>
#include <run/text.hpp>

#include <fmt/format.h>

namespace studio::build {

namespace kickassembler {
std::filesystem::path output_path(const BuildContext& context) {
    return stem_output_path(context, ".prg");
}
} // namespace kickassembler

namespace {

constexpr Placeholder kickassembler_placeholders[] = {
    {"java", "the JDK's java as set in Settings or installed by Studio, else `java` on PATH"},
    {"jar", "KickAss.jar as set in Settings or the target, or $KICKASS_JAR"},
    {"output", "build/<entry stem>.prg"},
    {"defines", "-define <SYMBOL> per define"},
};

constexpr SettingField kickassembler_settings[] = {
    {"jar", "KickAssembler .jar", SettingKind::File, true, false},
    {"java", "Java runtime (java)", SettingKind::File, false, false},
    {"define", "Defines", SettingKind::Text, false, true},
};

// A configured jar wins over $KICKASS_JAR, and the environment is read only when nothing is
// configured. A path that is set but names no regular file is an error too, and does not fall back
// to the other source.
Expansion jar_word(const BuildContext& context) {
    const auto configured = TAMLORE_TRY(context.tool("kickassembler", "jar"));
    const auto jar = configured ? configured : environment_value("KICKASS_JAR");
    if (!jar)
        return expansion_error(tool_not_set_up("KickAss.jar not configured: set tools.kickassembler.jar in "
                                               "~/.config/tamlore-labs/config.json (once per machine), or target "
                                               "settings kickassembler.jar in the project manifest"));
    if (!regular_file_exists(*jar))
        return expansion_error(tool_not_set_up(fmt::format("KickAss.jar does not point at a file: {}", *jar)));
    return words({*jar});
}

class KickAssembler final : public ToolchainAdapter {
  public:
    std::string_view id() const override { return "kickassembler"; }
    std::expected<::run::ProcessPlan, PlanError> plan(const BuildContext& context) const override {
        return standard_plan(*this, context);
    }
    std::vector<Diagnostic> parse_diagnostics(std::string_view output) const override;
    std::vector<Artifact> artifacts(const BuildContext& context) const override {
        return {{kickassembler::output_path(context), "c64-prg"}};
    }
    std::string_view command_template() const override { return "{java} -jar {jar} {entry} -o {output} {defines}"; }
    std::span<const Placeholder> placeholders() const override { return kickassembler_placeholders; }
    std::span<const SettingField> settings_schema() const override { return kickassembler_settings; }

    Expansion expand(const BuildContext& context, std::string_view name) const override {
        if (name == "java") {
            // With nothing configured the bare word java is used, which leaves finding the program
            // to the PATH lookup.
            return words({TAMLORE_TRY(context.tool("kickassembler", "java")).value_or("java")});
        }
        if (name == "jar")
            return jar_word(context);
        if (name == "output")
            return words({core::path_text(kickassembler::output_path(context))});
        if (name == "defines") {
            // Each piece becomes two separate words, so pieces A and B give -define A -define B.
            // Without the setting the list stays empty and the placeholder adds no words.
            std::vector<std::string> list;
            if (const auto defines = context.setting("kickassembler", "define")) {
                for (auto& piece : setting_pieces(*defines)) {
                    list.emplace_back("-define");
                    list.push_back(std::move(piece));
                }
            }
            return words(std::move(list));
        }
        // An empty result marks a name this adapter does not expand itself, such as entry, which
        // the template also uses.
        return std::nullopt;
    }
};

// "Error: " or "Warning: " starts a message; the "at line L, column C in FILE" line after it places it.
std::vector<Diagnostic> KickAssembler::parse_diagnostics(std::string_view output) const {
    std::vector<Diagnostic> found;
    for (const auto line : output_lines(output)) {
        if (line.size() < 7)
            continue;
        if (line.starts_with("Error: ")) {
            // The message is stored without a place. File, line and column stay empty unless a
            // position line fills them in later.
            found.push_back({std::nullopt, std::nullopt, std::string(line.substr(7)), std::nullopt, "kickassembler",
                             Severity::Error});
        } else if (line.size() >= 9 && line.starts_with("Warning: ")) {
            found.push_back({std::nullopt, std::nullopt, std::string(line.substr(9)), std::nullopt, "kickassembler",
                             Severity::Warning});
        } else if (line.starts_with("at line ")) {
            // A position belongs to the latest message, and only the first one counts. Later
            // position lines must not overwrite it, and one that comes before any message is
            // dropped.
            if (found.empty() || found.back().line)
                continue;
            const auto rest = line.substr(8);
            const auto column_at = rest.find(", column ");
            if (column_at == std::string_view::npos)
                continue;
            const auto after_column = rest.substr(column_at + 9);
            const auto in_at = after_column.find(" in ");
            if (in_at == std::string_view::npos)
                continue;
            const auto number = read_number(rest.substr(0, column_at));
            const auto column = read_number(after_column.substr(0, in_at));
            // Both numbers must be read before anything is written, so a diagnostic has either its
            // whole place or none of it.
            if (!number || !column)
                continue;
            found.back().line = number;
            found.back().column = column;
            found.back().file = std::filesystem::path(std::string(::run::text::trim(after_column.substr(in_at + 4))));
        }
    }
    return found;
}

} // namespace

const ToolchainAdapter& kickassembler_adapter() {
    static const KickAssembler instance;
    return instance;
}

} // namespace studio::build

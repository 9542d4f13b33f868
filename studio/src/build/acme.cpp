#include <studio/build/toolchains.hpp>

#include "build/adapters.hpp"

#include <core/debug_text.hpp>
#include <run/text.hpp>

namespace studio::build {

namespace {

constexpr Placeholder acme_placeholders[] = {
    {"program", "acme as set in Settings, $ACME, or on PATH"},
    {"output", "build/<entry stem>.prg"},
    {"includes", "one -I<path> per include search path"},
    {"defines", "one -D<SYMBOL=value> per define (a bare SYMBOL means SYMBOL=1)"},
};

constexpr SettingField acme_settings[] = {
    {"program", "ACME assembler", SettingKind::File, false, false},
    {"define", "Defines", SettingKind::Text, false, true},
};

// "File NAME, line N (NOTE): MESSAGE"; anything else stays whole, without a place.
Diagnostic acme_located(std::string_view rest, Severity severity) {
    Diagnostic diagnostic{std::nullopt, std::nullopt, std::string(rest), std::nullopt, "acme", severity};
    const auto close = rest.find("): ");
    if (close == std::string_view::npos || close < 5 || !rest.starts_with("File "))
        return diagnostic;
    const auto head = rest.substr(5, close - 5);
    const auto line_at = head.rfind(", line ");
    if (line_at == std::string_view::npos)
        return diagnostic;
    const auto after = head.substr(line_at + 7);
    const auto note = after.find(" (");
    if (note == std::string_view::npos)
        return diagnostic;
    const auto number = read_number(after.substr(0, note));
    if (!number)
        return diagnostic;
    diagnostic.file = std::filesystem::path(std::string(head.substr(0, line_at)));
    diagnostic.line = number;
    diagnostic.message = std::string(rest.substr(close + 3));
    return diagnostic;
}

class Acme final : public ToolchainAdapter {
  public:
    std::string_view id() const override { return "acme"; }
    std::expected<::run::ProcessPlan, std::string> plan(const BuildContext& context) const override {
        return standard_plan(*this, context);
    }
    std::vector<Artifact> artifacts(const BuildContext& context) const override {
        return {{kickassembler::output_path(context), context.target().machine == "c64" ? "c64-prg" : "mega65-prg"}};
    }
    std::string_view command_template() const override {
        return "{program} -f cbm -o {output} {includes} {defines} {entry}";
    }
    std::span<const Placeholder> placeholders() const override { return acme_placeholders; }
    std::span<const SettingField> settings_schema() const override { return acme_settings; }

    Expansion expand(const BuildContext& context, std::string_view name) const override {
        if (name == "program")
            return program_word(context, "acme", "ACME", "acme");
        if (name == "output")
            return words({core::path_text(kickassembler::output_path(context))});
        if (name == "includes")
            return words(include_words(context));
        if (name == "defines")
            return words(define_words(context, "acme", "-D", "=1"));
        return std::nullopt;
    }

    std::vector<Diagnostic> parse_diagnostics(std::string_view output) const override {
        std::vector<Diagnostic> found;
        for (const auto line : output_lines(output)) {
            if (line.size() < 7)
                continue;
            if (line.size() >= 16 && line.starts_with("Serious error - "))
                found.push_back(acme_located(line.substr(16), Severity::Error));
            else if (line.starts_with("Error - "))
                found.push_back(acme_located(line.substr(8), Severity::Error));
            else if (line.size() >= 10 && line.starts_with("Warning - "))
                found.push_back(acme_located(line.substr(10), Severity::Warning));
            else if (line.size() >= 24 && line.starts_with("Error in CLI arguments: "))
                found.push_back(plain_error(std::string(line.substr(24)), "acme"));
            else if (line.starts_with("Error: "))
                found.push_back(plain_error(std::string(line.substr(7)), "acme"));
        }
        return found;
    }
};

} // namespace

const ToolchainAdapter& acme_adapter() {
    static const Acme instance;
    return instance;
}

} // namespace studio::build

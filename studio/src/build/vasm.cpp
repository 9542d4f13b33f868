/*
 * Runs the vasm assembler for a target and reads its messages back as diagnostics. The adapter
 * supplies a command template and answers its placeholders, and the shared planning helper turns
 * these into a process. After a run, the output is split into lines and those that look like
 * errors or warnings become diagnostics. The adapter holds no data of its own, so one instance
 * serves all callers.
 */
#include <studio/build/toolchains.hpp>

#include "build/adapters.hpp"

#include <core/debug_text.hpp>
#include <run/text.hpp>

namespace studio::build {

namespace vasm {
// The empty extension makes the result a plain name: entry "src/main.s" gives "build/main" under
// the project root.
std::filesystem::path output_path(const BuildContext& context) {
    return stem_output_path(context, "");
}
} // namespace vasm

namespace {

constexpr Placeholder vasm_placeholders[] = {
    {"program", "vasmm68k_mot as set in Settings, $VASM, or on PATH"},
    {"output", "build/<entry stem>, the executable"},
    {"includes", "one -I<path> per include search path"},
    {"defines", "one -D<SYMBOL> per define"},
};

constexpr SettingField vasm_settings[] = {
    {"program", "vasm (m68k, mot syntax)", SettingKind::File, false, false},
    {"define", "Defines", SettingKind::Text, false, true},
};

// "error 2 in line 3 of \"main.s\": message", with an optional "fatal " before it.
std::optional<Diagnostic> vasm_line(std::string_view line) {
    // The shortest accepted opening, "error ", has six characters.
    if (line.size() <= 5)
        return std::nullopt;
    if (line.starts_with("fatal ")) {
        line.remove_prefix(6);
        if (line.size() < 6)
            return std::nullopt;
    }
    Severity severity;
    if (line.starts_with("error ")) {
        severity = Severity::Error;
        line.remove_prefix(6);
    } else if (line.size() >= 8 && line.starts_with("warning ")) {
        severity = Severity::Warning;
        line.remove_prefix(8);
    } else {
        return std::nullopt;
    }
    const auto colon = line.find(": ");
    if (colon == std::string_view::npos)
        return std::nullopt;
    // Built before the location is parsed, so a line whose head has another shape still yields its
    // message and severity, without file or line.
    Diagnostic diagnostic{std::nullopt, std::nullopt, std::string(line.substr(colon + 2)),
                          std::nullopt, "vasm",       severity};
    const auto head = line.substr(0, colon);
    const auto in_line = head.find(" in line ");
    if (in_line == std::string_view::npos)
        return diagnostic;
    const auto after = head.substr(in_line + 9);
    const auto of = after.find(" of ");
    if (of == std::string_view::npos)
        return diagnostic;
    const auto quoted = after.substr(of + 4);
    if (!quoted.starts_with('"'))
        return diagnostic;
    const auto close = quoted.find('"', 1);
    if (close == std::string_view::npos)
        return diagnostic;
    const auto number = read_number(after.substr(0, of));
    if (!number)
        return diagnostic;
    // File and line are set together, after both have been read, so a diagnostic from here has
    // both or neither.
    diagnostic.file = std::filesystem::path(std::string(quoted.substr(1, close - 1)));
    diagnostic.line = number;
    return diagnostic;
}

class Vasm final : public ToolchainAdapter {
  public:
    std::string_view id() const override { return "vasm"; }
    std::expected<::run::ProcessPlan, PlanError> plan(const BuildContext& context) const override {
        return standard_plan(*this, context);
    }
    std::vector<Artifact> artifacts(const BuildContext& context) const override {
        // Uses the same path function as the output placeholder, so the reported artifact is the
        // file the default command writes.
        return {{vasm::output_path(context), "amiga-exe"}};
    }
    std::string_view command_template() const override {
        return "{program} -quiet -Fhunkexe -o {output} {includes} {defines} {entry}";
    }
    std::span<const Placeholder> placeholders() const override { return vasm_placeholders; }
    std::span<const SettingField> settings_schema() const override { return vasm_settings; }

    // Names not handled here get nullopt, which is no error. That includes "entry", though the
    // template uses it.
    Expansion expand(const BuildContext& context, std::string_view name) const override {
        if (name == "program")
            return program_word(context, "vasm", "VASM", "vasmm68k_mot");
        if (name == "output")
            return words({core::path_text(vasm::output_path(context))});
        if (name == "includes")
            return words(include_words(context));
        if (name == "defines")
            return words(define_words(context, "vasm", "-D"));
        return std::nullopt;
    }

    std::vector<Diagnostic> parse_diagnostics(std::string_view output) const override {
        std::vector<Diagnostic> found;
        // Lines that vasm_line does not recognise are dropped, so progress text or source excerpts
        // do not show up as diagnostics.
        for (const auto line : output_lines(output)) {
            if (auto diagnostic = vasm_line(line))
                found.push_back(std::move(*diagnostic));
        }
        return found;
    }
};

} // namespace

const ToolchainAdapter& vasm_adapter() {
    // The toolchain table stores this object's address, so it must stay a static and not become a
    // local or a temporary.
    static const Vasm instance;
    return instance;
}

} // namespace studio::build

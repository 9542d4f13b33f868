/*
 * Adapter that lets the studio build with the ACME assembler. A build goes through plan(), which
 * hands the adapter itself to standard_plan; command_template() gives the command line and
 * expand() the words for its placeholders. Afterwards parse_diagnostics() turns the assembler's
 * output into diagnostics by matching each line's prefix against a table, and splits out file and
 * line where the shape has them. The adapter holds no state, so one shared instance serves all
 * callers.
 */
#include <studio/build/toolchains.hpp>

#include "build/adapters.hpp"

#include <core/debug_text.hpp>
#include <run/text.hpp>

#include <algorithm>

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

// "File NAME, line N (NOTE): MESSAGE"; anything else stays whole, without a place. The texts are made
// once the shape is known, so a report costs only the allocations it keeps.
Diagnostic acme_located(std::string_view rest, Severity severity) {
    auto whole = [&] {
        return Diagnostic{std::nullopt, std::nullopt, std::string(rest), std::nullopt, "acme", severity};
    };
    // The first match ends the head, so a later "): " inside the message stays part of it. The
    // test against 5 keeps the length passed to substr below from wrapping round.
    const auto close = rest.find("): ");
    if (close == std::string_view::npos || close < 5 || !rest.starts_with("File "))
        return whole();
    const auto head = rest.substr(5, close - 5);
    const auto line_at = head.rfind(", line ");
    if (line_at == std::string_view::npos)
        return whole();
    const auto after = head.substr(line_at + 7);
    const auto note = after.find(" (");
    if (note == std::string_view::npos)
        return whole();
    const auto number = read_number(after.substr(0, note));
    // A line number that cannot be read falls back to the whole text, so the report is still
    // shown, only without a place.
    if (!number)
        return whole();
    return Diagnostic{
        number, std::nullopt, std::string(rest.substr(close + 3)), std::filesystem::path(head.substr(0, line_at)),
        "acme", severity};
}

// The line shapes acme reports in: a prefix, then "File NAME, line N (NOTE): MESSAGE" or a bare message.
struct ReportShape {
    std::string_view prefix;
    Severity severity;
    bool located;
};

// None of these prefixes begins another, so their order does not affect the match. An entry added
// later that does begin another must come after it, because the first match wins.
constexpr ReportShape report_shapes[] = {
    {"Serious error - ", Severity::Error, true}, {"Error - ", Severity::Error, true},
    {"Warning - ", Severity::Warning, true},     {"Error in CLI arguments: ", Severity::Error, false},
    {"Error: ", Severity::Error, false},
};

std::optional<ReportShape> report_shape(std::string_view line) {
    for (const auto& shape : report_shapes) {
        if (line.starts_with(shape.prefix))
            return shape;
    }
    return std::nullopt;
}

class Acme final : public ToolchainAdapter {
  public:
    std::string_view id() const override { return "acme"; }
    std::expected<::run::ProcessPlan, PlanError> plan(const BuildContext& context) const override {
        return standard_plan(*this, context);
    }
    std::vector<Artifact> artifacts(const BuildContext& context) const override {
        // Takes the path from the same function that fills {output}, so the file looked for is the
        // one the command writes. Any machine other than c64 gets the mega65 kind.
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
        // No value means the name is not one of this adapter's placeholders. {entry} from the
        // template is not answered here either.
        return std::nullopt;
    }

    std::vector<Diagnostic> parse_diagnostics(std::string_view output) const override {
        const auto lines = output_lines(output);
        // Sized once: a build of many warnings would otherwise move every diagnostic a dozen times.
        std::vector<Diagnostic> found;
        // The count uses the same report_shape test as the loop, so the reserved size matches the
        // number of diagnostics added.
        found.reserve(static_cast<std::size_t>(
            std::ranges::count_if(lines, [](std::string_view line) { return report_shape(line).has_value(); })));
        for (const auto line : lines) {
            const auto shape = report_shape(line);
            if (!shape)
                continue;
            const auto rest = line.substr(shape->prefix.size());
            // plain_error is given no severity, which suits the table as it stands: both shapes
            // without a place are errors.
            if (shape->located)
                found.push_back(acme_located(rest, shape->severity));
            else
                found.push_back(plain_error(std::string(rest), "acme"));
        }
        return found;
    }
};

} // namespace

const ToolchainAdapter& acme_adapter() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const Acme instance;
    return instance;
}

} // namespace studio::build

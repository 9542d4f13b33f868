/*
 * Builds a PRG from a BASIC listing with petcat, and checks the listing itself because petcat
 * accepts faulty line numbers without complaint. The check reads the entry file and returns
 * diagnostics with row and column, without running the tool. The command comes from the template,
 * whose program, version and output words expand supplies from settings, environment and target.
 * Of the tool's own output, only lines about files it can't open become diagnostics.
 */
#include <studio/build/toolchains.hpp>

#include "build/adapters.hpp"

#include <core/debug_text.hpp>
#include <core/try.hpp>
#include <run/io.hpp>
#include <run/text.hpp>

#include <charconv>
#include <fmt/format.h>

namespace studio::build {

namespace petcat {
std::filesystem::path output_path(const BuildContext& context) {
    return stem_output_path(context, ".prg");
}
} // namespace petcat

namespace {

constexpr Placeholder petcat_placeholders[] = {
    {"program", "petcat as set in Settings, $PETCAT, or on PATH"},
    {"version", "-w2 for BASIC V2, -w65 for BASIC 65, from the target's dialect"},
    {"output", "build/<entry stem>.prg"},
};

constexpr SettingField petcat_settings[] = {
    {"program", "petcat", SettingKind::File, false, false},
};

// The highest line number accepted, itself included: 63999 passes and 64000 is refused.
constexpr std::uint64_t highest_line = 63999;

// Leading white space, as a byte count.
std::size_t leading_space(std::string_view line) {
    std::size_t removed = 0;
    // The subtraction below works only because the trimmed text is a view into the same line, not
    // a copy.
    const auto rest = ::run::text::trim(line);
    // A blank line counts as all space, so the caller's remainder is empty and the line is
    // skipped.
    if (rest.empty())
        return line.size();
    removed = static_cast<std::size_t>(rest.data() - line.data());
    return removed;
}

// Reads the listing and refuses what petcat would quietly accept: missing, out-of-range or non-increasing
// line numbers, and a listing without lines.
std::vector<Diagnostic> check_listing(const BuildContext& context) {
    const auto& entry = context.target().entry;
    const auto entry_text = core::path_text(entry);
    auto make = [&](std::string message, std::optional<std::uint64_t> line, std::optional<std::uint64_t> column) {
        return Diagnostic{line, column, std::move(message), entry, "petcat", Severity::Error};
    };
    auto text = ::run::io::read_text(context.root() / entry);
    if (!text)
        return {make(fmt::format("cannot read entry {}: {}", entry_text, text.error().message()), std::nullopt,
                     std::nullopt)};

    std::vector<Diagnostic> found;
    // Holds the last accepted number only. In a listing with 10, 70000 and 20, the second is
    // refused and 20 is compared with 10, so one bad number does not cause errors on the lines
    // after it.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> last; // value, row
    bool any = false;
    std::uint64_t row = 0;
    for (const auto line : output_lines(*text)) {
        // Blank lines count as well, so the row matches what an editor shows. Rows and columns
        // both start at 1: two leading spaces put the number in column 3.
        ++row;
        const auto skipped = leading_space(line);
        const auto rest = line.substr(skipped);
        if (rest.empty())
            continue;
        // Set before the number is checked, so a listing whose lines all lack numbers is not also
        // reported as having no lines.
        any = true;
        const auto column = static_cast<std::uint64_t>(skipped) + 1;
        if (rest.front() < '0' || rest.front() > '9') {
            found.push_back(make("missing BASIC line number (petcat would silently invent one)", row, column));
            continue;
        }
        // The number ends at the first character that is not a digit, so "10PRINT" gives 10. If
        // the line holds nothing but digits, the search finds no end and the whole rest is taken.
        const auto digits = rest.substr(0, rest.find_first_not_of("0123456789"));
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // This catches numbers too large for 64 bits. The value is not usable then, so the message
        // quotes the digits as they were typed.
        if (error != std::errc() || end != digits.data() + digits.size()) {
            found.push_back(
                make(fmt::format("BASIC line number {} is out of range 0–{}", digits, highest_line), row, column));
        } else if (value > highest_line) {
            // The remainder shows what a 16-bit line number would become: 70000 gives 4464.
            found.push_back(make(fmt::format("BASIC line number {} is out of range 0–{} (petcat would silently "
                                             "wrap it to {})",
                                             value, highest_line, value % 65536),
                                 row, column));
        } else if (last && value <= last->first) {
            // An equal number is refused as well, so a duplicate is reported together with the row
            // of the earlier line.
            found.push_back(make(fmt::format("BASIC line number {} does not increase past {} (row {})", value,
                                             last->first, last->second),
                                 row, column));
        } else {
            last = {value, row};
        }
    }
    if (!any)
        found.push_back(make(fmt::format("{} has no BASIC lines (petcat would emit an empty 4-byte PRG)", entry_text),
                             std::nullopt, std::nullopt));
    return found;
}

class Petcat final : public ToolchainAdapter {
  public:
    std::string_view id() const override { return "petcat"; }
    std::expected<::run::ProcessPlan, PlanError> plan(const BuildContext& context) const override {
        return standard_plan(*this, context);
    }
    std::vector<Artifact> artifacts(const BuildContext& context) const override {
        // The tool writes a .prg for either machine. The kind is what tells the two apart, and any
        // machine other than mega65 counts as a C64.
        return {{petcat::output_path(context), context.target().machine == "mega65" ? "mega65-prg" : "c64-prg"}};
    }
    std::string_view command_template() const override { return "{program} {version} -o {output} -- {entry}"; }
    std::span<const Placeholder> placeholders() const override { return petcat_placeholders; }
    std::span<const SettingField> settings_schema() const override { return petcat_settings; }
    std::vector<Diagnostic> check(const BuildContext& context) const override { return check_listing(context); }

    Expansion expand(const BuildContext& context, std::string_view name) const override {
        if (name == "program") {
            // The configured program comes first, then $PETCAT, then the bare name for the PATH
            // lookup.
            const auto program = TAMLORE_TRY(context.tool("petcat", "program"));
            if (program)
                return words({*program});
            return words({environment_value("PETCAT").value_or("petcat")});
        }
        if (name == "version") {
            const auto& dialect = context.target().dialect;
            // Both spellings of the BASIC 65 dialect select -w65. Any other value, an unset one
            // included, falls back to BASIC V2.
            return words({dialect == "basic-65" || dialect == "mega65-basic-65" ? "-w65" : "-w2"});
        }
        if (name == "output")
            return words({core::path_text(petcat::output_path(context))});
        return std::nullopt;
    }

    std::vector<Diagnostic> parse_diagnostics(std::string_view output) const override {
        // The text before the marker is dropped, so "petcat: Can't open file a.bas" becomes "Can't
        // open file a.bas". The line carries no position, so the diagnostic has none either.
        constexpr std::string_view marker = ": Can't open file ";
        std::vector<Diagnostic> found;
        for (const auto line : output_lines(output)) {
            const auto at = line.find(marker);
            if (at == std::string_view::npos)
                continue;
            found.push_back(plain_error(
                fmt::format("Can't open file {}", ::run::text::trim(line.substr(at + marker.size()))), "petcat"));
        }
        return found;
    }
};

} // namespace

const ToolchainAdapter& petcat_adapter() {
    static const Petcat instance;
    return instance;
}

} // namespace studio::build

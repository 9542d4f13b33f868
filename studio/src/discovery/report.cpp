/*
 * Turns a discovery run into plain text for a person to read. report lists the searched folders,
 * runs discover_with and adds one entry per tool. Each entry opens with a status word padded to a
 * common width and, where there is a path, puts it on an indented line below. Helpers word the
 * version and the reason a Java runtime was turned down.
 */
#include <studio/discovery/discovery.hpp>
#include <studio/manifest/pin.hpp>

#include <fmt/format.h>

namespace studio::discovery {
namespace {

constexpr std::string_view indent = "           "; // eleven spaces under the status word

// The host of the Temurin project's download site.
constexpr std::string_view temurin_host = "adoptium.net";

// The result carries its own leading space, so a tool without a version leaves no gap after its
// label. If the version equals the tested one it says so; otherwise it names both.
std::string ok_version_part(const Probe& probe, const std::optional<std::string>& version) {
    if (!version)
        return {};
    auto tested = known_good(probe.adapter, probe.field);
    if (!tested)
        return " " + *version;
    if (*tested == *version)
        return fmt::format(" {} (the version we tested)", *version);
    return fmt::format(" {} — we captured our output handling against {}", *version, *tested);
}

// Covers the three ways to become TooOld: no version at all, a readable one ("1.8.0" is named as
// Java 8), and text from which no number can be read, which is quoted.
std::string too_old_reason(const std::optional<std::string>& version) {
    if (!version)
        return fmt::format("Studio cannot tell which Java this is, and it is tested with Java {} or newer",
                           java::minimum);
    if (auto n = java::major(*version))
        return fmt::format("Java {} is older than Java {}, the version Studio is tested with", *n, java::minimum);
    return fmt::format("Studio cannot tell which Java “{}” is, and it is tested with Java {} or newer", *version,
                       java::minimum);
}

// The search resumes behind the inserted text, so a replacement that contains the searched text
// does not loop. The searched text must not be empty, as it would then match without end.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string entry(const Probe& probe, const Finding& f) {
    std::string label(probe.label);
    // std::visit needs an overload for each alternative, so a new finding type does not compile
    // until its wording is added here.
    struct Visit {
        const Probe& probe;
        const std::string& label;
        std::string operator()(const finding::Ok& v) const {
            return fmt::format("OK       {}{}\n{}{}", label, ok_version_part(probe, v.version), indent,
                               v.path.string());
        }
        std::string operator()(const finding::Found& v) const {
            return fmt::format("FOUND    {} — {}\n{}{}", label, v.detail, indent, v.path.string());
        }
        std::string operator()(const finding::NotIt& v) const {
            // Joins the captured lines with " / " to keep the quoted output on a single report
            // line.
            return fmt::format("NOT IT   {} — a file is here and it is not the tool\n{}{}\n{}it said: {}", label,
                               indent, v.path.string(), indent, replace_all(v.output, "\n", " / "));
        }
        std::string operator()(const finding::Broken& v) const {
            return fmt::format("BROKEN   {} — found it, could not run it: {}\n{}{}", label, v.message, indent,
                               v.path.string());
        }
        std::string operator()(const finding::NoJava& v) const {
            return fmt::format("NO JAVA  {} — this computer has no Java runtime. Install Temurin 21 ({}) and run this "
                               "again\n{}{}",
                               label, temurin_host, indent, v.path.string());
        }
        std::string operator()(const finding::TooOld& v) const {
            return fmt::format("TOO OLD  {}{} — {}\n{}{}", label, v.version ? " " + *v.version : std::string(),
                               too_old_reason(v.version), indent, v.path.string());
        }
        std::string operator()(const finding::Blocked& v) const {
            return fmt::format("BLOCKED  {} — the system blocked it: it was downloaded in a browser and still carries "
                               "the download flag. To allow it: xattr -dr com.apple.quarantine \"{}\"\n{}{}",
                               label, v.item.string(), indent, v.path.string());
        }
        std::string operator()(const finding::Missing&) const {
            return fmt::format("MISSING  {} — not installed", label);
        }
    };
    std::string text = std::visit(Visit{probe, label}, f) + "\n";
    // The dereference of path_of relies on usable accepting just Ok and Found, which both carry a
    // path. The suggestion also appears for a tool that is already configured, since a finding
    // does not record where its path came from.
    if (usable(f))
        text +=
            fmt::format("{}would suggest tools.{}.{} = {}\n", indent, probe.adapter, probe.field, path_of(f)->string());
    return text;
}

} // namespace

// Calling this starts the tools one after another, so it can take several seconds, or longer when
// some run into the time limit.
std::string report(const SearchRoots& roots, const Configured& configured) {
    std::string out = "Tamlore Corvana — tool discovery\n\nSearched:\n";
    for (const auto& dir : roots.dirs)
        out += fmt::format("  {}\n", dir.string());
    // PATH is mentioned but not spelled out; an unset variable gives the second wording.
    out += roots.path ? "  …then PATH\n\n" : "  (PATH not consulted)\n\n";
    for (const Discovered& d : discover_with(roots, configured))
        out += entry(*d.probe, d.finding);
    return out;
}

} // namespace studio::discovery

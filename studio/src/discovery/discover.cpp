/*
 * Finds the external tools the studio drives and says for each one whether it is usable.
 * discover_with walks the probe table: a tool with a configured path is checked there by probe_at,
 * while one without is searched for by probe_in through the folders that host_roots gathers and
 * then PATH. Both end in identify_at when the tool can be started; it runs the program in a
 * scratch folder under a time limit and looks for a known banner in its output. Java results also
 * pass through java::at_minimum, which turns an unsuitable runtime into TooOld. Failures come back
 * as Finding values, so one broken tool does not stop the rest.
 */
#include <studio/discovery/bounded_run.hpp>
#include <studio/discovery/discovery.hpp>
#include <studio/manifest/hosted.hpp>

#include <core/config/paths.hpp>
#include <core/try.hpp>
#include <core/utf8.hpp>
#include <run/context/run_context.hpp>
#include <run/setup/setup_file.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace studio::discovery {
namespace fs = std::filesystem;
namespace {

// Serves both as the time limit of the child process and as the number quoted in the "did not
// answer" message, so the two cannot drift apart.
constexpr auto probe_limit = std::chrono::seconds(20);

// The error_code overload turns a failed lookup, such as an unreadable parent folder, into false
// instead of an exception that would end the whole discovery.
bool is_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

bool is_dir(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// A folder that is missing or unreadable gives an empty list. The sort matters because directory
// iteration has no fixed order, and the order of the search folders decides which copy of a tool
// is picked.
std::vector<fs::path> entries_of(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        out.push_back(it->path());
    std::sort(out.begin(), out.end());
    return out;
}

// The pointer refers into the given list and is valid only while that list is left unchanged. If
// an adapter and field pair occurs twice, the first entry wins.
const ConfiguredTool* configured_for(const Configured& configured, std::string_view adapter, std::string_view field) {
    for (const ConfiguredTool& t : configured)
        if (t.adapter == adapter && t.field == field)
            return &t;
    return nullptr;
}

// Blank lines are dropped without counting towards the limit: "a\r\n\nb\nc" with a count of 2
// gives "a\nb".
std::string first_non_blank_lines(const std::string& output, std::size_t count) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // After a final newline, start equals output.size(); substr accepts that position and yields
    // an empty line, and the missing newline then ends the loop.
    while (start <= output.size() && lines.size() < count) {
        auto nl = output.find('\n', start);
        std::string line = output.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!core::utf8::trim(line).empty())
            lines.push_back(line);
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i)
        joined += (i ? "\n" : "") + lines[i];
    return joined;
}

// Cuts the version out between a fixed prefix and the first of a set of end characters. With
// prefix `version "` and end `"`, the output `openjdk version "21.0.2" x` gives 21.0.2. If no end
// character follows, the rest of the output is taken. Nothing left after trimming counts as no
// version.
std::optional<std::string> read_version(const Probe& probe, const std::string& output) {
    if (!probe.version_prefix)
        return std::nullopt;
    auto at = output.find(*probe.version_prefix);
    if (at == std::string::npos)
        return std::nullopt;
    std::string rest = output.substr(at + probe.version_prefix->size());
    rest = rest.substr(0, rest.find_first_of(probe.version_end));
    std::string trimmed(core::utf8::trim(rest));
    if (trimmed.empty())
        return std::nullopt;
    return trimmed;
}

// The Java runtime a jar runs with: the configured one, else the studio's own install, else "java" on PATH.
std::expected<std::string, std::string> java_for_jar(const Configured& configured) {
    std::optional<std::string> chosen;
    if (const ConfiguredTool* t = configured_for(configured, "kickassembler", "java"))
        chosen = t->path;
    auto setup = ::run::setup::SetupFile::standard().read();
    if (!setup)
        return std::unexpected(setup.error().message());
    auto picked = TAMLORE_TRY(
        ::run::context::pick_tool("kickassembler", chosen, setup->managed("kickassembler", "java"), "Machine"));
    // The bare name "java" leaves the lookup to PATH, and identify_at compares against exactly
    // this string to tell a missing default runtime from a bad configured one.
    return picked.value_or("java");
}

} // namespace

// The order of dirs is the order of preference, since probe_in takes candidates in that sequence:
// the studio's own folders first, then /usr/local/bin, the home folders and the installed JVMs.
// PATH is kept apart and searched last.
SearchRoots host_roots() {
    SearchRoots roots;
    const auto home = core::config::home_dir();
    auto pins = manifest::hosted::active_pins();
    for (const fs::path& root : {manifest::tools_dir(), manifest::apps_dir()}) {
        for (const fs::path& entry : entries_of(root)) {
            if (!is_dir(entry))
                continue;
            // Each pin is tried under each installed folder, whether or not it belongs there. A
            // member "bin/tool" adds entry/bin; where that folder does not exist, the later file
            // check simply finds nothing. These inner folders go in ahead of the entry itself.
            for (const manifest::Pin& pin : pins) {
                fs::path parent = fs::path(pin.member).parent_path();
                if (!parent.empty())
                    roots.dirs.push_back(entry / parent);
            }
            roots.dirs.push_back(entry);
        }
    }
    roots.dirs.push_back("/usr/local/bin");
    if (home) {
        roots.dirs.push_back(*home / "bin");
        roots.dirs.push_back(*home / ".local" / "bin");
        // Looks exactly two levels down, at ~/retro/group/sub, and puts a bin folder inside sub
        // ahead of sub itself.
        for (const fs::path& group : entries_of(*home / "retro")) {
            for (const fs::path& sub : entries_of(group)) {
                if (!is_dir(sub))
                    continue;
                if (is_dir(sub / "bin"))
                    roots.dirs.push_back(sub / "bin");
                roots.dirs.push_back(sub);
            }
        }
    }
    for (const fs::path& jvm : entries_of("/usr/lib/jvm"))
        if (is_dir(jvm / "bin"))
            roots.dirs.push_back(jvm / "bin");
    if (const char* path = std::getenv("PATH"))
        roots.path = path;
    return roots;
}

// Starts the tool and judges it by its output alone; the exit status plays no part, so a tool that
// prints its banner and then exits with an error is still recognised.
Finding identify_at(const fs::path& given, const Probe& probe, const Configured& configured) {
    std::error_code ec;
    // The child runs with the scratch folder as its current folder, where a relative path would
    // point somewhere else, so it is made absolute first. If that fails, the path is used as
    // given.
    fs::path path = given.is_relative() ? fs::absolute(given, ec) : given;
    if (ec)
        path = given;

    core::process::Command command;
    bool default_java = false;
    if (probe.kind == ProbeKind::Jar) {
        auto java = java_for_jar(configured);
        if (!java)
            return finding::Broken{path, java.error()};
        default_java = *java == "java";
        command.program = *java;
        command.args = {"-jar", path.string()};
    } else {
        command.program = path.string();
    }
    // For a jar these follow "-jar" and the path, so Java hands them to the program rather than
    // reading them as its own options.
    for (std::string_view a : probe.args)
        command.args.emplace_back(a);

    // Files that the tool reads or writes by relative name stay away from the studio's current
    // folder. The scratch object has to outlive the run, since it supplies the working folder.
    auto scratch = ScratchFolder::make("tamlore-probe-");
    if (!scratch)
        return finding::Broken{path, "could not make a scratch folder to run the check in: " +
                                         std::string(std::strerror(scratch.error()))};
    command.cwd = scratch->path();
    // The C locale keeps messages untranslated, which the banner and version searches depend on.
    command.env["LC_ALL"] = "C";
    command.timeout = probe_limit;

    auto ran = run_bounded(command);
    if (!ran) {
        if (probe.kind == ProbeKind::Program)
            return finding::Broken{path, std::error_code(ran.error().code, std::generic_category()).message()};
        // ENOENT means "no Java" only for the default name. For a configured runtime it means that
        // the chosen path is wrong, which is reported as Broken below.
        if (default_java && ran.error().code == ENOENT)
            return finding::NoJava{path};
        return finding::Broken{path, "could not run java: " +
                                         std::error_code(ran.error().code, std::generic_category()).message()};
    }
    if (ran->timed_out)
        return finding::Broken{path, fmt::format("did not answer within {} seconds", probe_limit.count())};

    // Both streams are searched because tools differ in where they print; java -version, for one,
    // writes to standard error.
    std::string output = core::utf8::to_lossy(ran->out) + core::utf8::to_lossy(ran->err);
    if (output.find("Unable to locate a Java Runtime") != std::string::npos)
        return finding::NoJava{path};
    if (output.find(probe.banner) != std::string::npos)
        return finding::Ok{read_version(probe, output), path};
    return finding::NotIt{path, first_non_blank_lines(output, 3)};
}

// Checks one given path without falling back to a search, so a stale setting shows up as Broken
// instead of being quietly replaced by another copy.
Finding probe_at(const Probe& probe, const fs::path& path, const Configured& configured) {
    if (!is_file(path))
        return finding::Broken{path, "the configured path does not exist — choose the file again, or clear it in "
                                     "Settings ▸ Machine"};
    switch (probe.kind) {
    case ProbeKind::Program:
    case ProbeKind::Jar: {
        Finding f = identify_at(path, probe, configured);
        // The minimum version applies to the Java row itself; the jar row is judged by the banner
        // that the jar prints.
        if (probe.adapter == "kickassembler" && probe.field == "java")
            return java::at_minimum(std::move(f));
        return f;
    }
    // These two kinds are reported as Found without being started, because there is no banner to
    // compare or because starting them would open the application.
    case ProbeKind::Uncaptured:
        return finding::Found{"we have not captured this tool's banner yet — identity unverified", path};
    case ProbeKind::Unrunnable:
        return finding::Found{std::string(probe.detail), path};
    }
    return finding::Missing{};
}

// Gathers the candidates first and runs programs afterwards. Outside the Java row, the first
// candidate settles the result, even when it turns out to be Broken or NotIt.
Finding probe_in(const Probe& probe, const SearchRoots& roots, const Configured& configured) {
    std::vector<fs::path> candidates;
    // Takes at most one file from a folder, preferring names in the order the probe lists them.
    auto look_in = [&](const fs::path& folder) {
        for (std::string_view name : probe.names)
            if (is_file(folder / name)) {
                candidates.push_back(folder / name);
                return;
            }
    };
    for (const fs::path& dir : roots.dirs)
        look_in(dir);
    if (roots.path) {
        // Splits PATH at the colons: "/usr/bin::bin:/opt/b" leads to a look in /usr/bin and
        // /opt/b, while the empty and the relative piece are passed over.
        std::string_view rest = *roots.path;
        while (true) {
            auto colon = rest.find(':');
            std::string_view piece = rest.substr(0, colon);
            // An empty or relative entry means the current folder, which may be a downloaded project: a
            // file there is never run.
            if (!piece.empty() && piece.front() == '/')
                look_in(fs::path(piece));
            if (colon == std::string_view::npos)
                break;
            rest.remove_prefix(colon + 1);
        }
    }
    if (candidates.empty())
        return finding::Missing{};
    if (probe.kind == ProbeKind::Uncaptured || probe.kind == ProbeKind::Unrunnable)
        return probe_at(probe, candidates.front(), configured);
    if (probe.adapter == "kickassembler" && probe.field == "java") {
        // A runtime is often reachable by several names (/usr/lib/jvm/default-java, the versioned folder,
        // /usr/bin/java): it is the same program and answers the same, and each start costs most of a second.
        std::vector<fs::path> tried;
        std::optional<Finding> first;
        for (const fs::path& candidate : candidates) {
            std::error_code ec;
            // The resolved path serves to spot duplicates; the candidate is still run and reported
            // under the name it was found by. If resolving fails, the unresolved name is compared
            // instead.
            fs::path program = fs::canonical(candidate, ec);
            if (ec)
                program = candidate;
            if (std::find(tried.begin(), tried.end(), program) != tried.end())
                continue;
            tried.push_back(program);
            Finding f = java::at_minimum(identify_at(candidate, probe, configured));
            // An older or broken runtime does not end the search: the first one that meets the
            // minimum wins, and failing that the first result is reported.
            if (std::holds_alternative<finding::Ok>(f))
                return f;
            if (!first)
                first = std::move(f);
        }
        // Always set here: candidates is not empty, and its first element cannot be a duplicate,
        // so it either returned as Ok or was stored.
        return *first;
    }
    return identify_at(candidates.front(), probe, configured);
}

// Gives one result per table row, in table order. The stored probe pointers stay valid because the
// table is never destroyed.
std::vector<Discovered> discover_with(const SearchRoots& roots, const Configured& configured) {
    std::vector<Discovered> out;
    for (const Probe& probe : probes()) {
        const ConfiguredTool* t = configured_for(configured, probe.adapter, probe.field);
        out.push_back({&probe, t ? probe_at(probe, t->path, configured) : probe_in(probe, roots, configured)});
    }
    // x64sc tells no version; petcat beside it does.
    for (Discovered& x64 : out) {
        auto* found = std::get_if<finding::Found>(&x64.finding);
        if (x64.probe->adapter != "vice-x64sc" || found == nullptr)
            continue;
        // Only the petcat in the same folder counts, since one from another installation could
        // report a different version.
        fs::path sibling = found->path.parent_path() / "petcat";
        // The outer optional says that petcat was identified, the inner one whether its version
        // could be read. An identified petcat without a version still turns x64sc into Ok.
        std::optional<std::optional<std::string>> version;
        // Reuses the result from the loop above when it concerns this very file, which saves
        // starting petcat a second time.
        for (const Discovered& d : out)
            if (auto* ok = std::get_if<finding::Ok>(&d.finding);
                ok && d.probe->adapter == "petcat" && ok->path == sibling)
                version = ok->version;
        if (!version && is_file(sibling))
            if (auto ok = probe_at(*probe_for("petcat", "program"), sibling, configured);
                std::holds_alternative<finding::Ok>(ok))
                version = std::get<finding::Ok>(ok).version;
        if (version)
            x64.finding = finding::Ok{*version, found->path};
        break;
    }
    return out;
}

// Reads tools.<adapter>.<field> entries such as tools.acme.program. An unreadable setup file or a
// missing tools object gives an empty list, so that each tool is searched for instead.
Configured configured_from_setup() {
    Configured out;
    auto setup = ::run::setup::SetupFile::standard().read();
    if (!setup)
        return out;
    const auto* tools = setup->root().find("tools");
    const auto* adapters = tools ? tools->as_object() : nullptr;
    if (adapters == nullptr)
        return out;
    for (const auto& [adapter, fields] : *adapters) {
        const auto* keys = fields.as_object();
        if (keys == nullptr)
            continue;
        // Values that are not text or are blank are skipped and count as not configured. Kept
        // values are passed on untrimmed.
        for (const auto& [field, value] : *keys)
            if (const std::string* text = value.as_string(); text && !core::utf8::trim(*text).empty())
                out.push_back({adapter, field, *text});
    }
    return out;
}

namespace java {

// Reads the digits at the front and ignores what follows: "21-ea" gives 21, "ea" gives nothing.
// The bound is checked after each digit, so the 64-bit value cannot overflow; 4294967295 is
// accepted and 4294967296 is not.
std::optional<unsigned> leading_number(std::string_view text) {
    std::uint64_t value = 0;
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        value = value * 10 + static_cast<unsigned>(text[digits] - '0');
        if (value > 0xffffffffULL)
            return std::nullopt;
        ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    return static_cast<unsigned>(value);
}

// Handles both Java numbering schemes: "21.0.2" gives 21, while the older "1.8.0_392" gives 8 from
// its second part. A plain "1" gives nothing.
std::optional<unsigned> major(std::string_view version) {
    auto dot = version.find('.');
    auto first = leading_number(version.substr(0, dot));
    if (!first)
        return std::nullopt;
    if (*first != 1)
        return first;
    if (dot == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = version.substr(dot + 1);
    return leading_number(rest.substr(0, rest.find('.')));
}

// Changes nothing but an Ok finding. A version that is absent or cannot be parsed becomes TooOld
// as well, because the minimum cannot be confirmed.
Finding at_minimum(Finding f) {
    auto* ok = std::get_if<finding::Ok>(&f);
    if (ok == nullptr)
        return f;
    std::optional<unsigned> m = ok->version ? major(*ok->version) : std::nullopt;
    if (m && *m >= minimum)
        return f;
    return finding::TooOld{ok->version, ok->path};
}

} // namespace java

namespace quarantine {
std::optional<std::filesystem::path> blocked(const std::filesystem::path&) {
    return std::nullopt;
}
// "/Applications/Amiberry.app" gives "Amiberry", while other files keep their extension. A path
// ending in a slash has no filename and comes back whole.
std::string name(const std::filesystem::path& path) {
    if (!path.has_filename())
        return path.string();
    if (path.extension() == ".app")
        return core::utf8::to_lossy(path.stem().string());
    return core::utf8::to_lossy(path.filename().string());
}
} // namespace quarantine

} // namespace studio::discovery

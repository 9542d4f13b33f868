#pragma once

// Tool discovery: for each tool setting, whether a usable tool is on this computer and where. Candidates
// are run once, directly, in a private scratch folder, and identified by what they print.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

namespace studio::discovery {

struct SearchRoots {
    std::vector<std::filesystem::path> dirs;
    std::optional<std::string> path; // PATH, when set
};

enum class ProbeKind { Program, Jar, Uncaptured, Unrunnable };

struct Probe {
    std::string_view adapter;
    std::string_view field;
    std::string_view label;
    std::vector<std::string_view> names;
    ProbeKind kind = ProbeKind::Program;
    std::vector<std::string_view> args;
    std::string_view banner;
    std::optional<std::string_view> version_prefix;
    std::string_view version_end;
    std::string_view detail; // Unrunnable
};

const std::vector<Probe>& probes();
const Probe* probe_for(std::string_view adapter, std::string_view field);

namespace finding {
struct Ok {
    std::optional<std::string> version;
    std::filesystem::path path;
};
struct Found {
    std::string detail;
    std::filesystem::path path;
};
struct NotIt {
    std::filesystem::path path;
    std::string output; // up to three lines joined with line feeds
};
struct Broken {
    std::filesystem::path path;
    std::string message;
};
struct NoJava {
    std::filesystem::path path;
};
struct TooOld {
    std::optional<std::string> version;
    std::filesystem::path path;
};
struct Blocked {
    std::filesystem::path path;
    std::filesystem::path item;
};
struct Missing {};
} // namespace finding

using Finding = std::variant<finding::Ok, finding::Found, finding::NotIt, finding::Broken, finding::NoJava,
                             finding::TooOld, finding::Blocked, finding::Missing>;

bool usable(const Finding& f);  // Ok or Found
bool failure(const Finding& f); // NotIt or Broken
std::optional<std::filesystem::path> path_of(const Finding& f);

struct ConfiguredTool {
    std::string adapter;
    std::string field;
    std::string path;
};
using Configured = std::vector<ConfiguredTool>;

struct Discovered {
    const Probe* probe = nullptr;
    Finding finding;
};

SearchRoots host_roots();
std::vector<Discovered> discover_with(const SearchRoots& roots, const Configured& configured);
Finding probe_at(const Probe& probe, const std::filesystem::path& path, const Configured& configured);
Finding probe_in(const Probe& probe, const SearchRoots& roots, const Configured& configured);
Finding identify_at(const std::filesystem::path& path, const Probe& probe, const Configured& configured);

// The configured tools of the shared set-up's "tools" object.
Configured configured_from_setup();

// The discovery report as `--discover` prints it.
std::string report(const SearchRoots& roots, const Configured& configured);

namespace java {
inline constexpr unsigned minimum = 21;
std::optional<unsigned> leading_number(std::string_view text);
std::optional<unsigned> major(std::string_view version);
Finding at_minimum(Finding finding);
} // namespace java

// Linux has no download flag that stops a program from running: nothing is ever blocked.
namespace quarantine {
std::optional<std::filesystem::path> blocked(const std::filesystem::path& path);
std::string name(const std::filesystem::path& path);
} // namespace quarantine

} // namespace studio::discovery

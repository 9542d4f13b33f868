#pragma once

// Search in the project's files: the folders to walk, the walk itself, and the patterns that find where a
// language declares a name. Plain functions; `run` blocks on the file system and belongs on a worker.

#include <studio/error.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace studio::build {
class BuildContext;
}
namespace studio::project {
struct Project;
}

namespace studio::services::search {

enum class RootKind : std::uint8_t { Project, Attached, Include };

struct SearchRoot {
    std::filesystem::path path; // as named, not canonical
    RootKind kind = RootKind::Project;
    // The last component of the path, or the whole path when it has none.
    std::string name() const;
    friend bool operator==(const SearchRoot&, const SearchRoot&) = default;
};

struct Hit {
    std::filesystem::path path; // as the walk reached it
    std::string text;           // the whole line, trimmed
    std::size_t root = 0;       // index into Results::roots
    std::size_t line = 0;       // from 1
    std::size_t column = 0;     // from 1, in characters of the decoded line
};

inline constexpr std::size_t HIT_LIMIT = 2000;
inline constexpr std::uintmax_t MAX_FILE_BYTES = 4 * 1024 * 1024;

struct Results {
    std::vector<SearchRoot> roots;
    std::vector<Hit> hits;
    std::size_t files_searched = 0;
    bool truncated = false; // a match beyond HIT_LIMIT was found and the search stopped there
    bool timed_out = false; // the time limit ended the walk before it was done
    // The hit's path below its root, or the whole path when it is not below it.
    std::string relative_path(const Hit& hit) const;
};

struct SearchOptions {
    bool match_case = false;
    bool whole_word = false;
    bool regex = false;
    friend bool operator==(const SearchOptions&, const SearchOptions&) = default;
};

struct DefinitionQuery {
    std::string name;
    std::string pattern;
    SearchOptions options;
};

// How long a walk may take, and a flag that ends it at the next file once nobody waits for the answer.
struct Limits {
    std::chrono::steady_clock::duration time = std::chrono::seconds(60);
    const std::atomic<bool>* abandoned = nullptr;
};

// The project folder, the attached folders, the target's source roots and the toolchain's include folders;
// a folder inside one kept earlier is left out (its files are found through that one).
std::vector<SearchRoot> roots(const project::Project& project, const build::BuildContext& context);

// Why a search could not run.
enum class Fault : std::uint8_t {
    Pattern,  // the query does not compile
    Name,     // go to definition was asked for something that is not a name
    Language, // go to definition does not know how the language declares names
};

using SearchError = Error<Fault>;

// Every line of the roots' text files that matches; the compiler's message when the query does not compile.
std::expected<Results, SearchError> run(std::vector<SearchRoot> roots, std::string_view query, SearchOptions options,
                                        const Limits& limits = {});

// The pattern that finds where `language` declares `name`.
std::expected<DefinitionQuery, SearchError> definition_query(std::string_view language, std::string_view name);

} // namespace studio::services::search

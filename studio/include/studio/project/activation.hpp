#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

namespace studio::project {

// What activating a row of one of the studio's trees yields.
struct OpenFile {
    std::filesystem::path path;
    bool operator==(const OpenFile&) const = default;
};

struct OpenDoc {
    std::string page; // the documentation page's identifier in the catalog
    std::uint64_t line = 0;
    bool operator==(const OpenDoc&) const = default;
};

struct GoToLine {
    std::uint64_t line = 0;
    bool operator==(const GoToLine&) const = default;
};

using Activation = std::variant<OpenFile, OpenDoc, GoToLine>;

} // namespace studio::project

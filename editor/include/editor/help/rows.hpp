#pragma once

// The help's pages and rows as plain data, and the hook through which a host that keeps some of the editor's
// chords for itself, or has no use for what a page describes, says what its keys do instead.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace editor::help {

enum class HelpPage : std::uint8_t { General, Tabs, Windows, Workspace, Review, Standard, Vim };

struct Row {
    std::string keys;
    std::string description;
    friend bool operator==(const Row&, const Row&) = default;
};

// Given a page and the editor's rows for it, the rows the host shows.
using HostRows = std::function<std::vector<Row>(HelpPage, std::vector<Row>)>;

} // namespace editor::help

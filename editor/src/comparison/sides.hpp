#pragma once

// Reading the two sides of one candidate and deciding what kind of change separates them.

#include "scan.hpp"

#include <variant>

namespace editor::comparison::scan {

// A side while rows are built: content held as Loaded, everything else as the wire side.
using Held = std::variant<Loaded, Side>;

// One baseline blob: its bytes, or a refusal that stands as the side.
plumbing::Result<std::variant<std::string, SideRefusal>> blob_bytes(plumbing::Blobs& blobs, const BaselineEntry& entry);
plumbing::Result<Held> old_side(plumbing::Blobs* blobs, const BaselineEntry* entry);
// The working file at `absolute`, never following a final link and never blocking on a special file.
Held disk_side(const std::string& absolute, bool executable);
bool working_file_executable(const std::string& absolute);
// The change kind, or nothing when the sides agree.
std::optional<ChangeKind> kind_of(const Held& old_held, const Held& new_held, std::optional<char> status);
Side to_side(const Held& held);

} // namespace editor::comparison::scan

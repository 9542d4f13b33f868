#pragma once

// Reading the two sides of one candidate and deciding what kind of change separates them.

#include "blob_stream.hpp"

#include <variant>

namespace editor::comparison::scan {

// A side while rows are built: content held as Loaded, everything else as the wire side.
using Held = std::variant<Loaded, Side>;

// Whether the old side of an entry is read from its blob (a file or a link).
bool needs_blob(const BaselineEntry& entry);
// The old side of a candidate; `blob` is what was read for an entry that needs one, none when no reader
// was made.
plumbing::Result<Held> old_side(const BaselineEntry* entry, BlobOutcome* blob);
// The working file at `absolute`, never following a final link and never blocking on a special file.
Held disk_side(const std::string& absolute, bool executable);
bool working_file_executable(const std::string& absolute);
// The change kind, or nothing when the sides agree.
std::optional<ChangeKind> kind_of(const Held& old_held, const Held& new_held, std::optional<char> status);
Side to_side(const Held& held);

} // namespace editor::comparison::scan

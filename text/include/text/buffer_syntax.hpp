#pragma once

// What a buffer and its history ask of the syntax layer's per-text state. The syntax module's state type
// implements it; a buffer without one is plain text and its history carries no syntax copies.

#include <text/position.hpp>
#include <text/rope.hpp>

#include <memory>
#include <string_view>

namespace text {

class BufferSyntax {
  public:
    virtual ~BufferSyntax() = default;

    // The copy kept in undo history: everything but the preparation under way, which taking it cancels.
    virtual std::unique_ptr<BufferSyntax> historical_clone() = 0;
    // A full copy, sharing the running preparation (a document clone for the save writer).
    virtual std::unique_ptr<BufferSyntax> clone() const = 0;
    // Told about an applied edit while `before` still holds the old text; start and old_end are offsets in it.
    virtual void apply_edit(const Rope& before, CharOffset start, CharOffset old_end, std::string_view inserted) = 0;
};

} // namespace text

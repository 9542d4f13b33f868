/*
 * Builds readable text for the offsets, ranges and errors of the text module, and the two ways of
 * making a character range. The debug_string overloads build on each other: a range prints its two
 * offsets through the offset overload, and an error prints its parts the same way. The error
 * overloads pick their wording by the alternative held in the error's kind.
 */
#include <text/position.hpp>
#include <text/text_errors.hpp>

#include <core/fatal.hpp>

#include <fmt/format.h>

namespace text {

std::string debug_string(CharOffset offset) {
    return fmt::format("CharOffset({})", offset.value);
}
std::string debug_string(ByteOffset offset) {
    return fmt::format("ByteOffset({})", offset.value);
}
std::string debug_string(LineNo line) {
    return fmt::format("LineNo({})", line.value);
}
std::string debug_string(Revision revision) {
    return fmt::format("Revision({})", revision.value);
}

std::string debug_string(CharRange range) {
    return fmt::format("{}..{}", debug_string(range.start()), debug_string(range.end()));
}

std::string debug_string(TextPosition position) {
    return fmt::format("TextPosition {{ line: {}, column: {} }}", position.line.value, position.column);
}

// Equal offsets pass and give an empty range; a reversed pair comes back in the error as it was
// given.
std::expected<CharRange, RangeError> CharRange::make(CharOffset start, CharOffset end) {
    if (start > end)
        return std::unexpected(RangeError{RangeError::Reversed{start, end}});
    return CharRange(start, end);
}

// For callers that already know the order: a reversed pair is a fatal error here, not a result to
// handle.
CharRange CharRange::ordered(CharOffset start, CharOffset end) {
    if (start > end)
        core::fatal("character range with its start after its end");
    return CharRange(start, end);
}

std::string debug_string(const RangeError& error) {
    struct Visitor {
        std::string operator()(const RangeError::Reversed& e) const {
            return fmt::format("Reversed {{ start: {}, end: {} }}", debug_string(e.start), debug_string(e.end));
        }
        std::string operator()(const RangeError::OutOfBounds& e) const {
            return fmt::format("OutOfBounds {{ end: {}, len: {} }}", debug_string(e.end), e.len);
        }
        std::string operator()(const RangeError::TooLarge& e) const {
            return fmt::format("TooLarge {{ bytes: {}, limit: {} }}", e.bytes, e.limit);
        }
    };
    // std::visit needs an overload for each alternative, so a new error kind does not compile
    // until the visitor words it.
    return std::visit(Visitor{}, error.kind);
}

std::string debug_string(const PositionError& error) {
    struct Visitor {
        std::string operator()(const PositionError::OffsetOutOfBounds& e) const {
            return fmt::format("OffsetOutOfBounds {{ offset: {}, len: {} }}", debug_string(e.offset), e.len);
        }
        std::string operator()(const PositionError::LineOutOfBounds& e) const {
            return fmt::format("LineOutOfBounds {{ line: {}, line_count: {} }}", e.line.value, e.line_count);
        }
        std::string operator()(const PositionError::ColumnOutOfBounds& e) const {
            return fmt::format("ColumnOutOfBounds {{ position: {}, line_length: {} }}", debug_string(e.position),
                               e.line_length);
        }
    };
    return std::visit(Visitor{}, error.kind);
}

std::string debug_string(const SelectionError& error) {
    // std::get throws when another alternative is held, so a second kind of selection error would
    // need a visitor here.
    const auto& e = std::get<SelectionError::OutOfBounds>(error.kind);
    return fmt::format("OutOfBounds {{ position: {}, len: {} }}", debug_string(e.position), e.len);
}

} // namespace text

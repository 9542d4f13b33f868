#pragma once

// The two forms in which a path travels: the binary form of the helper protocol (a byte string)
// and the JSON form used where the editor stores paths in files: an object whose only member is
// "Utf8" (the path as text) or "Bytes" (the byte values, for a path that is not UTF-8).

#include <editor/fs_agent/body_codec.hpp>
#include <editor/fs_agent/protocol.hpp>

#include <core/json/codec.hpp>

namespace editor::fs_agent::wire_path {

void write_units(BodyWriter& out, const WirePath& path);
WirePath read_units(BodyReader& in);

// The writing side of the JSON form: borrows the path.
struct Readable {
    const WirePath& path;
};

// The reading side of the JSON form.
struct ReadableOwned {
    WirePath path;
    bool operator==(const ReadableOwned&) const = default;
};

} // namespace editor::fs_agent::wire_path

template <> struct core::json::Codec<editor::fs_agent::wire_path::Readable> {
    static void write(Writer& w, const editor::fs_agent::wire_path::Readable& value);
};

template <> struct core::json::Codec<editor::fs_agent::wire_path::ReadableOwned> {
    static Status read(Reader& r, editor::fs_agent::wire_path::ReadableOwned& out);
    static void write(Writer& w, const editor::fs_agent::wire_path::ReadableOwned& value);
};

/*
 * Moves file paths between memory and two encodings, keeping every byte because a path need not be
 * valid UTF-8. The binary pair passes the raw bytes through as a byte string. The JSON codecs use
 * a one-key object whose key names the form, so a reader knows whether text or a list of numbers
 * follows.
 */
#include <editor/fs_agent/wire_path.hpp>

#include <core/try.hpp>

namespace editor::fs_agent::wire_path {

void write_units(BodyWriter& out, const WirePath& path) {
    out.bytes(path.path);
}

WirePath read_units(BodyReader& in) {
    return WirePath{in.bytes_as_string()};
}

} // namespace editor::fs_agent::wire_path

namespace core::json {

using editor::fs_agent::is_valid_utf8;
// The JSON namespace has a concept of its own called Readable.
using PathOut = editor::fs_agent::wire_path::Readable;
using PathIn = editor::fs_agent::wire_path::ReadableOwned;

void Codec<PathOut>::write(Writer& w, const PathOut& value) {
    const std::string& bytes = value.path.path;
    w.begin_object();
    // Text is used only when it loses nothing: "a" gives {"Utf8":"a"}, while the bytes 61 FF (hex)
    // give {"Bytes":[97,255]}.
    if (is_valid_utf8(bytes)) {
        w.key("Utf8");
        w.string(bytes);
    } else {
        w.key("Bytes");
        w.begin_array();
        for (const char byte : bytes) {
            // Plain char may be signed; without the cast 0xFF could be widened from -1.
            w.unsigned_integer(static_cast<unsigned char>(byte));
        }
        w.end_array();
    }
    w.end_object();
}

Status Codec<PathIn>::read(Reader& r, PathIn& out) {
    return r.read_enum({"Utf8", "Bytes"}, [&](std::size_t index, bool tagged) -> Status {
        if (!tagged) {
            // A bare "Utf8" or "Bytes" names the form but carries no path.
            (void)index;
            return std::unexpected(r.error("invalid type: unit variant, expected newtype variant"));
        }
        // The index follows the order of the names given to read_enum.
        if (index == 0) {
            out.path.path = TAMLORE_TRY(r.read_string());
            return {};
        }
        std::vector<std::uint8_t> bytes;
        if (auto status = Codec<std::vector<std::uint8_t>>::read(r, bytes); !status) {
            return status;
        }
        out.path.path.assign(bytes.begin(), bytes.end());
        return {};
    });
}

void Codec<PathIn>::write(Writer& w, const PathIn& value) {
    Codec<PathOut>::write(w, PathOut{value.path});
}

} // namespace core::json

/*
 * Writes the built-in pins as pretty-printed JSON with the top-level fields of a hosted manifest,
 * macOS pins first and Windows pins after them.
 */
#include <studio/manifest/hosted.hpp>

#include <core/json/writer.hpp>

namespace studio::manifest::hosted {

std::string embedded_json() {
    core::json::Writer w(core::json::Layout::Pretty);
    w.begin_object();
    w.key("pins");
    w.begin_array();
    auto list = [&](const std::vector<Pin>& pins, std::string_view os) {
        for (const Pin& pin : pins) {
            // Pins that build from source are left out, so the output can list fewer pins than the
            // tables hold.
            if (pin.builds_from_source())
                continue;
            w.begin_object();
            // Keys are written in alphabetical order, here and at the top level; a new key belongs
            // in its sorted place.
            w.key("adapter_id");
            w.string(pin.adapter_id);
            w.key("archive");
            w.string(archive_name(pin.archive));
            w.key("bytes");
            w.unsigned_integer(pin.bytes);
            w.key("field_key");
            w.string(pin.field_key);
            w.key("label");
            w.string(pin.label);
            w.key("member");
            w.string(pin.member);
            w.key("os");
            w.string(os);
            w.key("sha256");
            w.string(pin.sha256);
            w.key("url");
            w.string(pin.url);
            w.key("version");
            w.string(pin.version);
            w.end_object();
        }
    };
    list(macos_pins(), "macos");
    list(windows_pins(), "windows");
    w.end_array();
    w.key("published");
    w.string("embedded");
    w.key("schema");
    // The same schema number that accept requires.
    w.unsigned_integer(1);
    w.key("sequence");
    w.unsigned_integer(0);
    w.end_object();
    return w.take() + "\n";
}

} // namespace studio::manifest::hosted

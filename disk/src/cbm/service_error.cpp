#include <disk/cbm/names.hpp>
#include <disk/cbm/petscii.hpp>
#include <disk/cbm/service_error.hpp>
#include <fmt/format.h>

namespace disk::cbm {
namespace {

bool decode(std::string_view text, std::size_t& at, char32_t& out) {
    auto lead = static_cast<unsigned char>(text[at]);
    int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (length == 0 || at + length > text.size())
        return false;
    char32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        auto byte = static_cast<unsigned char>(text[at + i]);
        if ((byte & 0xC0) != 0x80)
            return false;
        value = (value << 6) | (byte & 0x3F);
    }
    at += length;
    out = value;
    return true;
}

} // namespace

std::string path_text(const std::filesystem::path& path) {
    const std::string& raw = path.native();
    std::string out;
    std::size_t at = 0;
    while (at < raw.size()) {
        char32_t cp;
        if (decode(raw, at, cp)) {
            append_utf8(out, cp);
        } else {
            append_utf8(out, 0xFFFD);
            ++at;
        }
    }
    return out;
}

std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    std::size_t at = 0;
    while (at < text.size()) {
        char32_t cp;
        if (!decode(text, at, cp)) {
            ++at;
            cp = 0xFFFD;
        }
        switch (cp) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case 0:
            out += "\\0";
            break;
        default:
            if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F))
                out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(cp));
            else
                append_utf8(out, cp);
        }
    }
    return out + "\"";
}

std::string Error::to_string() const {
    switch (kind) {
    case InvalidDiskName:
        return "invalid disk name: " + reason;
    case InvalidDiskId:
        return "invalid disk ID: " + reason;
    case InvalidFileName:
        return fmt::format("invalid disk file name {}: {}", debug_quoted(name), reason);
    case DuplicateFileName:
        return fmt::format("two distribution files would be named {}", debug_quoted(name));
    case SourceNotFile:
        return "distribution source is not a file: " + path_text(path);
    case UnsupportedFormat:
        return "unsupported disk-image format: " + path_text(path);
    case InvalidImage:
        if (path.empty())
            return "invalid disk image: " + message;
        return fmt::format("invalid disk image {}: {}", path_text(path), message);
    case FileMissing:
        return "disk file no longer exists: " + escaped_bytes(raw_name);
    case NotStreamable:
        return fmt::format("cannot stream {} disk file {}", kind_text, debug_quoted(name));
    case NoRoom:
        return fmt::format("the disk image has no room left for {}", debug_quoted(name));
    case Failed:
        return context + ": " + message;
    case Io:
        return context + ": " + (io ? io->text : std::string());
    }
    return context;
}

Error Error::invalid_image(std::filesystem::path path, std::string message) {
    Error error{.kind = InvalidImage};
    error.path = std::move(path);
    error.message = std::move(message);
    return error;
}

Error Error::failed(std::string context, std::string message) {
    Error error{.kind = Failed};
    error.context = std::move(context);
    error.message = std::move(message);
    return error;
}

Error Error::invalid_file_name(std::string reason, std::string name) {
    Error error{.kind = InvalidFileName};
    error.reason = std::move(reason);
    error.name = std::move(name);
    return error;
}

Error Error::duplicate(std::string name) {
    Error error{.kind = DuplicateFileName};
    error.name = std::move(name);
    return error;
}

Error Error::file_missing(std::vector<std::uint8_t> raw_name) {
    Error error{.kind = FileMissing};
    error.raw_name = std::move(raw_name);
    return error;
}

Error Error::source_not_file(std::filesystem::path path) {
    Error error{.kind = SourceNotFile};
    error.path = std::move(path);
    return error;
}

Error io_error(std::string context, IoError io) {
    Error error{.kind = Error::Io};
    error.context = std::move(context);
    error.io = std::move(io);
    return error;
}

} // namespace disk::cbm

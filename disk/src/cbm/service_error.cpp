/*
 * Builds the errors of the disk-image operations and words them for the user. Each factory fills
 * only the fields that belong to its kind, and to_string picks the wording by kind and reads those
 * same fields, so a new kind needs both sides to agree. Errors of kind NotStreamable and NoRoom
 * are filled in directly by mutation_error.
 */
#include <disk/cbm/names.hpp>
#include <disk/cbm/petscii.hpp>
#include <disk/cbm/service_error.hpp>
#include <fmt/format.h>

namespace disk::cbm {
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
        // The path is optional for this kind, and is left out of the message when empty.
        if (path.empty())
            return "invalid disk image: " + message;
        return fmt::format("invalid disk image {}: {}", path_text(path), message);
    case FileMissing:
        // Only the stored bytes are known here, so they are escaped instead of quoted as a name.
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

// Carries its cause as plain text, unlike io_error, which keeps the whole error object.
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

// Takes the name as stored bytes, the form in which delete and rename requests give it.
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

// Keeping the IoError lets a caller still look at its disk code, which the text alone would lose.
Error io_error(std::string context, IoError io) {
    Error error{.kind = Error::Io};
    error.context = std::move(context);
    error.io = std::move(io);
    return error;
}

} // namespace disk::cbm

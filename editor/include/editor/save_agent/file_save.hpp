#pragma once

// The safe save: the new content goes into a temporary file beside the target, is flushed to the
// device, gets the old file's permissions and replaces the target with one rename.

#include <core/atomic_file.hpp>
#include <core/io_error.hpp>
#include <text/codec.hpp>
#include <text/text_document.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace editor::save_agent {

// A failed file operation: its category, the system's error number and its text.
using FailureKind = core::IoKind;
using FileFailure = core::IoError;

struct SaveError {
    struct Encode {
        text::EncodeError error;
    };
    struct Io {
        std::string path;
        FileFailure failure;
    };
    std::variant<Encode, Io> kind;
};

// Text for a path's bytes: invalid UTF-8 sequences become U+FFFD.
std::string display_path(std::string_view path);

namespace file {

inline constexpr int temporary_name_attempts = 16;

struct Temporary {
    int fd = -1;
    std::string path;
};

// Creates and opens a new temporary file beside the target, readable by nobody else yet.
std::expected<Temporary, FileFailure> create_temporary(const std::string& target);

// Where a save of `target` writes: a symbolic link is followed to the file it names (which may
// not exist yet), so the link itself stays.
std::string write_destination(const std::string& target);

// With `replace` No, a file already at the target (even one created a moment ago) is left as it
// is and the save fails as AlreadyExists.
std::expected<void, SaveError> save(const text::TextDocument& document, const std::string& target,
                                    core::Replace replace = core::Replace::Yes);
// The same for bytes already encoded.
std::expected<void, SaveError> save_bytes(std::string_view bytes, const std::string& target,
                                          core::Replace replace = core::Replace::Yes);

} // namespace file
} // namespace editor::save_agent

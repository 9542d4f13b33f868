/*
 * Moves files to the Trash through GIO, which is loaded on the first use. A path is checked for
 * valid UTF-8 and made absolute before GIO sees it, and a GError is turned into a TrashError whose
 * kind tells callers what went wrong. Deleting here also means trashing: delete_path only adds a
 * check that the item exists and then hands over to trash_path.
 */
#include <core/platform/trash.hpp>

#include <core/utf8.hpp>

#include "on_demand_library.hpp"

#include <gio/gio.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace core::platform {
namespace {

// The GIO functions the Trash uses, from GIO loaded on the first use.
struct Gio {
    decltype(&g_file_new_for_path) file_for_path = nullptr;
    decltype(&g_file_trash) trash = nullptr;
    decltype(&g_object_unref) object_unref = nullptr;
    decltype(&g_error_free) error_free = nullptr;
    decltype(&g_io_error_quark) io_error_quark = nullptr;
};

// Null when the library or one of the five functions is missing; that result is kept for the rest
// of the process.
const Gio* gio() {
    return on_demand_functions<Gio>("libgio-2.0.so.0", [](const OnDemandLibrary& library, Gio& found) {
        return library.bind(found.file_for_path, "g_file_new_for_path") && library.bind(found.trash, "g_file_trash") &&
               library.bind(found.object_unref, "g_object_unref") && library.bind(found.error_free, "g_error_free") &&
               library.bind(found.io_error_quark, "g_io_error_quark");
    });
}

// Expects a code from GIO's own error domain. Codes are numbered separately in each domain, so the
// caller compares the domain first.
TrashError::Kind trash_error_kind(int code) {
    switch (code) {
    case G_IO_ERROR_NOT_SUPPORTED:
        return TrashError::Kind::Unsupported;
    case G_IO_ERROR_NOT_FOUND:
        return TrashError::Kind::NotFound;
    case G_IO_ERROR_PERMISSION_DENIED:
        return TrashError::Kind::PermissionDenied;
    case G_IO_ERROR_INVALID_ARGUMENT:
    case G_IO_ERROR_INVALID_FILENAME:
        return TrashError::Kind::InvalidInput;
    default:
        return TrashError::Kind::Other;
    }
}

} // namespace

std::expected<void, TrashError> trash_path(const std::filesystem::path& path) {
    if (!utf8::is_valid(path.native())) {
        return std::unexpected(TrashError{"path is not valid UTF-8", EINVAL, TrashError::Kind::InvalidInput});
    }
    const Gio* api = gio();
    if (api == nullptr)
        return std::unexpected(TrashError{"GIO could not be loaded", 0, TrashError::Kind::Unsupported});
    // A relative path is resolved against the current directory: "a.txt" in /tmp becomes
    // /tmp/a.txt.
    std::filesystem::path absolute = path.is_absolute() ? path : std::filesystem::current_path() / path;
    GFile* file = api->file_for_path(absolute.c_str());
    GError* error = nullptr;
    gboolean ok = api->trash(file, nullptr, &error);
    // The file object is needed for the one call only, so it is released here, ahead of both
    // outcomes.
    api->object_unref(file);
    if (!ok) {
        // The error may be null even on failure, hence the fallback text. The error is freed only
        // after its message, domain and code have been read.
        TrashError failure{error != nullptr ? error->message : "the item could not be moved to the Trash", 0};
        if (error != nullptr && error->domain == api->io_error_quark()) {
            failure.kind = trash_error_kind(error->code);
        }
        if (error != nullptr) {
            api->error_free(error);
        }
        return std::unexpected(failure);
    }
    return {};
}

std::expected<void, TrashError> delete_path(const std::filesystem::path& path) {
    struct stat info {};
    // Unlike stat, lstat looks at a link itself, so a symbolic link whose target is gone still
    // counts as existing and can be trashed.
    if (::lstat(path.c_str(), &info) != 0) {
        // Saved at once, since later library calls may change errno.
        int code = errno;
        return std::unexpected(TrashError{std::strerror(code), code,
                                          code == ENOENT ? TrashError::Kind::NotFound : TrashError::Kind::Other});
    }
    return trash_path(path);
}

} // namespace core::platform

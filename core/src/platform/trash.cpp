#include <core/platform/trash.hpp>

#include <core/utf8.hpp>

#include <gio/gio.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace core::platform {
namespace {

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
    std::filesystem::path absolute = path.is_absolute() ? path : std::filesystem::current_path() / path;
    GFile* file = g_file_new_for_path(absolute.c_str());
    GError* error = nullptr;
    gboolean ok = g_file_trash(file, nullptr, &error);
    g_object_unref(file);
    if (!ok) {
        TrashError failure{error != nullptr ? error->message : "the item could not be moved to the Trash", 0};
        if (error != nullptr && error->domain == G_IO_ERROR) {
            failure.kind = trash_error_kind(error->code);
        }
        if (error != nullptr) {
            g_error_free(error);
        }
        return std::unexpected(failure);
    }
    return {};
}

std::expected<void, TrashError> delete_path(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        int code = errno;
        return std::unexpected(TrashError{std::strerror(code), code,
                                          code == ENOENT ? TrashError::Kind::NotFound : TrashError::Kind::Other});
    }
    return trash_path(path);
}

} // namespace core::platform

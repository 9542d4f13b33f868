#include "loose_objects.hpp"

#include "plumbing.hpp"

#include <editor/comparison/scan_records.hpp>

#include <fmt/format.h>

#include <cerrno>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace editor::comparison::plumbing {
namespace {

// More borrowed folders than this are left to git.
constexpr std::size_t alternates_limit = 16;
constexpr std::size_t alternates_file_limit = 64 << 10;

std::string under_folder(const std::string& base, std::string_view path) {
    if (path.starts_with('/')) {
        return std::string(path);
    }
    return base.ends_with('/') ? base + std::string(path) : base + "/" + std::string(path);
}

std::string object_file(const std::string& folder, std::string_view object) {
    return fmt::format("{}/{}/{}", folder, object.substr(0, 2), object.substr(2));
}

// Reads a whole regular file of at most `limit` bytes, never following a final link and never blocking on
// a special file; none for anything else. `missing` is set when there is no such file.
std::optional<std::string> read_bounded(const std::string& path, std::size_t limit, bool* missing = nullptr) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (missing) {
            *missing = errno == ENOENT || errno == ENOTDIR;
        }
        return std::nullopt;
    }
    struct stat facts {};
    if (::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode) || static_cast<std::uint64_t>(facts.st_size) > limit) {
        ::close(fd);
        return std::nullopt;
    }
    // One byte more than the file holds shows whether it grew while read.
    std::string bytes(static_cast<std::size_t>(facts.st_size) + 1, '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        filled += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (filled > limit || filled == bytes.size()) {
        return std::nullopt;
    }
    bytes.resize(filled);
    return bytes;
}

// The folders named in `objects`/info/alternates, written plainly; quoted names are left to git.
std::vector<std::string> alternates_of(const std::string& objects) {
    std::vector<std::string> out;
    auto listing = read_bounded(objects + "/info/alternates", alternates_file_limit);
    if (!listing) {
        return out;
    }
    std::string_view rest = *listing;
    while (!rest.empty() && out.size() < alternates_limit) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (line.empty() || line.starts_with('#') || line.starts_with('"') || line.find('\0') != line.npos) {
            continue;
        }
        out.push_back(under_folder(objects, line));
    }
    return out;
}

class Inflater {
  public:
    Inflater() { ready_ = ::inflateInit(&stream_) == Z_OK; }
    ~Inflater() {
        if (ready_) {
            ::inflateEnd(&stream_);
        }
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    bool ready() const { return ready_; }
    z_stream& stream() { return stream_; }

  private:
    z_stream stream_{};
    bool ready_ = false;
};

struct InflateStep {
    std::size_t written = 0;
    int status = Z_OK; // of the last call; Z_STREAM_END once the stream has ended
};

// Inflates into `out` until it is full or the stream stops. A zero-length window still lets the stream
// reach its end; the pointer only has to be valid.
InflateStep inflate_into(z_stream& stream, char* out, std::size_t size) {
    char none = 0;
    stream.next_out = reinterpret_cast<Bytef*>(size > 0 ? out : &none);
    stream.avail_out = static_cast<uInt>(size);
    while (true) {
        int status = ::inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK || stream.avail_out == 0) {
            return {size - stream.avail_out, status};
        }
    }
}

} // namespace

bool is_sha1_hex(std::string_view object) {
    if (object.size() != 40) {
        return false;
    }
    for (char c : object) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> inflate_blob(std::string_view compressed, std::uint64_t size) {
    if (size > scan::comparison_limit || compressed.size() > std::numeric_limits<uInt>::max()) {
        return std::nullopt;
    }
    Inflater inflater;
    if (!inflater.ready()) {
        return std::nullopt;
    }
    z_stream& stream = inflater.stream();
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    const std::string header = fmt::format("blob {}", size) + '\0';
    std::string seen(header.size(), '\0');
    InflateStep step = inflate_into(stream, seen.data(), seen.size());
    if (step.written != header.size() || seen != header) {
        return std::nullopt;
    }
    // A stream that ends with its header has no body at all, whatever size the header gives.
    std::string content(static_cast<std::size_t>(size), '\0');
    if (step.status == Z_OK) {
        step = inflate_into(stream, content.data(), content.size());
    } else {
        step.written = 0;
    }
    if (step.written != content.size()) {
        return std::nullopt;
    }
    // The body may fill its room just before the stream says it has ended; a byte more means it is longer.
    if (step.status == Z_OK) {
        char probe = 0;
        InflateStep more = inflate_into(stream, &probe, 1);
        if (more.written != 0) {
            return std::nullopt;
        }
        step.status = more.status;
    }
    if (step.status != Z_STREAM_END || stream.avail_in != 0) {
        return std::nullopt;
    }
    return content;
}

std::optional<LooseObjects> LooseObjects::locate(const std::string& root) {
    auto out = run_ok(root, "rev-parse", {"--git-path", "objects", "--show-object-format"});
    if (!out || !out->ends_with('\n')) {
        return std::nullopt;
    }
    std::string_view text = *out;
    text.remove_suffix(1);
    std::size_t split = text.find('\n');
    if (split == std::string_view::npos || split == 0 || text.find('\n', split + 1) != std::string_view::npos ||
        text.substr(split + 1) != "sha1" || text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    std::string objects = under_folder(root, text.substr(0, split));
    std::vector<std::string> folders{objects};
    for (std::string& borrowed : alternates_of(objects)) {
        folders.push_back(std::move(borrowed));
    }
    return LooseObjects(std::move(folders));
}

bool LooseObjects::holds(std::string_view object) const {
    if (!is_sha1_hex(object)) {
        return false;
    }
    for (const std::string& folder : folders_) {
        struct stat facts {};
        if (::lstat(object_file(folder, object).c_str(), &facts) == 0) {
            return S_ISREG(facts.st_mode);
        }
    }
    return false;
}

std::optional<std::string> LooseObjects::blob(std::string_view object, std::uint64_t size) const {
    if (!is_sha1_hex(object) || size > scan::comparison_limit) {
        return std::nullopt;
    }
    // Stored deflate blocks add a few bytes in every 64 KiB; anything much larger is not this blob.
    const std::size_t compressed_limit = static_cast<std::size_t>(size + (size >> 6) + 4096);
    for (const std::string& folder : folders_) {
        bool missing = false;
        auto compressed = read_bounded(object_file(folder, object), compressed_limit, &missing);
        if (compressed) {
            return inflate_blob(*compressed, size);
        }
        if (!missing) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace editor::comparison::plumbing

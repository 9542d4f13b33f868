/*
 * Reads partitions, folders and files out of Amiga disk images. The functions take an image path
 * and mostly a window of 512-byte blocks, and open the image afresh on each call, so no state
 * survives between them. Callers usually go from inspect, which finds the partitions, to mount for
 * the root block, then through walk, list and child to an entry. open_file starts a thread that
 * copies the file into a socket pair, and FileStream reads the other end, comparing what arrives
 * with the size the folder entry promised.
 */
#include <file_manager/amiga_image/amiga_disk.hpp>
#include <core/try.hpp>

#include "ffs_reader.hpp"

#include <core/debug_text.hpp>
#include <core/thread_name.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>

namespace file_manager::amiga_disk {
namespace {

using Kind = AmigaDiskError::Kind;

std::unexpected<AmigaDiskError> disk_failure(Kind kind, std::string message) {
    return std::unexpected(AmigaDiskError{kind, std::move(message)});
}

std::unexpected<AmigaDiskError> disk_io_failure(const std::filesystem::path& path, int code) {
    return disk_failure(Kind::Io, fmt::format("{}: {}", core::path_text(path), std::generic_category().message(code)));
}

std::uint32_t rdb_be32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

// Reads the full size or fails. pread may return less than asked, so the loop continues from where
// it stopped, and interrupted calls are repeated. Reaching the end of the image early counts as
// failure, though part of the buffer may have been filled.
bool image_read_at(int fd, std::uint64_t offset, std::uint8_t* into, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, into + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// Bit 0 chooses FFS over OFS. Bit 2 adds the directory cache and also implies the international
// mode, hence the mask 6: flags 5 give FFS+INTL+DIRCACHE, flags 2 give OFS+INTL.
std::string filesystem_label(std::uint8_t flags) {
    std::string label = (flags & 1) ? "FFS" : "OFS";
    if (flags & 6) {
        label += "+INTL";
    }
    if (flags & 4) {
        label += "+DIRCACHE";
    }
    return label;
}

// The reader thread's whole life: copy the file into the pipe until it ends, fails or nobody reads.
void copy_into_pipe(std::filesystem::path path, std::uint64_t first_block, std::uint64_t block_count,
                    std::uint32_t header, core::UniqueFd out) {
    core::name_this_thread("amiga-image-read");
    // Opens the image again rather than borrowing the caller's device, because this detached
    // thread can outlive the call that started it. Its arguments are held by value for the same
    // reason. A failure just ends the thread, which closes the writing end.
    auto device = open_device(path, first_block, block_count);
    if (!device) {
        return;
    }
    auto volume = ffs::open_volume(*device);
    if (!volume) {
        return;
    }
    auto file = ffs::FileReader::open(*device, *volume, header);
    if (!file) {
        return;
    }
    std::vector<std::uint8_t> buffer(32768);
    while (true) {
        auto got = file->read(buffer);
        // A read error and the end of the file leave the same way; FileStream::read tells them
        // apart by counting bytes.
        if (!got || *got == 0) {
            return;
        }
        std::size_t sent = 0;
        // The socket may take only part of the buffer, so the rest is offered again. When it is
        // full, send blocks, which holds the thread to the reader's pace.
        while (sent < *got) {
            // MSG_NOSIGNAL does not apply to pipes; the write end ignores SIGPIPE through the socket pair below.
            const ssize_t put = ::send(out.get(), buffer.data() + sent, *got - sent, MSG_NOSIGNAL);
            if (put < 0 && errno == EINTR) {
                continue;
            }
            // Once the reading end is closed, send fails and the thread ends here, releasing the
            // image.
            if (put <= 0) {
                return;
            }
            sent += static_cast<std::size_t>(put);
        }
    }
}

} // namespace

// Block n counts from the start of the volume, not of the image. 2^55 blocks of 512 bytes are 2^64
// bytes, so a block number from there on would wrap when turned into an offset.
bool Device::read_block(std::uint32_t n, std::span<std::uint8_t, 512> into) const {
    if (n >= block_count || first_block + n >= (std::uint64_t{1} << 55)) {
        return false;
    }
    return image_read_at(file.get(), (first_block + n) * 512, into.data(), 512);
}

// The first three bytes are text and the fourth is a number, not a digit: the letters DOS followed
// by a byte of value 1 give DOS1.
std::string Partition::dos_type_label() const {
    return core::utf8::to_lossy(std::string_view(reinterpret_cast<const char*>(dos_type.data()), 3)) +
           std::to_string(dos_type[3]);
}

// Latin-1 bytes equal the first 256 Unicode code points, so this cannot fail. The step through
// unsigned char matters where char is signed: 0xE9 would otherwise turn into a huge code point
// instead of é.
std::string decode_latin1(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        core::utf8::append(text, static_cast<char32_t>(static_cast<unsigned char>(byte)));
    }
    return text;
}

// Only opens the file; the window is stored unchecked and read_block enforces it later. O_NONBLOCK
// keeps the open from waiting forever on a named pipe without a writer.
Result<Device> open_device(const std::filesystem::path& path, std::uint64_t first_block, std::uint64_t block_count) {
    core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) {
        return disk_io_failure(path, errno);
    }
    return Device{first_block, block_count, std::move(fd)};
}

// Has three outcomes: an error, an empty optional for an image without a partition table, and a
// list, which is empty when the table names no partitions.
Result<std::optional<std::vector<Partition>>> inspect(const std::filesystem::path& path) {
    core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) {
        return disk_io_failure(path, errno);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        return disk_io_failure(path, errno);
    }
    if (info.st_size < 1024) {
        return disk_failure(Kind::Unusable,
                            fmt::format("{} is too small to be an Amiga disk image.", core::path_text(path)));
    }
    std::uint8_t block[512];
    std::optional<std::uint32_t> first;
    // The table's header may sit in any of the first 16 blocks, and the first match wins. A block
    // that cannot be read is passed over, so an image shorter than 16 blocks is simply one without
    // a table.
    for (std::uint64_t n = 0; n < 16; ++n) {
        if (image_read_at(fd.get(), n * 512, block, 512) &&
            std::string_view(reinterpret_cast<char*>(block), 4) == "RDSK") {
            first = rdb_be32(block + 28);
            break;
        }
    }
    if (!first) {
        return std::optional<std::vector<Partition>>();
    }
    std::vector<Partition> partitions;
    std::set<std::uint32_t> visited;
    // The partitions form a linked list of block numbers, ended by 0 or 0xFFFFFFFF. Remembering
    // the visited blocks keeps a damaged list that loops from running forever. Any bad link
    // discards the partitions gathered so far.
    for (std::uint32_t next = *first; next != 0 && next != 0xFFFFFFFFu;) {
        if (!visited.insert(next).second) {
            return disk_failure(Kind::Damaged, "The partition table refers back to itself.");
        }
        if (!image_read_at(fd.get(), std::uint64_t{next} * 512, block, 512)) {
            return disk_failure(Kind::Damaged, "The partition table points outside the image.");
        }
        if (std::string_view(reinterpret_cast<char*>(block), 4) != "PART") {
            return disk_failure(Kind::Damaged, "The partition table points at something that is not a partition.");
        }
        Partition partition;
        // The name is a length byte followed by its characters. The cap of 31 holds for whatever
        // length a damaged block claims.
        const std::size_t name_length = std::min<std::size_t>(block[36], 31);
        partition.name = decode_latin1(std::string_view(reinterpret_cast<char*>(block + 37), name_length));
        const std::uint64_t surfaces = rdb_be32(block + 140);
        const std::uint32_t sectors_per_block = rdb_be32(block + 144);
        const std::uint64_t per_track = rdb_be32(block + 148);
        const std::uint64_t low = rdb_be32(block + 164);
        const std::uint64_t high = rdb_be32(block + 168);
        // These cases would make the arithmetic below meaningless: a zero factor gives an empty
        // partition, and high below low would wrap in unsigned subtraction.
        if (surfaces == 0 || per_track == 0 || high < low) {
            return disk_failure(Kind::Damaged,
                                fmt::format("Partition '{}' describes an impossible geometry.", partition.name));
        }
        // Cylinders become blocks, and the last cylinder is included, hence the + 1. With 2
        // surfaces, 11 blocks per track and cylinders 2 to 79, the partition starts at block 44
        // and holds 22 * 78 = 1716 blocks.
        partition.first_block = low * surfaces * per_track;
        partition.block_count = surfaces * per_track * (high - low + 1);
        // The size is stored in longs, so 128 means 512 bytes. A sectors-per-block value of 0 is
        // treated as 1.
        partition.block_size = rdb_be32(block + 132) * 4u * std::max<std::uint32_t>(sectors_per_block, 1);
        std::copy_n(block + 192, 4, partition.dos_type.begin());
        partitions.push_back(std::move(partition));
        next = rdb_be32(block + 16);
    }
    return std::optional(std::move(partitions));
}

// Checks that the window holds a readable filesystem. The returned Volume owns the open image, so
// the descriptor lives as long as it does.
Result<Volume> mount(const std::filesystem::path& path, std::uint64_t first_block, std::uint64_t block_count) {
    if (block_count < 3) {
        return disk_failure(Kind::Unusable, "The volume is too small to hold a filesystem.");
    }
    auto device = TAMLORE_TRY(open_device(path, first_block, block_count));
    auto volume = ffs::open_volume(device);
    if (!volume) {
        return disk_failure(Kind::Unusable, fmt::format("{} does not contain an Amiga filesystem we can read ({}).",
                                                        core::path_text(path), ffs::text(volume.error())));
    }
    return Volume{std::move(device), decode_latin1(volume->name), filesystem_label(volume->flags), volume->root};
}

// Returns the whole folder or an error, never a partial listing: if reading stops halfway, the
// entries found so far are dropped.
Result<std::vector<DirEntry>> list(const std::filesystem::path& path, std::uint64_t first_block,
                                   std::uint64_t block_count, std::uint32_t folder_block) {
    auto volume = TAMLORE_TRY(mount(path, first_block, block_count));
    if (auto again = ffs::open_volume(volume.device); !again) {
        return disk_failure(Kind::Unusable, std::string(ffs::text(again.error())));
    }
    auto folder = ffs::FolderReader::open(volume.device, folder_block);
    if (!folder) {
        return disk_failure(Kind::Damaged, fmt::format("This folder cannot be read ({}).", ffs::text(folder.error())));
    }
    std::vector<DirEntry> entries;
    // Header blocks already met. A damaged folder whose chain loops would otherwise be listed
    // without end.
    std::unordered_set<std::uint32_t> seen;
    while (true) {
        auto next = folder->next();
        if (!next) {
            return disk_failure(Kind::Damaged,
                                fmt::format("This folder stops being readable ({}).", ffs::text(next.error())));
        }
        // An empty optional marks the regular end of the folder.
        if (!*next) {
            return entries;
        }
        const ffs::RawEntry& raw = **next;
        if (!seen.insert(raw.header).second) {
            return disk_failure(Kind::Damaged, "This folder lists the same block twice; the image is damaged.");
        }
        DirEntry entry;
        // A file link counts as a file. What is neither a file nor a kind of link named here is
        // taken as a folder.
        entry.kind = raw.secondary_type == ffs::st_file || raw.secondary_type == ffs::st_file_link ? EntryKind::File
                     : raw.secondary_type == ffs::st_soft_link                                     ? EntryKind::Link
                                                               : EntryKind::Directory;
        if (entry.kind == EntryKind::File) {
            entry.size = raw.size;
        }
        // Reverses the on-disk time: 1 day, 62 minutes and 175 ticks are 90123 seconds, plus the
        // offset to 1978. Fractions of a second are dropped, and no time zone is applied.
        const std::int64_t t =
            std::int64_t{raw.days} * 86400 + std::int64_t{raw.minutes} * 60 + raw.ticks / 50 + 252460800;
        if (t > 0) {
            entry.modified = t;
        }
        // The raw bytes are kept beside the readable name because child finds entries by them.
        entry.raw_name = raw.name;
        entry.name = decode_latin1(raw.name);
        entry.header_block = raw.header;
        entries.push_back(std::move(entry));
    }
}

// Lists the folder again and compares the raw bytes, so upper and lower case differ and the name
// must come from raw_name, not from the decoded text.
Result<DirEntry> child(const std::filesystem::path& path, std::uint64_t first_block, std::uint64_t block_count,
                       std::uint32_t folder_block, std::string_view name) {
    auto entries = TAMLORE_TRY(list(path, first_block, block_count, folder_block));
    for (auto& entry : entries) {
        if (entry.raw_name == name) {
            return std::move(entry);
        }
    }
    return disk_failure(Kind::Missing, fmt::format("'{}' is no longer in this folder.", decode_latin1(name)));
}

// Follows raw names down from start_block and returns the block of the last folder, or start_block
// itself when there are no components. Each step lists a whole folder, and the limit of 64 bounds
// that work. A link on the way is refused like a file.
Result<std::uint32_t> walk(const std::filesystem::path& path, std::uint64_t first_block, std::uint64_t block_count,
                           std::uint32_t start_block, const std::vector<std::string>& components) {
    if (components.size() > 64) {
        return disk_failure(Kind::Damaged, "This folder is nested too deeply to open.");
    }
    std::uint32_t current = start_block;
    for (const auto& component : components) {
        auto found = TAMLORE_TRY(child(path, first_block, block_count, current, component));
        if (found.kind != EntryKind::Directory) {
            return disk_failure(Kind::Missing, fmt::format("'{}' is not a folder.", found.name));
        }
        current = found.header_block;
    }
    return current;
}

Result<FileStream> open_file(const std::filesystem::path& path, std::uint64_t first_block, std::uint64_t block_count,
                             const DirEntry& entry) {
    auto device = TAMLORE_TRY(open_device(path, first_block, block_count));
    auto volume = ffs::open_volume(device);
    if (!volume) {
        return disk_failure(Kind::Unusable, std::string(ffs::text(volume.error())));
    }
    // Opened only as a test, so that an unreadable file is reported here. The copying thread opens
    // its own reader and has no way to return an error.
    if (auto file = ffs::FileReader::open(device, *volume, entry.header_block); !file) {
        return disk_failure(Kind::Missing, fmt::format("This file cannot be read ({}).", ffs::text(file.error())));
    }
    // A socket pair rather than a pipe: its writes take MSG_NOSIGNAL, so a consumer that stops reading
    // never sends SIGPIPE to the program.
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return disk_io_failure(path, errno);
    }
    // Both ends get an owner at once, so a failure to start the thread closes them.
    core::UniqueFd reader(ends[0]);
    core::UniqueFd writer(ends[1]);
    ::shutdown(reader.get(), SHUT_WR);
    // The thread constructor throws when the system cannot start another thread. Nobody joins the
    // thread; it ends when the file is copied, reading fails or the reader goes away.
    try {
        std::thread(copy_into_pipe, path, first_block, block_count, entry.header_block, std::move(writer)).detach();
    } catch (const std::system_error& error) {
        return disk_io_failure(path, error.code().value());
    }
    return FileStream(entry.name, entry.size.value_or(0), std::move(reader));
}

// Returns the bytes read, or 0 at the end of a complete file. The buffer must not be empty,
// because a count of 0 is taken as the end of the stream.
std::expected<std::size_t, std::string> FileStream::read(std::span<std::uint8_t> buffer) {
    // Makes the failure lasting: later calls report it again instead of reading on.
    const auto stopped = [&] {
        broken_ = true;
        return std::unexpected(
            fmt::format("'{}' stops after {} of {} bytes; the image is damaged.", name_, received_, size_));
    };
    if (broken_) {
        return stopped();
    }
    while (true) {
        const ssize_t got = ::read(pipe_.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::unexpected(std::generic_category().message(errno));
        }
        const auto count = static_cast<std::size_t>(got);
        // Data is accepted while the total stays within the promised size, and the end only when
        // the total equals it. For a size of 100, an end after 96 bytes is damage, and so is a
        // 101st byte.
        if ((count > 0 && received_ + count <= size_) || (count == 0 && received_ == size_)) {
            received_ += count;
            return count;
        }
        return stopped();
    }
}

} // namespace file_manager::amiga_disk

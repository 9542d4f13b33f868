#pragma once

#include "transfer/limits.hpp"

#include <core/unique_fd.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The client of the Apollo's file server (ApolloExplorerSrv) and its message protocol.
namespace transfer::apollo {

inline constexpr std::uint16_t server_port = 30302;
inline constexpr std::size_t message_limit = 34816;
inline constexpr std::size_t listing_limit = 174080;
inline constexpr std::size_t chunk_size = 32768;

struct ApolloError {
    enum class Kind {
        Invalid,
        Resolve,
        Connect,
        StoppedAnswering,
        Protocol,
        Refused,
        ShortWrite,
        NotFound,
        DeleteFailed,
        Io
    };
    Kind kind = Kind::Io;
    // Invalid and Refused: the text; Resolve: the host; Connect: the address; StoppedAnswering: the activity;
    // Protocol: what was expected; NotFound and DeleteFailed: the path.
    std::string text;
    std::optional<std::string> error; // the system's text (Resolve, Connect, Io)
    int code = 0;                     // the errno behind it, so callers can tell a refused connection
    std::uint32_t number = 0;         // Protocol: the number received
    std::uint64_t total = 0;          // ShortWrite
    std::uint64_t confirmed = 0;      // ShortWrite
    std::uint16_t delete_code = 0;    // DeleteFailed

    std::string message() const;
};

template <typename T> using Result = std::expected<T, ApolloError>;

struct DirEntry {
    std::string name;       // the Latin-1 name as UTF-8 text
    std::string name_bytes; // the bytes as received
    std::uint32_t size = 0;
    bool is_dir = false;
    bool operator==(const DirEntry&) const = default;
};

using Version = std::array<std::uint8_t, 3>;

// Takes the next downloaded bytes; an error text ends the download.
using ByteWriter = std::function<std::expected<void, std::string>(std::string_view bytes)>;
// Fills the buffer exactly with the next bytes to upload; an error text (a short source included) ends it.
using ByteReader = std::function<std::expected<void, std::string>(std::span<char> buffer)>;

// One session with the file server, on the port it assigned to this client. Operations run one after another;
// after an error the session should not be used again.
class Connection {
  public:
    static Result<Connection> open(std::string_view host, const Limits& limits);

    Result<Version> version();
    Result<std::vector<std::string>> volumes();
    Result<std::vector<DirEntry>> list_dir(std::string_view path);
    Result<void> make_dir(std::string_view path);
    Result<void> delete_file(std::string_view path);
    Result<void> delete_dir(std::string_view path);
    Result<std::uint64_t> get_file_to(std::string_view path, const ByteWriter& writer);
    Result<std::uint64_t> put_file_from(std::string_view path, std::uint64_t size, const ByteReader& reader);
    Result<std::uint64_t> put_file(std::string_view path, std::string_view bytes);

  private:
    struct Message {
        std::uint32_t type = 0;
        std::string payload;
    };

    Connection(core::UniqueFd fd, const Limits& limits) : fd_(std::move(fd)), limits_(limits) {}
    static Result<Message> read_message(int fd, const Limits& limits, std::string_view activity, std::size_t limit);
    Result<void> send(std::uint32_t type, std::string_view payload, std::string_view activity);
    Result<Message> read_message_up_to(std::string_view activity, std::size_t limit);
    Result<void> expect_ack(std::string_view what, std::string_view activity);
    Result<void> send_delete(const std::string& path, std::int32_t kind, std::string_view activity);
    Result<Message> read_delete_report(std::string_view activity);

    core::UniqueFd fd_;
    Limits limits_;
};

// The volume an Amiga path names: the text before its first colon, when there is one and it is not empty.
std::optional<std::string> volume_of(std::string_view path);

// The path as the server reads it: Latin-1 bytes and a NUL; refused when it names no volume, holds a character
// outside 32 to 255 or is longer than 255 bytes.
Result<std::string> encode_remote_path(std::string_view path);

} // namespace transfer::apollo

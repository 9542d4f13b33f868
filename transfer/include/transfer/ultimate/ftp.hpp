#pragma once

// The small blocking FTP client the C64 Ultimate's storage is reached through: anonymous login, binary
// mode, passive data connections, MLSD/MLST listings and a pool of idle logged-in controls per device.
// Every wait is bounded: a reply must arrive whole within its limit, and lines, line counts and listing
// data are capped, so a peer that trickles or floods cannot hold a worker for ever.

#include <core/unique_fd.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace transfer::ultimate::ftp {

inline constexpr std::size_t max_line_bytes = 8192;
inline constexpr std::size_t max_reply_lines = 1000;
inline constexpr std::size_t max_listing_bytes = 32u << 20;
inline constexpr std::size_t max_idle_controls = 2;

struct FtpError {
    enum class Kind : std::uint8_t {
        Unavailable,      // no usable connection: unreachable, lost, not an FTP server, login refused
        PermissionDenied, // a password is set, or the server answered 530
        Refused,          // the server refused a command
        Failed,           // a transfer broke off or did not complete
        Stopped,          // the caller's stop flag ended the wait
    };
    Kind kind = Kind::Failed;
    std::string message;
};

template <typename T> using Result = std::expected<T, FtpError>;
using Status = std::expected<void, FtpError>;

struct Timeouts {
    std::chrono::milliseconds connect{5000};
    std::chrono::milliseconds control{15000}; // a whole reply, or one write
    std::chrono::milliseconds data{30000};    // a whole listing; each wait of a download
    // An idle control given back this recently is leased again without a "NOOP" check: the command it just
    // finished proved it alive, and the files of one transfer follow each other closer than that.
    std::chrono::milliseconds trusted_idle{1000};
};

struct Reply {
    std::uint16_t code = 0;
    std::vector<std::string> lines;
    // The code, one blank and the first line.
    std::string text() const;
};

class Control {
  public:
    static Result<std::pair<Control, std::string>> connect(const std::string& host, std::uint16_t port,
                                                           Timeouts timeouts = {});
    Control(Control&&) noexcept = default;
    Control& operator=(Control&&) noexcept;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    ~Control();

    const std::string& host() const { return host_; }
    bool lost() const { return lost_; }
    void mark_lost() { lost_ = true; }
    const Timeouts& timeouts() const { return timeouts_; }

    // `verb` carries its own trailing blank when an argument follows.
    Result<Reply> command(std::string_view verb, std::string_view argument = {});
    Result<Reply> read_reply();
    FtpError refused(const Reply& reply, std::string_view action, std::string_view path) const;
    Result<core::UniqueFd> open_data();

  private:
    Control(std::string host, core::UniqueFd socket, Timeouts timeouts)
        : host_(std::move(host)), socket_(std::move(socket)), timeouts_(timeouts) {}
    Result<std::string> read_line(std::chrono::steady_clock::time_point deadline);
    FtpError lose(std::string detail);
    void close();

    std::string host_;
    core::UniqueFd socket_;
    Timeouts timeouts_;
    std::string buffer_;
    std::size_t buffer_start_ = 0;
    bool lost_ = false;
};

class Pool;

class Lease {
  public:
    Lease(Control control, std::shared_ptr<Pool> pool) : control_(std::move(control)), pool_(std::move(pool)) {}
    Lease(Lease&&) noexcept = default;
    Lease& operator=(Lease&&) noexcept = default;
    ~Lease();
    Control& control() { return *control_; }
    Control* operator->() { return &*control_; }

  private:
    std::optional<Control> control_;
    std::shared_ptr<Pool> pool_;
};

class Pool : public std::enable_shared_from_this<Pool> {
  public:
    static std::shared_ptr<Pool> make(std::string host, std::uint16_t port, Timeouts timeouts = {},
                                      std::optional<Control> first = std::nullopt);
    Result<Lease> lease();
    void give_back(Control control);
    const std::string& host() const { return host_; }
    std::size_t idle_count() const;

  private:
    Pool(std::string host, std::uint16_t port, Timeouts timeouts)
        : host_(std::move(host)), port_(port), timeouts_(timeouts) {}
    std::string host_;
    std::uint16_t port_;
    struct Idle {
        Control control;
        std::optional<std::chrono::steady_clock::time_point> since; // given back then; none: never leased
    };
    Timeouts timeouts_;
    mutable std::mutex lock_;
    std::vector<Idle> idle_;
};

struct Listed {
    enum class Kind : std::uint8_t { File, Directory, Other };
    std::optional<std::chrono::sys_seconds> modified;
    std::uint64_t size = 0;
    Kind kind = Kind::Other;
    bool self_or_parent = false; // type=cdir or type=pdir
};

std::optional<std::pair<std::string, Listed>> parse_mlsd_line(std::string_view line);

// MLST of one path: the facts, none when absent (501 or 550, or 250 without a parsable line).
Result<std::optional<Listed>> mlst(Control& control, std::string_view path);
// MLST of the pattern "folder/*": the name on the reply's first fact line, an empty name when none parses,
// none when the server answers that nothing matches.
Result<std::optional<std::string>> first_hidden_name(Control& control, std::string_view folder);

// Reads a data connection to its end, at most `max_listing_bytes` within one data limit.
Result<std::string> read_data(Control& control, core::UniqueFd data);

// A file arriving on a data connection after RETR was accepted; the leased control waits for the completion
// reply, which the last read takes.
class Download {
  public:
    Download(Lease lease, core::UniqueFd data) : lease_(std::move(lease)), data_(std::move(data)) {}
    Download(const Download&) = delete;
    Download& operator=(const Download&) = delete;
    ~Download();

    // Bytes read, 0 at the end once the server confirmed the whole file.
    Result<std::size_t> read(std::span<std::uint8_t> buffer);

  private:
    static constexpr double slowest_rate = 16 * 1024; // bytes per second

    std::optional<Lease> lease_;
    core::UniqueFd data_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::uint64_t received_ = 0;
    bool done_ = false;
};

// A file leaving on a data connection after STOR was accepted. `close` ends the data and reads the
// server's verdict on what it stored; the control stays with the caller's lease.
class Upload {
  public:
    explicit Upload(core::UniqueFd data) : data_(std::move(data)) {}

    bool open() const { return static_cast<bool>(data_); }
    // A write waiting for the server to take more gives up (Stopped) soon after `stop` is set.
    void stop_when(std::shared_ptr<const std::atomic<bool>> stop) { stop_ = std::move(stop); }
    Status write(Control& control, std::span<const std::uint8_t> bytes);
    Status close(Control& control);
    // Gives the upload up at once: the data connection is dropped, "ABOR" tells the server to stop taking
    // it, and a "NOOP" after it marks where the replies of the upload and the abort end, so the control
    // can be used again. What the server has stored of the file stays for the caller to remove.
    Status abort(Control& control);

  private:
    core::UniqueFd data_;
    std::shared_ptr<const std::atomic<bool>> stop_;
};

namespace fat_clock {
std::optional<std::chrono::sys_seconds> from_digits(std::string_view text);
std::optional<std::chrono::sys_seconds> timestamp(int year, int month, int day, int hour, int minute, int second);
} // namespace fat_clock

} // namespace transfer::ultimate::ftp

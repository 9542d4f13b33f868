#pragma once

// The small blocking FTP client the C64 Ultimate's storage is reached through: anonymous login, binary
// mode, passive data connections, MLSD/MLST listings and a pool of idle logged-in controls per device.
// Every wait is bounded: a reply must arrive whole within its limit, and lines, line counts and listing
// data are capped, so a peer that trickles or floods cannot hold a worker for ever.

#include <file_manager/sources/provider.hpp>

#include <core/unique_fd.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace file_manager::ftp {

inline constexpr std::size_t max_line_bytes = 8192;
inline constexpr std::size_t max_reply_lines = 1000;
inline constexpr std::size_t max_listing_bytes = 32u << 20;
inline constexpr std::size_t max_idle_controls = 2;

struct Timeouts {
    std::chrono::milliseconds connect{5000};
    std::chrono::milliseconds control{15000}; // a whole reply, or one write
    std::chrono::milliseconds data{30000};    // a whole listing; each wait of a download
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
    ProviderError refused(const Reply& reply, std::string_view action, std::string_view path) const;
    Result<core::UniqueFd> open_data();

  private:
    Control(std::string host, core::UniqueFd socket, Timeouts timeouts)
        : host_(std::move(host)), socket_(std::move(socket)), timeouts_(timeouts) {}
    Result<std::string> read_line(std::chrono::steady_clock::time_point deadline);
    ProviderError lose(std::string detail);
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
    Timeouts timeouts_;
    mutable std::mutex lock_;
    std::vector<Control> idle_;
};

struct Listed {
    std::optional<Timestamp> modified;
    std::uint64_t size = 0;
    EntryKind kind = EntryKind::Other;
    bool self_or_parent = false; // type=cdir or type=pdir
};

std::optional<std::pair<std::string, Listed>> parse_mlsd_line(std::string_view line);

// Reads a data connection to its end, at most `max_listing_bytes` within one data limit.
Result<std::string> read_data(Control& control, core::UniqueFd data);

namespace fat_clock {
std::optional<Timestamp> from_digits(std::string_view text);
std::optional<Timestamp> timestamp(int year, int month, int day, int hour, int minute, int second);
} // namespace fat_clock

} // namespace file_manager::ftp

#pragma once

#include "transfer/http/http.hpp"
#include "transfer/limits.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

// The C64 Ultimate's REST interface under /v1/: one request per operation, one connection per request.
namespace transfer::ultimate {

enum class DiskKind { D64, D71, D81 };

struct DeviceInfo {
    std::string product;
    std::string firmware_version;
    std::string fpga_version;
    std::optional<std::string> core_version;
    std::string hostname;
    std::optional<std::string> unique_id;
    bool operator==(const DeviceInfo&) const = default;
};

struct ApiVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::string text() const;
    bool operator==(const ApiVersion&) const = default;
};

struct DeviceError {
    enum class Kind { Http, PasswordRejected, NotTheApi, Refused, Unexpected, BadPrg };
    Kind kind = Kind::Unexpected;
    http::HttpError http;            // Http
    std::uint16_t status = 0;        // NotTheApi, Refused
    std::vector<std::string> errors; // Refused
    std::string reason;              // Unexpected, BadPrg

    std::string message() const;
};

template <typename T> using Result = std::expected<T, DeviceError>;

// A C64 Ultimate on the network. A plain value: it keeps no connection between operations.
class Device {
  public:
    // A host name or IPv4 address, optionally with ":port" (port 80 otherwise).
    explicit Device(std::string host, Limits limits = {}) : host_(std::move(host)), limits_(limits) {}

    // An empty password leaves the device without one, so no X-Password header is sent.
    Device with_password(std::string password) const;
    Device with_limits(Limits limits) const;

    const std::string& host() const { return host_; }
    const std::optional<std::string>& password() const { return password_; }
    const Limits& limits() const { return limits_; }

    Result<DeviceInfo> info() const;
    Result<ApiVersion> version() const;
    // One of "reset", "reboot", "pause", "resume", "menu_button", "poweroff".
    Result<void> machine(std::string_view action) const;
    Result<void> mount_disk(std::string_view image, DiskKind kind) const;
    Result<void> run_prg(std::string_view program) const;
    Result<void> run_crt(std::string_view cartridge) const;
    Result<void> play_sid(std::string_view tune) const;
    Result<std::string> read_mem(std::uint16_t address, std::uint16_t length) const;
    Result<void> write_mem(std::uint16_t address, std::string_view bytes) const;

    // The same device addressed by the socket address that answers now, so later requests reach the same
    // machine without resolving its name again.
    std::expected<Device, http::HttpError> pinned() const;

  private:
    Result<http::Response> send(std::string_view method, const std::string& path, http::Headers headers,
                                std::string_view body) const;
    Result<http::Response> send_and_check(std::string_view method, const std::string& path, http::Headers headers,
                                          std::string_view body) const;
    Result<std::string> get_json(const std::string& path) const;
    Result<void> post_bytes(const std::string& path, std::string_view bytes) const;

    std::string host_;
    std::optional<std::string> password_;
    Limits limits_;
};

// Judges a reply's status: 2xx passes, 403 is a rejected password, 404 without an errors list is not the API.
Result<http::Response> check(http::Response response);

// A changing request's 2xx reply must carry an empty "errors" list.
Result<void> no_errors(std::string_view body);

// Loads the first program of drive 8 and types RUN: sent after a disk image is mounted.
extern const std::array<std::uint8_t, 83> autostart_program;
std::string_view autostart_bytes();

} // namespace transfer::ultimate

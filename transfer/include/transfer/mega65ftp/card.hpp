#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The MEGA65's SD card through the external mega65_ftp tool: one run of the tool per operation, judged from
// its output.
namespace transfer::mega65ftp {

struct Serial {
    std::string device; // /dev/ttyUSB0
    bool operator==(const Serial&) const = default;
};
struct Ethernet {
    std::optional<std::string> address;
    bool operator==(const Ethernet&) const = default;
};
using Target = std::variant<Serial, Ethernet>;

struct Modified {
    std::int32_t year = 0;
    std::uint32_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool operator==(const Modified&) const = default;
};

struct Entry {
    std::string name; // the long name, or the short one when the long one is empty
    std::string short_name;
    std::uint64_t size = 0;
    std::optional<Modified> modified;
    bool is_dir = false;
    bool operator==(const Entry&) const = default;
};

struct AssetPut {
    std::string local; // an absolute path
    std::string name;  // the file name on the card
};

struct FtpError {
    enum class Kind {
        NoAssets,
        AssetNotFound,
        CannotSend,
        Start,
        NoVerdict,
        NoDirectory,
        NotFound,
        AlreadyExists,
        Incomplete,
        Listing,
        Tool
    };
    Kind kind = Kind::Tool;
    std::string name;   // the path, name or program the error is about; the text of Listing and Tool
    std::string reason; // CannotSend's reason, Start's error
    std::chrono::milliseconds limit{0};
    std::uint64_t on_disk = 0;
    std::uint64_t reported = 0;

    std::string message() const;
};

template <typename T> using Result = std::expected<T, FtpError>;

// What one run of the tool left: its output streams as Latin-1 text and whether it exited with status 0.
struct RunOutput {
    std::string standard_output;
    std::string standard_error;
    bool success = false;
};

class Card {
  public:
    Card(Target target, std::string program, std::chrono::milliseconds limit)
        : target_(std::move(target)), program_(std::move(program)), limit_(limit) {}

    Result<std::vector<Entry>> list(std::string_view directory) const;
    Result<void> make_directory(std::string_view directory, std::string_view name) const;
    // Copies into a fresh file beside `local` and moves it into place only when complete; an existing local
    // file is never written over.
    Result<std::uint64_t> get(std::string_view directory, std::string_view name, std::string_view local) const;
    Result<void> put(std::string_view directory, std::string_view local, std::string_view name) const;
    Result<void> delete_entry(std::string_view directory, std::string_view name, bool yes) const;
    Result<void> rename(std::string_view directory, std::string_view old_name, std::string_view new_name) const;

    // Starts the tool with the target's arguments and the commands, and waits for it within the limit.
    Result<RunOutput> run(const std::vector<std::string>& commands, bool yes) const;

    // Runs the tool and judges its output.
    Result<RunOutput> run_judged(const std::vector<std::string>& commands, bool yes) const;

  private:
    // The cd command and one command of the verb with the quoted names.
    Result<std::vector<std::string>> in_directory(std::string_view directory, std::string_view verb,
                                                  const std::vector<std::string_view>& names) const;

    Target target_;
    std::string program_;
    std::chrono::milliseconds limit_;
};

// Copies the assets to the card root with one run of the tool over ethernet; the message for the user.
Result<std::string> put_assets(const std::string& program, const std::optional<std::string>& address,
                               const std::vector<AssetPut>& assets, std::chrono::milliseconds limit);

// Quoting and the tests behind it: every refusal comes before the tool runs.
Result<std::string> card_name(std::string_view name);
Result<std::string> local_path(std::string_view path);
Result<std::string> enter(std::string_view directory);
Result<std::string> command(const std::vector<std::string_view>& words);

// Judging the tool's output.
Result<void> verdict(const RunOutput& output);
Result<std::uint64_t> downloaded_bytes(std::string_view standard_output, std::string_view name);
Result<std::vector<Entry>> listing(std::string_view standard_output);

// The lines of a text split at LF and CR, trimmed, without empty ones.
std::vector<std::string_view> output_lines(std::string_view text);

} // namespace transfer::mega65ftp

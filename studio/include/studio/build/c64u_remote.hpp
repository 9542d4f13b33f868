#pragma once

#include <studio/build/contract.hpp>

#include <transfer/ultimate/device.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The buttons of a C64 Ultimate on the network, and Clean Start: pause, power-on RAM pattern written, read
// back and repaired once, then reset.
namespace studio::build::c64u_remote {

enum class Action : std::uint8_t { Reset = 0, Reboot, MenuButton, Pause, Resume, PowerOff, CleanStart };
inline constexpr std::uint8_t action_count = 7;

// The menu label, the label in messages, the verb of the waiting notice.
std::string_view menu_label(Action action);
std::string_view message_label(Action action);
std::string_view verb(Action action);

// An inclusive address range.
struct Range {
    std::uint16_t first;
    std::uint16_t last;
};

// One memory range to write: its start and its bytes.
struct Fill {
    std::uint16_t start = 0;
    std::string bytes;
    bool operator==(const Fill&) const = default;
};

struct Difference {
    std::uint16_t address = 0;
    std::uint8_t expected = 0;
    std::uint8_t read = 0;
    bool operator==(const Difference&) const = default;
};

// The outcome of one action: done, a byte that stayed wrong, or the device's error; failures say whether
// the machine was left paused.
struct Outcome {
    struct Done {};
    struct Mismatch {
        Difference difference;
    };
    struct Failed {
        transfer::ultimate::DeviceError error;
        bool left_paused = false;
    };
    std::variant<Done, Mismatch, Failed> value;
};

// The byte the C64's RAM holds at an address after power-on.
std::uint8_t power_on_byte(std::uint16_t address);

std::vector<Fill> fills(const std::vector<Range>& ranges);

// The first address of the range whose byte differs from the power-on pattern; only the bytes that came back
// are compared.
std::expected<std::optional<Difference>, transfer::ultimate::DeviceError>
first_difference(const transfer::ultimate::Device& device, Range range);

// Runs one action; blocking, on the action's own thread.
Outcome run(const std::string& host, const std::optional<std::string>& password, Action action);

struct Report {
    std::string text;
    Tone tone = Tone::Good;
    std::uint8_t paused = 2; // 0 running, 1 paused, 2 unchanged
    bool operator==(const Report&) const = default;
};

Report report(Action action, const std::string& host, const Outcome& outcome);

} // namespace studio::build::c64u_remote

/*
 * Sends machine commands to a C64 Ultimate over HTTP and words the result for the user. run pins
 * the device, then sends a single request, a reset and resume pair, or the clean start, which
 * pauses the machine, fills its RAM, reads parts of it back, and then resets and resumes.
 * power_on_byte supplies both the bytes written and the bytes expected, so fill and check cannot
 * drift apart. The Outcome says done, mismatch or failed, and a failure also records whether the
 * machine was left paused, which report passes on as advice.
 */
#include <studio/build/c64u_remote.hpp>

#include <core/try.hpp>

#include <array>
#include <fmt/format.h>

namespace studio::build::c64u_remote {

namespace {

using transfer::ultimate::Device;
using transfer::ultimate::DeviceError;

// verb is worded to stand before a device name, as in "pressing the menu button of". menu and
// message differ only where the menu entry ends in an ellipsis.
struct ActionRow {
    std::string_view menu;
    std::string_view message;
    std::string_view verb;
};

// Indexed by the numeric value of Action, as is the requests table in run. A new or moved action
// needs its row at the same place in both.
constexpr std::array<ActionRow, action_count> action_rows = {{
    {"Reset", "Reset", "resetting"},
    {"Reboot", "Reboot", "rebooting"},
    {"Menu Button", "Menu Button", "pressing the menu button of"},
    {"Pause", "Pause", "pausing"},
    {"Resume", "Resume", "resuming"},
    {"Power Off…", "Power Off", "powering off"},
    {"Clean Start", "Clean Start", "clean-starting"},
}};

constexpr std::array<std::uint8_t, 16> pattern = {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF,
                                                  0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00};

// Written, both ends included; $0000-$0001 and the I/O area $D000-$DFFF are never touched.
const std::vector<Range> filled_ranges = {{0x0002, 0xCFFF}, {0xE000, 0xFFFF}};
// The two checks leave out $A000-$BFFF and $E000-$FFFF, which are filled all the same. On a C64
// the BASIC and KERNAL ROMs normally cover that RAM for reads, so reading it back may not show
// what was written.
constexpr Range first_check{0x0002, 0x9FFF};
constexpr Range second_check{0xC000, 0xCFFF};

constexpr std::string_view kind_label = "C64 Ultimate";

// The start is compared first, so the subtraction cannot go below zero. Taking the offset also
// avoids an end address past 16 bits: in the fill from $E000 with 0x2000 bytes, $FFFF has offset
// 0x1FFF and is inside.
bool contains(const Fill& fill, std::uint16_t address) {
    return address >= fill.start && static_cast<std::size_t>(address - fill.start) < fill.bytes.size();
}

Outcome failed(DeviceError error, bool left_paused) {
    return Outcome{Outcome::Failed{std::move(error), left_paused}};
}

// Power off waits only 3 s for a reply, since the device may be gone before it can answer; run
// takes that silence as success.
transfer::Limits limits_for(Action action) {
    transfer::Limits limits;
    limits.connect = std::chrono::seconds(3);
    limits.write = std::chrono::seconds(10);
    limits.read = action == Action::PowerOff ? std::chrono::seconds(3) : std::chrono::seconds(10);
    return limits;
}

// Writes the fill that holds the address again, then checks the range once more.
std::expected<std::optional<Difference>, DeviceError> repair(const Device& device, const std::vector<Fill>& written,
                                                             std::uint16_t address, Range range) {
    for (const auto& fill : written) {
        if (contains(fill, address)) {
            TAMLORE_TRY_VOID(device.write_mem(fill.start, fill.bytes));
            break;
        }
    }
    return first_difference(device, range);
}

// The pause keeps the running program from changing RAM between write and check. Nothing resumes
// the machine on an early return, so each failure after the pause is marked as left paused.
Outcome clean_start(const Device& device) {
    if (auto paused = device.machine("pause"); !paused)
        return failed(paused.error(), false);
    const auto written = fills(filled_ranges);
    for (const auto& fill : written) {
        if (auto wrote = device.write_mem(fill.start, fill.bytes); !wrote)
            return failed(wrote.error(), true);
    }
    for (const auto range : {first_check, second_check}) {
        auto found = first_difference(device, range);
        if (!found)
            return failed(found.error(), true);
        if (*found) {
            // The range's first address picks the fill to send again. Both checked ranges lie in
            // the fill from $0002 to $CFFF, so either one causes all 0xCFFE bytes of it to be
            // rewritten, not just the differing ones.
            auto again = repair(device, written, range.first, range);
            if (!again)
                return failed(again.error(), true);
            if (*again)
                return Outcome{Outcome::Mismatch{**again}};
        }
    }
    // Reset goes first, so the paused program does not run on over the freshly filled RAM.
    for (const auto* request : {"reset", "resume"}) {
        if (auto sent = device.machine(request); !sent)
            return failed(sent.error(), true);
    }
    return Outcome{Outcome::Done{}};
}

std::string hex2(std::uint8_t byte) {
    return fmt::format("{:02X}", byte);
}

} // namespace

std::string_view menu_label(Action action) {
    return action_rows[static_cast<std::size_t>(action)].menu;
}
std::string_view message_label(Action action) {
    return action_rows[static_cast<std::size_t>(action)].message;
}
std::string_view verb(Action action) {
    return action_rows[static_cast<std::size_t>(action)].verb;
}

// The pattern repeats every 16 bytes and is inverted in every second block of 256. $0002 takes
// entry 2, which is FF; $0102 takes the same entry, but bit $100 is set, so it becomes 00.
std::uint8_t power_on_byte(std::uint16_t address) {
    const std::uint8_t base = pattern[address % 16];
    return (address & 0x100) ? static_cast<std::uint8_t>(~base) : base;
}

std::vector<Fill> fills(const std::vector<Range>& ranges) {
    std::vector<Fill> made;
    for (const auto range : ranges) {
        Fill fill{range.first, {}};
        // The counter is 32 bits wide because a 16-bit one would wrap from $FFFF to 0 and never
        // get past range.last.
        for (std::uint32_t address = range.first; address <= range.last; ++address)
            fill.bytes.push_back(static_cast<char>(power_on_byte(static_cast<std::uint16_t>(address))));
        made.push_back(std::move(fill));
    }
    return made;
}

std::expected<std::optional<Difference>, DeviceError> first_difference(const Device& device, Range range) {
    // Both ends belong to the range, hence the added 1: $C000-$CFFF gives 0x1000. The request
    // takes a 16-bit length, so larger values are capped below.
    const auto length = static_cast<std::uint32_t>(range.last - range.first) + 1;
    const auto read =
        TAMLORE_TRY(device.read_mem(range.first, static_cast<std::uint16_t>(std::min<std::uint32_t>(length, 0xFFFF))));
    for (std::size_t i = 0; i < read.size() && i < length; ++i) {
        const auto address = static_cast<std::uint16_t>(range.first + i);
        const auto got = static_cast<std::uint8_t>(read[i]);
        if (got != power_on_byte(address))
            return Difference{address, power_on_byte(address), got};
    }
    return std::nullopt;
}

Outcome run(const std::string& host, const std::optional<std::string>& password, Action action) {
    Device device(host, limits_for(action));
    if (password)
        device = device.with_password(*password);
    auto pinned = device.pinned();
    // Pinning gives a bare HTTP error, wrapped here to fit DeviceError. No machine command has
    // been sent yet, so the machine was not left paused by this run.
    if (!pinned)
        return failed(DeviceError{.kind = DeviceError::Kind::Http, .http = pinned.error()}, false);
    const Device& reached = *pinned;
    switch (action) {
    case Action::CleanStart:
        return clean_start(reached);
    case Action::Reset:
        // The resume matters when the machine was paused beforehand: report advises Reset after a
        // clean start that broke off, and a reset alone would not lift the pause.
        for (const auto* request : {"reset", "resume"}) {
            if (auto sent = reached.machine(request); !sent)
                return failed(sent.error(), false);
        }
        return Outcome{Outcome::Done{}};
    case Action::PowerOff:
        // A device that switches off before replying looks like NoAnswer, so that counts as done;
        // other errors still fail.
        if (auto sent = reached.machine("poweroff");
            !sent && !(sent.error().kind == DeviceError::Kind::Http &&
                       sent.error().http.kind == transfer::http::HttpError::Kind::NoAnswer))
            return failed(sent.error(), false);
        return Outcome{Outcome::Done{}};
    default:
        break;
    }
    // Clean start has no single request and returned above, as did Reset and Power Off; their
    // entries only keep the index in step with Action.
    static constexpr std::array<std::string_view, action_count> requests = {
        "reset", "reboot", "menu_button", "pause", "resume", "poweroff", ""};
    if (auto sent = reached.machine(requests[static_cast<std::size_t>(action)]); !sent)
        return failed(sent.error(), false);
    return Outcome{Outcome::Done{}};
}

Report report(Action action, const std::string& host, const Outcome& outcome) {
    if (std::holds_alternative<Outcome::Done>(outcome.value)) {
        switch (action) {
        case Action::Reset:
            return {fmt::format("{} reset ({})", kind_label, host), Tone::Good, 0};
        case Action::Reboot:
            return {fmt::format("{} rebooted ({})", kind_label, host), Tone::Good, 0};
        case Action::MenuButton:
            return {fmt::format("{} menu button pressed ({}) — press it again to leave the menu", kind_label, host),
                    Tone::Good, 2};
        case Action::Pause:
            return {fmt::format("{} paused ({})", kind_label, host), Tone::Good, 1};
        case Action::Resume:
            return {fmt::format("{} resumed ({})", kind_label, host), Tone::Good, 0};
        case Action::PowerOff:
            return {fmt::format("{} powered off ({}) — switching it on again takes the rocker", kind_label, host),
                    Tone::Good, 0};
        case Action::CleanStart:
            return {fmt::format("{} clean start ({}): power-on RAM written and verified, then reset", kind_label, host),
                    Tone::Good, 0};
        }
    }
    std::string text;
    // True for a mismatch, which comes only from clean_start and leaves the machine paused. A
    // failure brings its own flag.
    bool left_paused = true;
    if (const auto* mismatch = std::get_if<Outcome::Mismatch>(&outcome.value)) {
        const auto& d = mismatch->difference;
        text = fmt::format("{} ({}) refused {}: ${:04X} read back {}, not {}, after a second fill — not reset",
                           kind_label, host, message_label(action), d.address, hex2(d.read), hex2(d.expected));
    } else {
        const auto& failure = std::get<Outcome::Failed>(outcome.value);
        text = fmt::format("{} ({}) refused {}: {}", kind_label, host, message_label(action), failure.error.message());
        left_paused = failure.left_paused;
    }
    if (left_paused)
        text += "; the machine is paused — Reset or Clean Start again";
    return {std::move(text), Tone::Failure, static_cast<std::uint8_t>(left_paused ? 1 : 2)};
}

} // namespace studio::build::c64u_remote

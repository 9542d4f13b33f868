#pragma once

// The small records the file manager's application state is made of: the one open dialog, the
// disconnect question, the places picker, the close flags and the cards. `App` (app.hpp) holds them.

#include <file_manager/app/bounded_job.hpp>
#include <file_manager/app/run/run_choices.hpp>
#include <file_manager/config/notice.hpp>
#include <file_manager/pane/pane_id.hpp>
#include <file_manager/sources/local_provider.hpp>
#include <file_manager/sources/provider.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace file_manager::app {

inline Notice attention(std::string text) {
    return Notice{std::move(text), NoticeTone::Attention};
}
inline Notice failure(std::string text) {
    return Notice{std::move(text), NoticeTone::Failure};
}

// The full-window cards; at most one is shown.
enum class Card : std::uint8_t {
    Shortcuts = 0,
    Settings = 1,
    Connections = 2,
    About = 3,
    Licences = 4,
    RunPrompt = 5,
    Hex = 6,
    None = 0xFF,
};

enum class ConnectionsSection : std::uint8_t { Sshfs = 0, Ultimate = 1, Apollo = 2, Mega65 = 3 };

enum class DockTab : std::uint8_t { Notices = 0, Queue = 1 };

// The modifier bits the toolkit reports, in the layout the file manager stores.
namespace modifier_bits {
inline constexpr std::uint32_t shift = 1u << 2;
inline constexpr std::uint32_t control = 1u << 5;
inline constexpr std::uint32_t alt = 1u << 8;
inline constexpr std::uint32_t command = 1u << 11;
} // namespace modifier_bits

struct Size {
    float width = 0.0f;
    float height = 0.0f;
    friend bool operator==(const Size&, const Size&) = default;
};
struct Point {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const Point&, const Point&) = default;
};
struct Bounds {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    friend bool operator==(const Bounds&, const Bounds&) = default;
};

// Where a pane's list was last scrolled to; a list that never reported shows its top, and until it
// reports its height the window's height stands for it.
struct PaneScroll {
    float offset = 0.0f;
    std::optional<float> viewport_height;
    friend bool operator==(const PaneScroll&, const PaneScroll&) = default;
};

// A column divider being dragged.
struct ColumnResize {
    std::uint8_t column = 0;
    float start_x = 0.0f;
    float start_width = 0.0f;
};

// "Go to Bookmark or Recent".
struct Picker {
    std::string filter;
    std::size_t highlight = 0;
};

// The quit question: `prompt` shows it; `pending` finishes the close once nothing blocks it.
struct CloseFlags {
    bool prompt = false;
    bool pending = false;
};

enum class CreateKind : std::uint8_t { File = 0, Folder = 1, DiskImage = 2 };
enum class DeleteMode : std::uint8_t { Trash = 0, Permanent = 1, Unsupported = 2 };
enum class TransferAction : std::uint8_t { Copy = 0, Move = 1 };
// No file-type question: nothing goes into a disk image without a type of its own.
inline constexpr std::uint8_t no_file_type = 0xFF;

namespace dialog {
struct Create {
    LocationId location;
    CreateKind kind = CreateKind::File;
    PaneId pane = PaneId::Left;
    std::string name;
    std::string disk_name;
    std::string disk_id = "ZK";
    std::uint8_t image_format = 0; // 0 D64, 1 D81, 2 ADF
    std::uint8_t filesystem = 0;   // 0 OFS, 1 FFS
    // Why Create was refused, shown beside the field at fault until the fields change.
    std::optional<NewImageRefusal> refusal;
};
struct Rename {
    Entry entry;
    std::string name;
    PaneId pane = PaneId::Left;
};
struct Delete {
    std::vector<Entry> entries;
    PaneId pane = PaneId::Left;
    DeleteMode mode = DeleteMode::Trash;
};
struct Transfer {
    std::vector<Entry> entries;
    Location destination;
    PaneId pane = PaneId::Left;
    TransferAction action = TransferAction::Copy;
    std::uint8_t file_type = no_file_type; // otherwise 0 PRG, 1 SEQ, 2 USR
};
} // namespace dialog

using MutationDialog = std::variant<dialog::Create, dialog::Rename, dialog::Delete, dialog::Transfer>;

namespace disconnect {
struct Mount {
    std::filesystem::path root;
    std::optional<Notice> status;
    bool busy = false;
};
struct Retro {
    std::string id;
    std::optional<Notice> status;
};
} // namespace disconnect

using DisconnectPrompt = std::variant<disconnect::Mount, disconnect::Retro>;

// A run's job that may wait on the shared set-up or the keychain. At most one runs: a newer request
// replaces it, and an answer that comes for a replaced or left request is dropped.
struct PendingRun {
    std::uint64_t ticket = 0;
    std::string request;         // the same request is not started again while this one waits
    bool answers_prompt = false; // the open prompt stays until the answer comes; closing it leaves the run
    std::string late;            // the notice when the time limit passes
    std::shared_ptr<background::Gate> gate;
};

// What the run flow keeps between messages: the question it waits on.
struct RunState {
    std::optional<run_choices::RunPrompt> prompt;
    std::optional<PendingRun> pending;
    std::uint64_t tickets = 0;
    // The look at the set-up that decides which emulator's settings Set up opens.
    std::optional<background::Wanted> settings_look;
    // The program that hands a file to its default application, started directly (never through a
    // shell or a search of PATH, where a planted "xdg-open" would run instead).
    std::filesystem::path opener = "/usr/bin/xdg-open";
};

} // namespace file_manager::app

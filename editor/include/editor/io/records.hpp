#pragma once

// The records through which the editor asks its host for file reads and writes and gets the answers.
// The editor never touches the file system itself: every request carries a ticket, and the editor
// remembers why it asked under that ticket.

#include <editor/fs_agent/protocol.hpp>
#include <editor/save_agent/save_agent.hpp>

#include <text/text_document.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace editor::io {

using IoTicket = std::uint64_t;
using DocumentId = std::uint64_t;
using PaneId = std::uint32_t;
using fs_agent::TimeFact;

// A document's content: editable text, or raw bytes shown by the byte view and never edited as text.
struct ByteContent {
    std::string bytes;
};
using DocumentContent = std::variant<text::TextDocument, ByteContent>;

namespace load {
struct Loading {};
struct Loaded {};
struct Failed {
    std::string message;
};
} // namespace load
using LoadState = std::variant<load::Loading, load::Loaded, load::Failed>;

// The status-line tones: 0 neutral, 1 attention, 2 failure.
enum class Tone : std::uint8_t { Neutral = 0, Attention = 1, Failure = 2 };

struct StatusText {
    std::string text;
    Tone tone = Tone::Neutral;
};

struct LineColumn {
    std::size_t line = 1;   // 1-based
    std::size_t column = 1; // 1-based
};

namespace read_purpose {
struct ListFolder {
    std::string path;
};
struct OpenInPane {
    std::optional<LineColumn> at;
    std::string path;
    PaneId pane = 0;
    bool discard = false;
};
struct LoadDocument {
    std::string path;
    DocumentId document = 0;
    bool restoring = false;
};
struct Reload {
    DocumentId document = 0;
};
struct Reread {
    DocumentId document = 0;
};
struct CheckOnDisk {
    DocumentId document = 0;
};
struct DiskFacts {
    DocumentId document = 0;
};
struct Relocate {
    DocumentId document = 0;
};
// A comparison step; the comparison library owns what it carries.
struct Compare {
    std::uint8_t step = 0;
    std::uint64_t generation = 0;
};
// A command-line write to a named path waits for this check that nothing else lives there.
struct NamedWrite {
    DocumentId document = 0;
    std::string path;
};
} // namespace read_purpose

using ReadPurpose =
    std::variant<read_purpose::ListFolder, read_purpose::OpenInPane, read_purpose::LoadDocument, read_purpose::Reload,
                 read_purpose::Reread, read_purpose::CheckOnDisk, read_purpose::DiskFacts, read_purpose::Relocate,
                 read_purpose::Compare, read_purpose::NamedWrite>;

// The document a read is for, when its purpose names one.
std::optional<DocumentId> document_of(const ReadPurpose& purpose);

// What a close that waits for saves will close: a tab (kind 0, by tab id) or a pane (kind 1, by pane id).
struct CloseTarget {
    std::uint64_t kind = 0;
    std::uint64_t id = 0;
    bool operator==(const CloseTarget&) const = default;
};

namespace after_save {
struct Stay {};
struct Exit {
    bool quit = false;
};
struct Open {
    std::string path;
};
struct SwitchWorkspace {
    std::uint64_t workspace = 0;
};
struct NewWindow {};
struct Close {
    CloseTarget target;
};
} // namespace after_save
using AfterSave = std::variant<after_save::Stay, after_save::Exit, after_save::Open, after_save::SwitchWorkspace,
                               after_save::NewWindow, after_save::Close>;

struct SavePurpose {
    std::optional<std::string> target; // Save As or a named write; none for the document's own file
    AfterSave then;
    DocumentId document = 0;
    text::Revision revision{};
    // No for a named write, whose name was free when checked: a file appearing there since is kept.
    core::Replace replace = core::Replace::Yes;
};

namespace request {
struct Read {
    fs_agent::ReadOp op;
    IoTicket ticket = 0;
    fs_agent::FsScope scope;
};
struct Write {
    std::string path;
    text::TextDocument document;
    std::optional<TimeFact> expected; // only when writing the document's own file
    IoTicket ticket = 0;
    core::Replace replace = core::Replace::Yes;
};
struct LoadingStopped {};
struct RefreshReader {};
} // namespace request
using HostIoRequest = std::variant<request::Read, request::Write, request::LoadingStopped, request::RefreshReader>;

namespace completion {
struct Completed {
    fs_agent::protocol::Completion completion;
    IoTicket ticket = 0;
};
struct ReadRefused {
    std::string message;
    IoTicket ticket = 0;
};
struct AlreadyOpen {
    std::string path;
    IoTicket ticket = 0;
};
struct Saved {
    std::string path;
    save_agent::SaveOutcome outcome;
    std::uint64_t save_id = 0;
    IoTicket ticket = 0;
};
struct WriteRefused {
    std::string message;
    IoTicket ticket = 0;
};
} // namespace completion
using HostIoCompletion = std::variant<completion::Completed, completion::ReadRefused, completion::AlreadyOpen,
                                      completion::Saved, completion::WriteRefused>;

IoTicket ticket_of(const HostIoCompletion& completion);

enum class WriteRefusal : std::uint8_t {
    Closed,
    ByteView,
    StillLoading,
    NeverLoaded,
    ReadOnly,
    SaveRunning,
    NoFile,
    ExternalWrite,
};

std::string_view text_of(WriteRefusal refusal);
StatusText status_of(WriteRefusal refusal);
// Why a `:w name` left the file at `path` alone.
std::string named_write_refusal(std::string_view path);

struct RenameRefusal {
    struct PathSeparator {};
    struct Reserved {};
    struct Exists {
        std::string name;
    };
    struct NoFile {};
    struct Failed {
        std::string message;
    };
    std::variant<PathSeparator, Reserved, Exists, NoFile, Failed> kind;

    std::string text() const;
    StatusText status() const;
};

struct LoadedDocument {
    DocumentContent content;
    std::optional<std::string> path;
    std::optional<std::string> canonical;
    LoadState load;
    std::optional<TimeFact> modified;

    // The placeholder shown while a read is pending.
    static LoadedDocument pending(std::string path);
};

// Whether file bytes are shown as bytes: a NUL, or control bytes (tab, line feed and carriage return
// excepted, delete counted) making up at least one in a hundred.
bool is_binary(std::string_view bytes);

// A finished file read turned into editor content.
LoadedDocument loaded_file(std::string path, fs_agent::FileRead read);

} // namespace editor::io

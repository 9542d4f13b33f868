#pragma once

// The rules that keep the file manager from executing a file: which files may go to the system
// opener, which open in the host's editor, and the opener's answer.

#include <file_manager/app/context/head_facts.hpp>
#include <file_manager/sources/provider.hpp>
#include <file_manager/sources/router.hpp>

#include <core/process.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace file_manager::app {

inline constexpr std::string_view firmware_reason = "A core or bitstream is firmware, never opened";
inline constexpr std::string_view would_run_reason = "Opening it would run it, and File Manager never executes a file";
inline constexpr std::string_view unreadable_permissions_reason = "Its permissions could not be read, so it might run";

// How long the opener's answer is waited for, and how much of its error output is kept.
inline constexpr std::chrono::seconds opener_answer_limit{20};
inline constexpr std::size_t opener_error_limit = 4096;

// The entry's path on this computer, from its provider (a path computation; nothing is read).
std::optional<std::filesystem::path> entry_local_path(const ProviderRouter& router, const EntryId& entry);

namespace context {

// The reason the system opener may not have `path` by its extension alone; nothing is read.
OpenerRefusal never_open_by_name(const std::filesystem::path& path);
// The whole rule: the extension, then the file's status (links followed). Reads the disk: call it off
// the interface thread.
OpenerRefusal never_open(const std::filesystem::path& path);

// Waits for the started opener within `limit`, keeping at most `opener_error_limit` bytes of its error
// output; none for success, else the error text. An opener still running at the limit is taken to
// have handed the file on (it is left running, never killed).
std::optional<std::string> opener_answer(core::process::Child process, std::string_view opener_name,
                                         std::chrono::milliseconds limit = opener_answer_limit);

} // namespace context

namespace opening {

// Text the editor can take: no control bytes but tab, line feed and carriage return, and valid UTF-8
// apart from one character cut off at the end.
bool editable_text_head(std::span<const std::uint8_t> head);

// Whether the file at `path` goes to the host's editor: a plain local folder, an extension outside the
// never-edited list, no opener refusal, nothing the run flow classifies, and editable text.
// `refusal` is `never_open` for the path, decided by the caller; reads the mount table.
bool text_opens_in_editor(const std::filesystem::path& path, std::span<const std::uint8_t> head,
                          const context::OpenerRefusal& refusal);

bool never_edited_extension(const std::filesystem::path& path);

} // namespace opening

} // namespace file_manager::app

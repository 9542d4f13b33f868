#pragma once

// The read helper: the program's own executable started again with "--qvl-fs-helper" as its
// first argument. It serves framed requests on standard input and answers on standard output.

#include <editor/fs_agent/frame.hpp>
#include <editor/fs_agent/held_file.hpp>
#include <editor/fs_agent/protocol.hpp>

#include <string>
#include <string_view>

namespace editor::fs_agent {

inline constexpr std::string_view helper_flag = "--qvl-fs-helper";

// True when the first argument after the program name is exactly the helper flag.
bool is_helper_invocation(int argc, const char* const* argv);

// The running executable's path as the system reports it; else the first argument the process
// was started with; else empty.
std::string own_executable();

namespace server {

inline constexpr int exit_end_of_input = 0;
inline constexpr int exit_malformed_input = 65;
inline constexpr int exit_start_failure = 70;
inline constexpr int worker_count = 4;

// Runs the helper until its input ends and gives the process exit status.
int serve();

// Frames a reply; a reply that cannot be framed is replaced by an Unsendable error reply with
// the same id. Nothing when even that fails (the reason is written to standard error).
std::optional<Bytes> frame_reply(const Reply& reply);
// The Unsendable error reply that stands for a reply that could not be framed.
std::optional<Bytes> frame_refusal(const Reply& reply, const FrameError& error);

// The reply as the helper sends it: a large file's bytes stay in `file`, the reply's FileRead
// holding none of them.
struct Answer {
    Reply reply;
    HeldFile file;
};
Answer answer_for_sending(const Request& request);

} // namespace server
} // namespace editor::fs_agent

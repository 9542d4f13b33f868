#include <editor/fs_agent/server.hpp>

#include <editor/fs_agent/byte_allocator.hpp>
#include <editor/fs_agent/ops.hpp>

#include "reply_outlet.hpp"
#include "dispatch.hpp"
#include "thread_name.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <fmt/format.h>
#include <unistd.h>

namespace editor::fs_agent {

bool is_helper_invocation(int argc, const char* const* argv) {
    return argc >= 2 && argv[1] != nullptr && std::string_view(argv[1]) == helper_flag;
}

std::string own_executable() {
    std::string path(4096, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) {
            break;
        }
        if (static_cast<std::size_t>(length) < path.size()) {
            path.resize(static_cast<std::size_t>(length));
            return path;
        }
        path.resize(path.size() * 2);
    }
    std::ifstream command_line("/proc/self/cmdline", std::ios::binary);
    std::string first;
    std::getline(command_line, first, '\0');
    return first;
}

namespace server {

namespace {

void report(std::string_view line) {
    const std::string text = fmt::format("tamlore-editor: {}\n", line);
    (void)write_all(STDERR_FILENO, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string thread_error_text(const std::system_error& error) {
    return IoError::from_errno(error.code().value()).message;
}

Reply error_reply(const Request& request, IoKind kind, std::string message) {
    const WirePath* path = path_of(request.op);
    const std::optional<WirePath> copied = path ? std::optional<WirePath>(*path) : std::nullopt;
    return {
        request.id,    request.epoch,
        request.scope, kind_of(request.op),
        copied,        std::unexpected(FsError{kind_of(request.op), copied, kind, std::nullopt, std::move(message)})};
}

// Frames a reply carrying a file's bytes without copying them: the body is encoded with an empty
// byte string (the body's last value), whose length is then replaced by the real one, `length`.
std::expected<Bytes, FrameError> frame_file_head(const Reply& reply, std::uint64_t length) {
    auto frame = encode_frame(reply);
    if (!frame) {
        return frame;
    }
    frame->pop_back(); // the empty byte string's length
    BodyWriter(*frame).varint(length);
    const std::uint64_t body_length = frame->size() - 4 + length;
    if (body_length > max_body_length) {
        return std::unexpected(FrameError::too_large(body_length));
    }
    for (int i = 0; i < 4; ++i) {
        (*frame)[i] = static_cast<std::uint8_t>(body_length >> (8 * i));
    }
    return std::move(*frame);
}

std::optional<OutgoingFrame> frame_file_reply(Reply& reply) {
    Bytes bytes = std::move(std::get<FileRead>(*reply.result).bytes);
    std::get<FileRead>(*reply.result).bytes.clear();
    auto head = frame_file_head(reply, bytes.size());
    if (!head) {
        std::get<FileRead>(*reply.result).bytes = std::move(bytes);
        return std::nullopt;
    }
    return OutgoingFrame{std::move(*head), std::move(bytes), {}};
}

void send(ReplyOutlet& replies, Reply reply, HeldFile file = {}, bool may_wait = true) {
    std::optional<OutgoingFrame> outgoing;
    if (file) {
        auto head = frame_file_head(reply, file.size());
        if (head) {
            outgoing = OutgoingFrame{std::move(*head), {}, std::move(file)};
        } else if (auto refusal = frame_refusal(reply, head.error())) {
            outgoing = OutgoingFrame{std::move(*refusal), {}, {}};
        }
    } else if (reply.result && std::holds_alternative<FileRead>(*reply.result)) {
        outgoing = frame_file_reply(reply);
    }
    if (!outgoing && !file) {
        if (auto frame = frame_reply(reply)) {
            outgoing = OutgoingFrame{std::move(*frame), {}, {}};
        }
    }
    if (outgoing) {
        // A writer that has gone drops the frame without a word.
        replies.send(std::move(*outgoing), may_wait);
    }
}

// The helper's input, read by one thread at a time.
struct HelperInput {
    std::mutex mutex;
    BufferedFdSource source{STDIN_FILENO, std::size_t{64} << 10};
    BodyBuffer body;
    bool blocks = true; // a terminal's mode is shared with whoever else reads it, so it is left alone
};

// Makes the input non-blocking where that touches nobody else, so that a worker looks for a
// request by reading it rather than by polling first.
void stop_input_blocking(HelperInput& input) {
    if (::isatty(STDIN_FILENO) == 0) {
        const int flags = ::fcntl(STDIN_FILENO, F_GETFL);
        input.blocks = flags < 0 || ::fcntl(STDIN_FILENO, F_SETFL, flags | O_NONBLOCK) != 0;
    }
}

// Whether a frame can be read now without waiting for its first byte (the end of the input counts).
bool input_ready(HelperInput& input) {
    if (!input.blocks) {
        return input.source.ready_without_waiting();
    }
    if (input.source.buffered() > 0) {
        return true;
    }
    pollfd pipe{STDIN_FILENO, POLLIN, 0};
    int polled = 0;
    do {
        polled = ::poll(&pipe, 1, 0);
    } while (polled < 0 && errno == EINTR);
    return polled != 0;
}

// Reads one request and hands it to the dispatch; false once the input has ended. The input's
// mutex is held.
bool read_one_request(HelperInput& input, Dispatch& dispatch, ReplyOutlet& replies, std::optional<Request>* run_next) {
    auto frame = read_frame<Request>(input.source, input.body);
    if (!frame) {
        report(fmt::format("read helper stopped: {}", frame.error().text()));
        dispatch.input_ended(frame.error().kind == FrameError::Kind::Io ? exit_end_of_input : exit_malformed_input);
        return false;
    }
    if (!*frame) {
        dispatch.input_ended(exit_end_of_input);
        return false;
    }
    Request& request = **frame;
    if (!dispatch.finish_reading(request, run_next, input.source.buffered() > 0)) {
        send(replies, error_reply(request, IoKind::Busy, "the read helper already has as much work as it will hold"),
             {}, false);
    }
    return true;
}

// An idle worker's read: the request it runs itself, if the input had one. A worker woken by the
// input arms it again once the request is read, before running it, so the next request goes to
// another idle worker.
std::optional<Request> read_as_worker(HelperInput& input, Dispatch& dispatch, ReplyOutlet& replies,
                                      bool woken_by_input) {
    std::optional<Request> request;
    std::lock_guard lock(input.mutex);
    if (dispatch.ended()) {
        return request;
    }
    // A worker woken for other reasons reads only what is already buffered: bytes still in the pipe
    // wake a worker of their own.
    const bool ready = woken_by_input ? input_ready(input) : input.source.buffered() > 0;
    const bool more = !ready || read_one_request(input, dispatch, replies, &request);
    if (woken_by_input && more) {
        dispatch.rearm();
    }
    return request;
}

void work(std::shared_ptr<Dispatch> dispatch, std::shared_ptr<ReplyOutlet> replies,
          std::shared_ptr<HelperInput> input) {
    // What woke this worker last: nothing yet (it looks for queued work first), the input, or the
    // counter for queued work.
    enum class Cause : std::uint8_t { None, Input, Work };
    Cause cause = Cause::None;
    for (;;) {
        std::optional<Request> request;
        if (cause == Cause::Input) {
            // The input is disarmed until this worker has read from it.
            request = read_as_worker(*input, *dispatch, *replies, true);
        } else {
            request = dispatch->take();
            if (!request && (cause == Cause::Work || dispatch->input_buffered())) {
                // Requests already read into the buffer.
                request = read_as_worker(*input, *dispatch, *replies, false);
            }
        }
        if (!request) {
            cause = dispatch->wait() == Dispatch::Woken::Input ? Cause::Input : Cause::Work;
            continue;
        }
        cause = Cause::None;
        Answer answered = answer_for_sending(*request);
        send(*replies, std::move(answered.reply), std::move(answered.file));
        dispatch->finish(request->scope);
    }
}

// Ends every program this helper started (they share its process group) without ending the
// helper itself, so that its exit status still reaches the editor.
void end_started_programs() {
    const pid_t self = ::getpid();
    if (::getpgrp() != self) {
        return;
    }
    const pid_t parent_group = ::getpgid(::getppid());
    if (parent_group < 0 || ::setpgid(0, parent_group) != 0) {
        return;
    }
    ::kill(-self, SIGKILL);
}

} // namespace

Answer answer_for_sending(const Request& request) {
    const WirePath* path = path_of(request.op);
    Answer answer{{request.id,
                   request.epoch,
                   request.scope,
                   kind_of(request.op),
                   path ? std::optional<WirePath>(*path) : std::nullopt,
                   {}},
                  {}};
    Reply& reply = answer.reply;
    try {
        if (path && path->path.find('\0') != std::string::npos) {
            reply.result = std::unexpected(FsError{reply.op, reply.path, IoKind::Other, std::nullopt,
                                                   "file name contained an unexpected NUL byte"});
        } else if (const auto* read = std::get_if<read_op::Read>(&request.op); read) {
            auto sendable = ops::read_for_sending(read->path.path);
            reply.result = std::move(sendable.result);
            answer.file = std::move(sendable.file);
        } else {
            reply.result = ops::execute(request.op);
        }
    } catch (...) {
        reply.result = std::unexpected(FsError{reply.op, reply.path, IoKind::Internal, std::nullopt,
                                               "the read helper hit an internal error on this request"});
        answer.file = {};
    }
    return answer;
}

std::optional<Bytes> frame_reply(const Reply& reply) {
    auto frame = encode_frame(reply);
    if (frame) {
        return std::move(*frame);
    }
    return frame_refusal(reply, frame.error());
}

std::optional<Bytes> frame_refusal(const Reply& reply, const FrameError& error) {
    Reply refusal{reply.id,
                  reply.epoch,
                  reply.scope,
                  reply.op,
                  reply.path,
                  std::unexpected(FsError{reply.op, reply.path, IoKind::Unsendable, std::nullopt,
                                          fmt::format("the answer could not be sent: {}", error.text())})};
    auto refusal_frame = encode_frame(refusal);
    if (!refusal_frame) {
        report(fmt::format("read helper could not encode a refusal: {}", refusal_frame.error().text()));
        return std::nullopt;
    }
    return std::move(*refusal_frame);
}

int serve() {
    (void)::setpgid(0, 0);
    // A client that went away, or standard error with nobody reading it, must fail the write,
    // not end the helper: every thread started below inherits this.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    // A file is held under a read lease while it is sent; the system signals when a writer waits
    // for it, which must not end the helper (the lease goes as soon as the file is sent).
    std::signal(SIGIO, SIG_IGN);
    // A large answer's memory goes back to the system once it is sent, instead of being kept.
    byte_allocator::keep_released_ranges(false);

    const int reply_fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (reply_fd < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        report(fmt::format("read helper could not claim stdout: {}", IoError::from_errno(errno).message));
        return exit_start_failure;
    }

    auto replies = std::make_shared<ReplyOutlet>(reply_fd);
    try {
        std::thread([replies] {
            name_this_thread("qvl-fs-writer");
            replies->run_writer();
        }).detach();
    } catch (const std::system_error& error) {
        report(fmt::format("read helper could not start its writer: {}", thread_error_text(error)));
        return exit_start_failure;
    }

    auto dispatch = std::make_shared<Dispatch>(STDIN_FILENO, static_cast<std::size_t>(worker_count));
    auto input = std::make_shared<HelperInput>();
    stop_input_blocking(*input);
    for (int n = 0; n < worker_count; ++n) {
        try {
            std::thread([n, dispatch, replies, input]() mutable {
                name_this_thread(fmt::format("qvl-fs-worker-{}", n));
                work(std::move(dispatch), std::move(replies), std::move(input));
            }).detach();
        } catch (const std::system_error& error) {
            report(fmt::format("read helper could not start worker {}: {}", n, thread_error_text(error)));
            return exit_start_failure;
        }
    }

    // This thread reads only while no worker is free to.
    while (dispatch->main_turn()) {
        std::lock_guard lock(input->mutex);
        if (!dispatch->ended()) {
            read_one_request(*input, *dispatch, *replies, nullptr);
        }
    }
    const int status = dispatch->end_status();
    end_started_programs();
    return status;
}

} // namespace server
} // namespace editor::fs_agent

#include <file_manager/app/app.hpp>
#include <file_manager/app/open_files.hpp>

#include <core/utf8.hpp>

#include <fmt/format.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace file_manager::app {

namespace {

using namespace std::chrono_literals;

std::string lenient(std::string_view bytes) {
    return core::utf8::to_lossy(bytes);
}

std::string trimmed(std::string text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

std::string status_text(const core::process::ExitStatus& status) {
    if (status.code) {
        return fmt::format("exit status {}", *status.code);
    }
    return fmt::format("signal {}", status.signal.value_or(0));
}

// Reads what is there without waiting, keeping at most the limit; false once the pipe is closed.
bool drain(int fd, std::string& kept) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            const std::size_t room = opener_error_limit - std::min(kept.size(), opener_error_limit);
            kept.append(buffer, std::min(static_cast<std::size_t>(got), room));
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

std::string opener_display_name(const std::filesystem::path& opener) {
    const auto name = opener.filename().native();
    return lenient(name.empty() ? opener.native() : name);
}

} // namespace

namespace context {

std::optional<std::string> opener_answer(core::process::Child process, std::string_view opener_name,
                                         std::chrono::milliseconds limit) {
    std::string error_output;
    const int fd = process.stderr_pipe().get();
    bool open = fd >= 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::optional<core::process::ExitStatus> status;
    while (!status) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            // Still running: it has the file and waits on the program it started. Leave it be; a thread
            // of its own reaps it whenever it ends.
            std::thread([child = std::move(process)]() mutable { child.wait(); }).detach();
            return std::nullopt;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        const int slice = static_cast<int>(std::min<std::chrono::milliseconds>(left, 20ms).count());
        if (open) {
            pollfd watched{fd, POLLIN, 0};
            const int ready = ::poll(&watched, 1, slice);
            if (ready < 0 && errno != EINTR) {
                return fmt::format("{} did not answer: {}", opener_name, std::system_category().message(errno));
            }
            if (ready > 0) {
                open = drain(fd, error_output);
            }
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(slice));
        }
        status = process.try_wait();
    }
    if (open) {
        drain(fd, error_output); // what the opener wrote just before it ended
    }
    if (status->success()) {
        return std::nullopt;
    }
    std::string said = trimmed(lenient(error_output));
    if (!said.empty()) {
        return said;
    }
    return fmt::format("{} answered {}", opener_name, status_text(*status));
}

} // namespace context

Task App::open_in_default_app(std::filesystem::path path, std::string name) {
    // Everything here reads the disk or waits, so it runs on the blocking pool: the file's status (a dead
    // mount would hang it), the start and the wait for the opener's answer.
    std::string failed_name = name;
    auto job = [path = std::move(path), name = std::move(name), opener = run.opener]() -> Message {
        if (auto reason = context::never_open(path)) {
            return msg::Context{context_msg::OpenerRefused{name, std::move(*reason)}};
        }
        const std::string shown = opener_display_name(opener);
        core::process::Command command{.program = opener.native(), .args = {path.native()}};
        auto child = core::process::Child::start(command, core::process::ChildStdio{.in = core::process::Stdio::Null,
                                                                                    .out = core::process::Stdio::Null,
                                                                                    .err = core::process::Stdio::Pipe});
        if (!child) {
            const std::string why =
                child.error().code != 0 ? std::system_category().message(child.error().code) : child.error().message;
            return msg::Context{
                context_msg::DefaultAppAnswered{name, fmt::format("{} could not start: {}", shown, why)}};
        }
        ::fcntl(child->stderr_pipe().get(), F_SETFL, O_NONBLOCK);
        return msg::Context{context_msg::DefaultAppAnswered{name, context::opener_answer(std::move(*child), shown)}};
    };
    return gui::blocking(
        std::move(job), [](Message message) { return message; },
        [name = std::move(failed_name)](std::string failure) -> Message {
            return msg::Context{context_msg::DefaultAppAnswered{name, std::move(failure)}};
        });
}

} // namespace file_manager::app

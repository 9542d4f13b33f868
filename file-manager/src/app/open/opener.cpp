#include <file_manager/app/app.hpp>
#include <file_manager/app/open_files.hpp>

#include <core/process_wait.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <system_error>
#include <thread>

namespace file_manager::app {

namespace {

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

// The opener's lines joined into the notice's one line: its line breaks would be drawn as boxes.
std::string one_line(const std::string& text) {
    std::string joined;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = std::min(text.find('\n', start), text.size());
        std::string line = trimmed(text.substr(start, end - start));
        if (!line.empty())
            joined += (joined.empty() ? "" : "; ") + line;
        start = end + 1;
    }
    return joined;
}

std::string status_text(const core::process::ExitStatus& status) {
    if (status.code) {
        return fmt::format("exit status {}", *status.code);
    }
    return fmt::format("signal {}", status.signal.value_or(0));
}

std::string opener_display_name(const std::filesystem::path& opener) {
    const auto name = opener.filename().native();
    return lenient(name.empty() ? opener.native() : name);
}

} // namespace

namespace context {

std::optional<std::string> opener_answer(core::process::Child process, std::string_view opener_name,
                                         std::chrono::milliseconds limit) {
    auto answer = core::process::wait_reading_errors(process, limit, opener_error_limit);
    if (!answer) {
        return fmt::format("{} did not answer: {}", opener_name, std::system_category().message(answer.error().code));
    }
    if (!answer->status) {
        // Still running: it has the file and waits on the program it started. Leave it be; a thread
        // of its own reaps it whenever it ends.
        std::thread([child = std::move(process)]() mutable { child.wait(); }).detach();
        return std::nullopt;
    }
    if (answer->status->success()) {
        return std::nullopt;
    }
    std::string said = one_line(lenient(answer->err));
    if (!said.empty()) {
        return said;
    }
    return fmt::format("{} answered {}", opener_name, status_text(*answer->status));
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
        return msg::Context{context_msg::DefaultAppAnswered{name, context::opener_answer(std::move(*child), shown)}};
    };
    return gui::blocking(
        std::move(job), [](Message message) { return message; },
        [name = std::move(failed_name)](std::string failure) -> Message {
            return msg::Context{context_msg::DefaultAppAnswered{name, std::move(failure)}};
        });
}

} // namespace file_manager::app

// A save's durability seen from outside, by strace following this process: the writer flushes the new
// file to the device before the rename puts it in place, and flushes the folder after the rename, so
// after a power cut the name holds either the old content or the whole new one.

#include "support/processes.hpp"
#include "support/run_program.hpp"
#include "support/temp_folder.hpp"

#include <editor/save_agent/save_agent.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include <signal.h>
#include <unistd.h>

namespace editor::testing {
namespace {

// The process that traces the given task of this process, or 0.
pid_t tracer_of(const std::filesystem::path& task) {
    std::ifstream status(task / "status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("TracerPid:"))
            return static_cast<pid_t>(std::stol(line.substr(10)));
    return 0;
}

// The tracer when it follows every thread of this process, or 0.
pid_t tracer_of_every_thread() {
    pid_t tracer = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        pid_t pid = tracer_of(task.path());
        if (pid == 0 || (tracer != 0 && pid != tracer))
            return 0;
        tracer = pid;
    }
    return tracer;
}

std::vector<std::string> strace_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(SaveUnderStrace, TheFileIsFlushedBeforeTheRenameAndTheFolderAfterIt) {
    TempFolder folder;
    const std::string target = folder.write("durable.txt", "old\n");
    const std::string place = std::filesystem::canonical(folder.path()).string();
    const std::string trace = folder / "trace.txt";

    // strace runs until it is stopped, so it waits on a thread of its own; -y names each descriptor's file.
    auto tracing = std::async(std::launch::async, [&] {
        return run_program({"strace", "-f", "-y", "-e", "trace=fsync,fdatasync,rename,renameat2", "-o", trace, "-p",
                            std::to_string(::getpid())},
                           "", {"LC_ALL=C"});
    });
    pid_t tracer = 0;
    ASSERT_TRUE(eventually([&] { return (tracer = tracer_of_every_thread()) != 0; })) << tracing.get().err;

    save_agent::SaveAgent agent;
    auto document = text::TextDocument::from_text("new\n");
    ASSERT_TRUE(document.has_value());
    ASSERT_TRUE(agent.submit(target, std::move(*document), std::nullopt).has_value());
    std::vector<save_agent::SaveCompletion> done;
    const bool finished = eventually([&] {
        done = agent.poll();
        return !done.empty();
    });
    ::kill(tracer, SIGINT); // strace lets go of every thread and ends
    auto traced = tracing.get();
    ASSERT_TRUE(finished);
    ASSERT_TRUE(std::holds_alternative<save_agent::outcome::Written>(done.front().outcome));

    const std::vector<std::string> lines = strace_lines(trace);
    auto first = [&](const std::function<bool(const std::string&)>& wanted) {
        return std::ranges::find_if(lines, wanted) - lines.begin();
    };
    const auto file_flushed = first([&](const std::string& l) {
        return l.find("fsync(") != std::string::npos && l.find("/.durable.txt.tamlore-text-") != std::string::npos;
    });
    const auto renamed = first([&](const std::string& l) {
        return l.find("rename") != std::string::npos && l.find("/durable.txt\"") != std::string::npos;
    });
    const auto folder_flushed = first([&](const std::string& l) {
        return l.find("fsync(") != std::string::npos && l.find("<" + place + ">") != std::string::npos;
    });
    const auto none = static_cast<std::ptrdiff_t>(lines.size());
    ASSERT_LT(renamed, none) << ::testing::PrintToString(lines) << traced.err;
    EXPECT_LT(file_flushed, renamed) << ::testing::PrintToString(lines);
    EXPECT_LT(renamed, folder_flushed) << ::testing::PrintToString(lines);
    EXPECT_LT(folder_flushed, none) << ::testing::PrintToString(lines);
}

} // namespace
} // namespace editor::testing

#pragma once

// A headless host for the file manager: builds the App over real temporary folders, runs the
// background jobs its tasks ask for and feeds their messages back through `App::update`, answers
// approvals the way the studio would, and collects every other host request.

#include <file_manager/app/app.hpp>
#include <file_manager/sources/local_provider.hpp>

#include "test_support.hpp"

#include <gui/task.hpp>

#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace file_manager::app::testing {

namespace fs = std::filesystem;
using disk::cbm::testing::TempFolder;

inline Location local_location(const fs::path& path) {
    auto location = LocalProvider::location(path);
    EXPECT_TRUE(location) << path;
    return location ? *location : Location{};
}

class AppHarness {
  public:
    using Refusal = std::function<std::optional<std::string>(const FilesystemOperation&)>;

    explicit AppHarness(Config config = {}, std::optional<std::string> warning = std::nullopt) {
        fs::create_directories(left_folder());
        fs::create_directories(right_folder());
        auto built = App::build(std::make_shared<ProviderRouter>(), std::move(config), std::move(warning),
                                local_location(left_folder()), local_location(right_folder()),
                                root.path() / "settings" / "config.json",
                                run::setup::SetupFile(root.path() / "setup" / "config.json"));
        app_.emplace(std::move(built.app));
        first_task = std::move(built.task);
    }

    App& app() { return *app_; }
    fs::path left_folder() const { return root.path() / "left"; }
    fs::path right_folder() const { return root.path() / "right"; }

    // Sends one message and runs everything it leads to until no job is left.
    void send(Message message) { run(app().update(std::move(message))); }

    // Runs the task's jobs on threads of their own (a job may wait for an approval this host gives),
    // answering approvals meanwhile, and feeds each result back as a message. Widget operations are
    // recorded, not run.
    void run(Task task) {
        std::deque<std::future<std::any>> jobs;
        auto start = [&](const Task& t) {
            collect();
            for (const auto& action : t.actions()) {
                if (const auto* job = std::get_if<gui::TaskAction::Blocking>(&action.kind)) {
                    auto mapper = action.mapper;
                    jobs.push_back(std::async(std::launch::async, [job = *job, mapper]() mutable {
                        std::any out = job.job(job.token);
                        return mapper ? mapper(std::move(out)) : out;
                    }));
                } else if (const auto* published = std::get_if<gui::TaskAction::Emit>(&action.kind)) {
                    std::any out = action.mapper ? action.mapper(published->message) : published->message;
                    emitted.push_back(std::any_cast<Message>(std::move(out)));
                } else if (std::holds_alternative<gui::TaskAction::Operate>(action.kind)) {
                    ++operations;
                }
            }
        };
        start(task);
        while (!jobs.empty() || !emitted.empty()) {
            if (!emitted.empty()) {
                Message next = std::move(emitted.front());
                emitted.pop_front();
                start(app().update(std::move(next)));
                continue;
            }
            auto& front = jobs.front();
            if (front.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) {
                collect();
                continue;
            }
            std::any out = front.get();
            jobs.pop_front();
            auto message = std::any_cast<Message>(std::move(out));
            start(app().update(std::move(message)));
        }
        collect();
    }

    // Blocking jobs of a task, run here, as messages (for tests that deliver them late or twice).
    static std::vector<Message> results_of(const Task& task) {
        std::vector<Message> out;
        for (const auto& action : task.actions()) {
            if (const auto* job = std::get_if<gui::TaskAction::Blocking>(&action.kind)) {
                std::any result = job->job(job->token);
                out.push_back(std::any_cast<Message>(action.mapper ? action.mapper(std::move(result)) : result));
            }
        }
        return out;
    }

    // Takes the host requests as the studio does after each update: approvals answered, the rest kept.
    void collect() {
        while (auto request = app().take_host_request()) {
            if (auto* approve = std::get_if<host::Approve>(&*request)) {
                asked.push_back(approve->operation);
                const auto refusal = refuse ? refuse(approve->operation) : std::nullopt;
                app().answer_filesystem(approve->number, refusal ? Verdict(std::unexpected(*refusal)) : Verdict());
            } else if (auto* release = std::get_if<host::Release>(&*request)) {
                released.push_back(release->paths);
            } else {
                requests.push_back(std::move(*request));
            }
        }
    }

    // Turns the queue over until no job is running. A conflict question nobody here answers would
    // keep a job running for ever, so it fails the test instead.
    void finish_transfers() {
        while (app().queue.has_active()) {
            if (app().queue.prompt()) {
                ADD_FAILURE() << "a transfer waits for a conflict choice the test never gives";
                return;
            }
            collect();
            send(msg::QueueTick{});
        }
    }

    std::vector<std::string> names(PaneId side) {
        std::vector<std::string> out;
        for (const auto& row : app().pane(side).rows()) {
            out.push_back(row.entry->name);
        }
        return out;
    }
    const Entry* entry_named(PaneId side, std::string_view name) {
        for (const auto& row : app().pane(side).rows()) {
            if (row.entry->name == name) {
                return row.entry;
            }
        }
        return nullptr;
    }

    TempFolder root;
    Task first_task;
    Refusal refuse;
    std::vector<FilesystemOperation> asked;
    std::vector<PathsChanged> released;
    std::vector<HostRequest> requests;
    std::deque<Message> emitted;
    std::size_t operations = 0;

  private:
    std::optional<App> app_;
};

inline std::vector<std::string> notice_texts(const App& app) {
    std::vector<std::string> out;
    for (const auto& notice : app.notices) {
        out.push_back(notice.text);
    }
    return out;
}

} // namespace file_manager::app::testing

#pragma once

// A studio built headless over a temporary home: its settings, shared set-up and projects live in one
// folder, the editor's read helper is the real program, and passwords stay in memory.

#include <studio/app/construct.hpp>
#include <studio/app/update.hpp>
#include <studio/project/project.hpp>

#include <run/credentials/memory_keychain.hpp>

#include <gtest/gtest.h>

#include "project/temp_folder.hpp"

#include <algorithm>
#include <any>
#include <chrono>
#include <functional>
#include <sstream>
#include <thread>

namespace studio::app::testing {

using project::testing::read_file;
using project::testing::TempFolder;

inline StartOptions options_in(const TempFolder& home, std::optional<std::string> argument = std::nullopt) {
    StartOptions options;
    options.paths = {home / "settings.json", home / "setup.json", TAMLORE_CORVANA_EXE};
    options.project_argument = std::move(argument);
    options.keychain = std::make_shared<::run::credentials::MemoryKeychain>();
    return options;
}

// The set-up wizard's search finds nothing and offers VICE for download, so every stage shows its rows and
// buttons.
inline void offer_only_vice_for_download(StudioApp& studio) {
    auto& services = studio.setup_wizard.services;
    services.discover = [](const discovery::Configured&) { return std::vector<discovery::Discovered>{}; };
    services.pins = [] {
        manifest::Pin vice;
        vice.adapter_id = "vice-x64sc";
        vice.field_key = "program";
        vice.label = "VICE";
        vice.name = "VICE";
        vice.version = "3.9";
        vice.url = "https://vice.example/vice-3.9.tar.gz";
        vice.sha256 = std::string(64, 'a');
        vice.bytes = 2'000'000;
        vice.folder_key = "vice";
        vice.member = "bin/x64sc";
        return std::vector<manifest::Pin>{vice};
    };
    services.refresh = [] { return std::optional<std::string>(); };
}

inline const project::ProjectTemplate& template_named(std::string_view id) {
    auto found = std::ranges::find(project::templates, id, &project::ProjectTemplate::id);
    if (found == project::templates.end())
        std::abort();
    return *found;
}

// Runs a task's background jobs at once and gives the messages they produce, with the messages it sends back
// to the update; other actions are dropped.
inline std::vector<Message> run_jobs(const Task& task) {
    std::vector<Message> out;
    for (const auto& action : task.actions())
        if (auto* emitted = std::get_if<gui::TaskAction::Emit>(&action.kind)) {
            std::any message = emitted->message;
            if (action.mapper)
                message = action.mapper(std::move(message));
            out.push_back(std::any_cast<Message>(std::move(message)));
        } else if (auto* job = std::get_if<gui::TaskAction::Blocking>(&action.kind)) {
            // As the runtime does: a job may end without a message, and a mapped task's message passes its mapper.
            std::any result = job->job(job->token);
            if (result.has_value() && action.mapper)
                result = action.mapper(std::move(result));
            if (result.has_value())
                out.push_back(std::any_cast<Message>(std::move(result)));
        }
    return out;
}

// What the subscription's timers give when they all fire once, each passed through its mapper.
inline std::vector<Message> timer_messages(const StudioApp& app) {
    std::vector<Message> out;
    const auto timers = subscription(app);
    for (const auto& recipe : timers.recipes())
        if (const auto* every = std::get_if<gui::SubscriptionRecipe::Every>(&recipe.kind)) {
            std::any message = every->to_message(gui::Clock::now());
            if (recipe.mapper)
                message = recipe.mapper(std::move(message));
            out.push_back(std::any_cast<Message>(std::move(message)));
        }
    return out;
}

// Whether a task (or anything it batches) asks the program to exit.
inline bool asks_exit(const Task& task) {
    return std::ranges::any_of(task.actions(), [](const gui::TaskAction& action) {
        return std::holds_alternative<gui::TaskAction::Exit>(action.kind);
    });
}

class StudioFixture : public ::testing::Test {
  protected:
    // The ACME template made into the home's "demo" folder, which `root_` then names.
    void make_demo_project() {
        auto made = project::Project::create_in(home_ / "demo", "demo", template_named("c64-acme"), false);
        ASSERT_TRUE(made) << made.error();
        root_ = made->root;
    }

    void start(std::optional<std::string> argument = std::nullopt) {
        app_ = construct(options_in(home_, std::move(argument)), errors_);
    }

    // Sends a message through the update and feeds back what its jobs produce; gives the last task.
    Task send(Message message) {
        std::vector<Message> queue{std::move(message)};
        Task last = Task::none();
        while (!queue.empty()) {
            Message next = std::move(queue.front());
            queue.erase(queue.begin());
            last = update(*app_, std::move(next));
            for (auto& produced : run_jobs(last))
                queue.push_back(std::move(produced));
        }
        return last;
    }

    // Sends a message as `send` does; whether any task on the way asks the program to exit (quitting exits
    // once its last write has answered).
    bool sends_exit(Message message) {
        std::vector<Message> queue{std::move(message)};
        bool exits = false;
        while (!queue.empty()) {
            Message next = std::move(queue.front());
            queue.erase(queue.begin());
            Task task = update(*app_, std::move(next));
            exits = exits || asks_exit(task);
            for (auto& produced : run_jobs(task))
                queue.push_back(std::move(produced));
        }
        return exits;
    }

    // Fires the subscription's timers until the check holds or a minute passes (a loaded machine starts the
    // read helper slowly).
    bool tick_until(const std::function<bool()>& check) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!check()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            auto messages = timer_messages(*app_);
            // A sleeping tick is woken in the window by shell output and by the services' own signals; here a
            // tick stands in for them.
            if (std::ranges::none_of(messages, [](const Message& m) { return std::holds_alternative<msg::Tick>(m); }))
                messages.push_back(msg::Tick{});
            for (auto& message : messages)
                send(std::move(message));
            std::this_thread::yield();
        }
        return true;
    }

    // The editor settles its reads and writes.
    void settle() {
        ASSERT_TRUE(tick_until([&] { return !app_->editor.io_pending() && !app_->io->busy(); }));
    }

    void type_into_active(std::string_view typed) {
        auto* text = app_->editor.active_document_mut().text();
        ASSERT_NE(text, nullptr);
        auto end = text::CharOffset(text->buffer().len_chars());
        ASSERT_TRUE(text->replace(text::CharRange::empty_at(end), typed).has_value());
    }

    TempFolder home_;
    std::filesystem::path root_;
    std::ostringstream errors_;
    std::unique_ptr<StudioApp> app_;
};

} // namespace studio::app::testing

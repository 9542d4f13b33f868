// The editor over a FUSE folder that stops answering, driven as the host drives it: every update and
// every hand-over to the read helper and the save agent runs on a stand-in interface thread and must
// come back while the folder's calls wait forever.

#include "app/app_fixtures.hpp"
#include "support/processes.hpp"
#include "support/stalling_mount.hpp"
#include "support/temp_folder.hpp"

#include <editor/io/editor_io.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <iostream>
#include <list>
#include <sstream>

namespace editor::testing {
namespace {

using namespace app;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string bytes_on_disk(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string document_text(const DocumentState& doc) {
    return doc.text() ? doc.text()->buffer().text().to_string() : std::string();
}

class EditorOverHungFolder : public ::testing::Test {
  protected:
    EditorOverHungFolder() : mount_(folder_.path()), io_(TAMLORE_CORVANA_EXE), editor_(fresh_editor()) {}

    void TearDown() override {
        // Calls still waiting on the folder fail once its server is gone; then the jobs can end.
        mount_.stop();
        for (auto& job : jobs_)
            job.wait();
        Clock::duration longest{};
        std::string which;
        for (const auto& [what, took] : steps_)
            if (took > longest) {
                longest = took;
                which = what;
            }
        std::cout << "[ measure  ] " << steps_.size() << " interface calls, longest "
                  << std::chrono::duration_cast<std::chrono::microseconds>(longest).count() << " us (" << which
                  << ")\n";
    }

    // One call on the interface thread, timed. A call still running after 2 s is hung: the folder's
    // server is stopped to set it free and the test fails.
    void on_interface(const std::string& what, const std::function<void()>& call) {
        Clock::duration took{};
        auto done = std::async(std::launch::async, [&] {
            auto start = Clock::now();
            call();
            took = Clock::now() - start;
        });
        if (done.wait_for(2s) != std::future_status::ready) {
            ADD_FAILURE() << what << " held the interface thread for more than 2 s";
            mount_.stop();
        }
        done.get();
        steps_.emplace_back(what, took);
        if (editor_.status && (statuses_.empty() || statuses_.back() != editor_.status->text))
            statuses_.push_back(editor_.status->text);
    }

    // An update; its background jobs run on threads of their own, as the host's pool runs them.
    void update_with(const std::string& what, Message message) {
        Task task = Task::none();
        on_interface(what, [&] { task = update(editor_, std::move(message)); });
        for (const auto& action : task.actions())
            if (auto* job = std::get_if<gui::TaskAction::Blocking>(&action.kind))
                jobs_.push_back(std::async(std::launch::async,
                                           [job = *job] { return std::any_cast<Message>(job.job(job.token)); }));
        carry();
    }

    // Hands the editor's queued requests to the helper and the save agent.
    void carry() {
        std::vector<io::HostIoCompletion> refused;
        on_interface("handing requests over", [&] { refused = io_.drain(editor_); });
        deliver(std::move(refused));
    }

    void deliver(std::vector<io::HostIoCompletion> completions) {
        for (auto& completion : completions) {
            on_interface("a completion", [&] { (void)update(editor_, msg::HostIo{std::move(completion)}); });
            carry();
        }
    }

    // One turn of the host's loop: finished reads and saves, then finished background jobs.
    void turn() {
        std::vector<io::HostIoCompletion> done;
        on_interface("polling", [&] { done = io_.poll(editor_); });
        deliver(std::move(done));
        for (auto it = jobs_.begin(); it != jobs_.end();) {
            if (it->wait_for(0s) != std::future_status::ready) {
                ++it;
                continue;
            }
            Message answer = it->get();
            it = jobs_.erase(it);
            update_with("a job's answer", std::move(answer));
        }
    }

    bool turn_until(const std::function<bool()>& check) {
        return eventually([&] {
            turn();
            return check();
        });
    }

    bool idle() const { return !editor_.io_pending() && !io_.busy() && jobs_.empty(); }

    void open_in_new_tab(const std::string& path) {
        on_interface("opening " + path, [&] { editor_.open_file_in_new_tab(path); });
        carry();
    }

    void save(DocumentId id) {
        ASSERT_TRUE(editor_.focus_document(id));
        on_interface("saving", [&] { (void)editor_.request_save(io::after_save::Stay{}); });
        carry();
    }

    void rename_active(const std::string& name) {
        update_with("rename", msg::BeginRename{StripTarget{TargetKind::Tab, *editor_.active_tab_id()}});
        update_with("rename", msg::RenameInputChanged{name});
        update_with("rename", msg::CommitRename{});
    }

    std::size_t checks_waiting(DocumentId id) const {
        return static_cast<std::size_t>(std::ranges::count_if(editor_.pending_reads, [&](const auto& entry) {
            auto* check = std::get_if<io::read_purpose::CheckOnDisk>(&entry.second);
            return check && check->document == id;
        }));
    }

    bool saw_status(std::string_view start) const {
        return std::ranges::any_of(statuses_, [&](const std::string& s) { return s.starts_with(start); });
    }

    TempFolder folder_;
    StallingMount mount_;
    io::EditorIo io_;
    EditorApp editor_;
    std::list<std::future<Message>> jobs_;
    std::vector<std::pair<std::string, Clock::duration>> steps_;
    std::vector<std::string> statuses_;
};

TEST_F(EditorOverHungFolder, OpeningCheckingRenamingAndSavingThereNeverHoldAnUpdate) {
    ASSERT_TRUE(mount_.ok());
    const std::string hung_file = mount_ / "a.txt";
    const std::string other = folder_.write("work/other.txt", "other\n");
    const std::string third = folder_.write("work/third.txt", "third\n");
    // The project's folder, as the studio names it: its reads take turns apart from the others.
    io_.set_roots({folder_ / "work"});

    open_in_new_tab(hung_file);
    ASSERT_TRUE(turn_until([&] { return idle(); }));
    const DocumentId hung = editor_.active_pane().document;
    ASSERT_EQ(document_text(editor_.documents.at(hung)), "alpha\n");
    type_into_active(editor_, "mine");
    open_in_new_tab(other);
    ASSERT_TRUE(turn_until([&] { return idle(); }));
    const DocumentId fine = editor_.active_pane().document;

    mount_.stall();

    // Opening another file of the folder: a tab waits for it.
    open_in_new_tab(mount_ / "b.txt");
    const DocumentId waiting = editor_.active_pane().document;
    EXPECT_TRUE(editor_.documents.at(waiting).is_loading());

    // The on-disk check the host's tick asks for, again and again: one check per file stays out.
    for (int tick = 0; tick < 3; ++tick) {
        on_interface("checking files on disk", [&] { editor_.check_files_on_disk(); });
        carry();
        turn();
    }
    EXPECT_EQ(checks_waiting(hung), 1u);

    ASSERT_TRUE(editor_.focus_document(hung));
    rename_active("renamed.txt");
    save(hung);
    EXPECT_TRUE(editor_.documents.at(hung).is_saving());

    // Meanwhile a document of the project is edited and saved, and another file there opens.
    ASSERT_TRUE(editor_.focus_document(fine));
    type_into_active(editor_, "more\n");
    save(fine);
    open_in_new_tab(third);
    ASSERT_TRUE(turn_until([&] {
        return bytes_on_disk(other) == "other\nmore\n" && !editor_.documents.at(fine).is_modified() &&
               document_text(editor_.active_document()) == "third\n";
    }));

    // The folder's work is still waiting, and the edits there are kept.
    EXPECT_TRUE(editor_.documents.at(waiting).is_loading());
    EXPECT_EQ(jobs_.size(), 1u) << "the rename";
    EXPECT_TRUE(editor_.documents.at(hung).is_saving());
    ASSERT_TRUE(editor_.focus_document(hung));
    type_into_active(editor_, " and more");

    // The mount dies: every waiting call fails, and each failure reads as one sentence.
    statuses_.clear();
    mount_.kill_server();
    ASSERT_TRUE(turn_until([&] { return idle(); }));
    EXPECT_TRUE(saw_status("Could not open " + mount_ / "b.txt" + ": ")) << ::testing::PrintToString(statuses_);
    EXPECT_TRUE(saw_status("Rename failed: ")) << ::testing::PrintToString(statuses_);
    EXPECT_TRUE(saw_status("Save failed: ")) << ::testing::PrintToString(statuses_);
    for (const std::string& status : statuses_)
        EXPECT_EQ(status.find('\n'), std::string::npos) << status;

    const DocumentState& kept = editor_.documents.at(hung);
    EXPECT_EQ(document_text(kept), "alpha\nmine and more");
    EXPECT_TRUE(kept.is_modified());
    EXPECT_EQ(kept.path, hung_file);
    EXPECT_FALSE(kept.is_saving());
}

} // namespace
} // namespace editor::testing

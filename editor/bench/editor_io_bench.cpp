// The editor's file flows through the real read helper and save agent, beside vim on the same data:
// opening a 7.3 MB, 200,000-line C file (the system's C headers joined) until its text is in place,
// as UTF-8 and as Latin-1, against `vim -es` opening it and quitting and against reading the file in
// this process; saving it against vim's `:w!`;
// restoring a session of 100 files, with the slowest single call on the interface thread as a
// counter; and the editor's share of an idle tick of the host's loop with 50 tabs open. Every result
// is checked; an anchor that cannot run fails its benchmark. Times are wall-clock.

#include "joined_headers.hpp"
#include <core/temp_folder.hpp>
#include "run_quietly.hpp"

#include <editor/app/editor_app.hpp>
#include <editor/settings/session.hpp>
#include <editor/io/editor_io.hpp>

#include <core/utf8.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using editor::bench::joined_headers;
using editor::bench::JoinedHeaders;
using editor::bench::run_quietly;

using namespace editor;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int restored_files = 100;
constexpr std::size_t restored_file_lines = 400;
constexpr int idle_tabs = 50;

std::size_t lines_in(std::string_view bytes) {
    return text::TextDocument::from_decoded(text::codec::decode(bytes)).buffer().len_lines();
}

// The data every benchmark uses, made once and removed at exit.
struct Data {
    std::string root;
    std::string utf8_file;
    std::string latin1_file;
    std::string joined;
    // Lines as the editor counts them, decoded here in memory: a few headers hold carriage returns and form feeds.
    std::size_t utf8_lines = 0;
    std::size_t latin1_lines = 0;
    std::vector<std::string> small_files;

    Data() {
        const auto made = core::temp::new_folder("tamlore-editor-io-bench-");
        if (!made)
            throw std::runtime_error("no temporary folder");
        root = made->string();
        JoinedHeaders headers = joined_headers();
        if (core::utf8::is_valid(headers.as_found))
            throw std::runtime_error("the joined C headers are all UTF-8: no Latin-1 case");
        joined = std::move(headers.utf8);
        utf8_lines = lines_in(joined);
        latin1_lines = lines_in(headers.as_found);
        utf8_file = write("headers.c", joined);
        latin1_file = write("headers-latin1.c", headers.as_found);
        std::size_t at = 0;
        for (int i = 0; i < restored_files; ++i) {
            std::size_t end = at;
            for (std::size_t line = 0; line < restored_file_lines; ++line)
                end = joined.find('\n', end) + 1;
            small_files.push_back(write("restored/" + std::to_string(i) + ".c", joined.substr(at, end - at)));
            at = end;
        }
    }
    ~Data() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    std::string write(const std::string& name, const std::string& bytes) const {
        fs::path path = fs::path(root) / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
};

Data& data() {
    static Data instance;
    return instance;
}

io::EditorIo& editor_io() {
    static io::EditorIo instance(TAMLORE_CORVANA_EXE);
    return instance;
}

app::EditorApp fresh_editor() {
    return app::EditorApp::with_document(text::TextDocument(), std::nullopt);
}

// The host's side of the loop: every call the interface thread makes is timed, and the longest kept.
class Host {
  public:
    explicit Host(app::EditorApp& editor) : editor_(editor) {}

    void call(const std::function<void()>& work) {
        auto start = Clock::now();
        work();
        slowest_ = std::max(slowest_, Clock::now() - start);
    }

    void deliver(std::vector<io::HostIoCompletion> completions) {
        for (auto& completion : completions) {
            call([&] { (void)app::update(editor_, app::msg::HostIo{std::move(completion)}); });
            std::vector<io::HostIoCompletion> refused;
            call([&] { refused = editor_io().drain(editor_); });
            deliver(std::move(refused));
        }
    }

    // Turns of the loop until `done` holds; false when a minute passed first.
    bool turn_until(const std::function<bool()>& done) {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (Clock::now() > deadline)
                return false;
            std::vector<io::HostIoCompletion> finished;
            call([&] { finished = editor_io().drain(editor_); });
            deliver(std::move(finished));
            call([&] { finished = editor_io().poll(editor_); });
            if (finished.empty())
                std::this_thread::yield();
            deliver(std::move(finished));
        }
        return true;
    }

    bool settle() {
        return turn_until([&] { return !editor_.io_pending() && !editor_io().busy(); });
    }

    double slowest_ms() const { return std::chrono::duration<double, std::milli>(slowest_).count(); }

  private:
    app::EditorApp& editor_;
    Clock::duration slowest_{};
};

// The whole file is in place, read with the expected encoding.
bool loaded_whole(const app::DocumentState& document, text::Encoding encoding, benchmark::State& state) {
    const auto* text = document.text();
    if (!document.is_loaded() || text == nullptr ||
        text->buffer().len_lines() != (encoding == text::Encoding::Utf8 ? data().utf8_lines : data().latin1_lines) ||
        text->format().encoding != encoding) {
        std::string why = "the file did not open whole, with its encoding: loaded " +
                          std::to_string(document.is_loaded()) + ", text " + std::to_string(text != nullptr);
        if (text != nullptr)
            why += ", lines " + std::to_string(text->buffer().len_lines()) + ", Latin-1 " +
                   std::to_string(text->format().encoding == text::Encoding::Latin1);
        state.SkipWithError(why.c_str());
        return false;
    }
    return true;
}

// Opens the file in a fresh editor until its text is in place; the counter is the update that
// installs it, the longest call on the interface thread.
void open_until_loaded(benchmark::State& state, const std::string& path, text::Encoding encoding) {
    double slowest = 0;
    // The editor of a turn is dropped at the start of the next, untimed: dropping one waits for the
    // syntax preparation of its text, which is no part of opening.
    std::optional<app::EditorApp> editor;
    for (auto _ : state) {
        state.PauseTiming();
        editor.reset();
        editor.emplace(fresh_editor());
        Host host(*editor);
        state.ResumeTiming();
        host.call([&] { editor->open_file_nailed(path); });
        const bool settled = host.settle();
        state.PauseTiming();
        if (!settled || !loaded_whole(editor->active_document(), encoding, state))
            break;
        slowest = std::max(slowest, host.slowest_ms());
        state.ResumeTiming();
    }
    editor.reset();
    state.counters["slowest_update_ms"] = slowest;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data().joined.size()));
}

void EditorOpenCUtf8(benchmark::State& state) {
    open_until_loaded(state, data().utf8_file, text::Encoding::Utf8);
}
BENCHMARK(EditorOpenCUtf8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of opening: the same file read whole into a fresh buffer in this process, as its open path's
// peer in the same run.
void ReadFileCUtf8(benchmark::State& state) {
    for (auto _ : state) {
        const int fd = ::open(data().utf8_file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            state.SkipWithError("the file did not open");
            break;
        }
        std::string bytes(data().joined.size(), '\0');
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        ::close(fd);
        benchmark::DoNotOptimize(bytes.data());
        state.PauseTiming();
        const bool whole = got == bytes.size() && bytes == data().joined;
        state.ResumeTiming();
        if (!whole) {
            state.SkipWithError("the file was not read whole");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data().joined.size()));
}
BENCHMARK(ReadFileCUtf8)->Unit(benchmark::kMillisecond)->UseRealTime();

void EditorOpenCLatin1(benchmark::State& state) {
    open_until_loaded(state, data().latin1_file, text::Encoding::Latin1);
}
BENCHMARK(EditorOpenCLatin1)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<std::string> vim_with(const std::string& path, std::vector<std::string> commands) {
    std::vector<std::string> arguments{"vim", "-u", "NONE", "-i", "NONE", "-N", "-n", "-es", path};
    for (auto& command : commands) {
        arguments.emplace_back("-c");
        arguments.push_back(std::move(command));
    }
    return arguments;
}

void VimOpenCUtf8(benchmark::State& state) {
    for (auto _ : state)
        if (!run_quietly(vim_with(data().utf8_file, {"q"}), state, {{"LC_ALL", "C"}}))
            break;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data().joined.size()));
}
BENCHMARK(VimOpenCUtf8)->Unit(benchmark::kMillisecond)->UseRealTime();

void VimOpenCLatin1(benchmark::State& state) {
    for (auto _ : state)
        if (!run_quietly(vim_with(data().latin1_file, {"q"}), state, {{"LC_ALL", "C"}}))
            break;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data().joined.size()));
}
BENCHMARK(VimOpenCLatin1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Saving the open, edited file in place until the editor has the save's answer.
void EditorSaveC(benchmark::State& state) {
    const std::string path = data().write("saved.c", data().joined);
    app::EditorApp editor = fresh_editor();
    Host host(editor);
    editor.open_file_nailed(path);
    if (!host.settle() || !loaded_whole(editor.active_document(), text::Encoding::Utf8, state))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        auto* text = editor.active_document_mut().text();
        if (!text->replace(text::CharRange::empty_at(text::CharOffset(0)), "/").has_value()) {
            state.SkipWithError("the edit failed");
            break;
        }
        state.ResumeTiming();
        host.call([&] { (void)editor.request_save(io::after_save::Stay{}); });
        const bool settled = host.settle();
        state.PauseTiming();
        if (!settled || editor.active_document().is_modified() || fs::file_size(path) != data().joined.size() + 1) {
            state.SkipWithError("the save did not finish");
            break;
        }
        // The next round saves the same size again.
        if (!text->undo())
            state.SkipWithError("the undo failed");
        state.ResumeTiming();
    }
    state.counters["slowest_update_ms"] = host.slowest_ms();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data().joined.size()));
}
BENCHMARK(EditorSaveC)->Unit(benchmark::kMillisecond)->UseRealTime();

// vim reads the file and writes it elsewhere; its time holds the read too.
void VimOpenAndSaveC(benchmark::State& state) {
    const std::string out = data().root + "/vim-out.c";
    for (auto _ : state)
        if (!run_quietly(vim_with(data().utf8_file, {"w! " + out, "q"}), state, {{"LC_ALL", "C"}}))
            break;
    if (fs::file_size(out) != data().joined.size())
        state.SkipWithError("vim wrote another size");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data().joined.size()));
}
BENCHMARK(VimOpenAndSaveC)->Unit(benchmark::kMillisecond)->UseRealTime();

// One tab per file, each a single pane with its caret and top line.
config::EditorSession session_of(const std::vector<std::string>& paths) {
    config::EditorSession session;
    for (const auto& path : paths) {
        config::EditorLeaf leaf;
        leaf.path = path;
        leaf.caret = 120;
        leaf.scroll = 3;
        leaf.focused = true;
        config::TabConfig tab;
        tab.title = fs::path(path).filename().string();
        tab.panes = config::PaneConfig::leaf(std::move(leaf));
        session.tabs.push_back(std::move(tab));
    }
    return session;
}

bool all_loaded(const app::EditorApp& editor, std::size_t count) {
    std::size_t loaded = 0;
    for (const auto& [id, document] : editor.documents)
        if (document.path && document.is_loaded() && document.text() && document.text()->buffer().len_chars() > 0)
            ++loaded;
    return loaded == count;
}

void no_pages(const config::EditorSession& session, app::EditorApp& editor) {
    editor.restore_session_with_hosts(
        session, [](const std::string&) { return std::nullopt; }, [](const std::string&) { return false; });
}

// From the restore call until every file is in its tab with its caret placed; the counter is the
// longest single call on the interface thread (target: under 300 ms, no call over 8 ms).
void EditorRestore100Files(benchmark::State& state) {
    const config::EditorSession session = session_of(data().small_files);
    double slowest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        app::EditorApp editor = fresh_editor();
        Host host(editor);
        state.ResumeTiming();
        host.call([&] { no_pages(session, editor); });
        const bool settled = host.settle();
        state.PauseTiming();
        if (!settled || !all_loaded(editor, restored_files) || editor.tabs.size() != restored_files ||
            editor.active_pane().caret().value != 120) {
            state.SkipWithError("the session did not come back whole");
            break;
        }
        slowest = std::max(slowest, host.slowest_ms());
        state.ResumeTiming();
    }
    state.counters["slowest_update_ms"] = slowest;
    state.SetItemsProcessed(state.iterations() * restored_files);
}
BENCHMARK(EditorRestore100Files)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the host's tick asks of an editor with 50 loaded tabs when nothing happens: strip settling,
// handing over and polling for file requests, and syntax synchronisation (target: under 0.5 ms).
void EditorIdleTick50Tabs(benchmark::State& state) {
    std::vector<std::string> paths(data().small_files.begin(), data().small_files.begin() + idle_tabs);
    app::EditorApp editor = fresh_editor();
    Host host(editor);
    no_pages(session_of(paths), editor);
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    bool ready = host.settle();
    while (ready && (editor.sync_syntax() || editor.syntax_pending())) {
        ready = Clock::now() < deadline;
        std::this_thread::yield();
    }
    if (!ready || !all_loaded(editor, idle_tabs)) {
        state.SkipWithError("the tabs did not settle");
        return;
    }
    for (auto _ : state) {
        auto settled = editor.settle_strip();
        benchmark::DoNotOptimize(settled);
        auto handed = editor_io().drain(editor);
        auto finished = editor_io().poll(editor);
        const bool syntax = editor.sync_syntax();
        if (!handed.empty() || !finished.empty() || syntax) {
            state.SkipWithError("the idle editor had work to do");
            break;
        }
    }
}
BENCHMARK(EditorIdleTick50Tabs)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

// Key handling on a large C file (Debian's C headers joined, about 7 MB and 200,000 lines): one key's
// update without drawing, vim's dw and n, a whole-file substitution, and a find-bar refresh for "int"
// beside the CPU time of `pcre2grep -o -u int` on the same file. Debian's vim does the same keys on the
// same file in the same run (`-es`, `feedkeys`, timed inside vim with `reltime`, the file's loading left
// out): 10,000 typed characters, 10,000 dw, 1,000 n and :%s/int/INT/g.

#include "run_quietly.hpp"
#include "typed_key.hpp"
#include <core/temp_folder.hpp>

#include <editor/app/editor_app.hpp>
#include <editor/modes/find_bar.hpp>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace editor;

const std::string& big_c_text() {
    static const std::string text = [] {
        std::string out;
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator("/usr/include"))
            if (entry.is_regular_file() && entry.path().extension() == ".h")
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        std::size_t lines = 0;
        for (const auto& path : files) {
            std::ifstream in(path);
            for (std::string line; std::getline(in, line) && lines < 200000; ++lines) {
                for (char& c : line)
                    if (c == '\r')
                        c = ' ';
                out += line;
                out += '\n';
            }
            if (lines >= 200000)
                break;
        }
        return out;
    }();
    return text;
}

app::EditorApp big_editor(app::KeymapProfile profile) {
    auto doc = text::TextDocument::from_text(big_c_text());
    app::EditorApp editor = app::EditorApp::with_document(std::move(*doc), std::nullopt);
    editor.keymap_profile = profile;
    return editor;
}

void send(app::EditorApp& editor, const gui::keyboard::KeyPressed& key) {
    app::update(editor, app::msg::KeyEvent{gui::keyboard::Event(key)});
}

void BM_TypedCharacter(benchmark::State& state) {
    auto editor = big_editor(app::KeymapProfile::Standard);
    auto key = char_key("x");
    for (auto _ : state)
        send(editor, key);
}
BENCHMARK(BM_TypedCharacter)->Unit(benchmark::kMicrosecond);

void BM_VimDeleteWord(benchmark::State& state) {
    auto editor = big_editor(app::KeymapProfile::Vim);
    auto d = char_key("d"), w = char_key("w");
    for (auto _ : state) {
        send(editor, d);
        send(editor, w);
    }
}
BENCHMARK(BM_VimDeleteWord)->Unit(benchmark::kMicrosecond);

// One vim key to the editor's state where the key's own work is small: j and k in turn, each moving the
// caret one line, so the time is mostly the way from the key to its command.
void BM_VimLineDownUp(benchmark::State& state) {
    auto editor = big_editor(app::KeymapProfile::Vim);
    auto j = char_key("j"), k = char_key("k");
    for (auto _ : state) {
        send(editor, j);
        send(editor, k);
    }
    if (editor.active_pane().caret().value != 0)
        state.SkipWithError("j and k did not come back to the first line");
}
BENCHMARK(BM_VimLineDownUp)->Unit(benchmark::kMicrosecond);

void BM_VimSearchNext(benchmark::State& state) {
    auto editor = big_editor(app::KeymapProfile::Vim);
    editor.last_search = "int";
    auto n = char_key("n");
    for (auto _ : state)
        send(editor, n);
}
BENCHMARK(BM_VimSearchNext)->Unit(benchmark::kMillisecond);

void BM_SubstituteWholeFile(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto editor = big_editor(app::KeymapProfile::Vim);
        editor.active_pane_mut().vim_mode = app::VimMode::Command;
        editor.prompt_line = "%s/int/INT/g";
        gui::keyboard::KeyPressed enter;
        enter.key = gui::Key::named(gui::NamedKey::Enter);
        state.ResumeTiming();
        send(editor, enter);
    }
}
BENCHMARK(BM_SubstituteWholeFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FindBarRefresh(benchmark::State& state) {
    auto editor = big_editor(app::KeymapProfile::Standard);
    modes::find_bar::open(editor, false);
    editor.find_bar->query = "int";
    editor.find_bar->match_case = state.range(0) != 0;
    for (auto _ : state)
        modes::find_bar::refresh(editor);
    state.counters["matches"] = static_cast<double>(editor.find_bar->matches.size());
}
BENCHMARK(BM_FindBarRefresh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The anchor: pcre2grep's user and system time for the same search.
void BM_Pcre2grepAnchor(benchmark::State& state) {
    const auto folder = core::temp::new_folder("tamlore-key-maps-bench-");
    if (!folder) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = *folder / "search.c";
    {
        std::ofstream out(path);
        out << big_c_text();
    }
    for (auto _ : state) {
        pid_t child = fork();
        if (child == 0) {
            int null = ::open("/dev/null", O_WRONLY);
            dup2(null, 1);
            execlp("pcre2grep", "pcre2grep", "-o", "-u", "int", path.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        struct rusage usage {};
        wait4(child, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) > 1)
            state.SkipWithError("pcre2grep did not run");
        double cpu =
            usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
        state.SetIterationTime(cpu);
    }
    std::filesystem::remove_all(*folder);
}
BENCHMARK(BM_Pcre2grepAnchor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// vim's time for one of the four workloads; the per-key figure divides it by the keys given.
void BM_VimPeer(benchmark::State& state) {
    struct Workload {
        const char* command;
        double keys;
    };
    const Workload workloads[] = {
        {"call feedkeys('i' .. repeat('x', 10000) .. \"\\<Esc>\", 'xt')", 10000},
        {"call feedkeys(repeat('dw', 10000), 'xt')", 10000},
        {"let @/ = 'int' | call feedkeys(repeat('n', 1000), 'xt')", 1000},
        {"%s/int/INT/g", 1},
    };
    const Workload& workload = workloads[state.range(0)];
    const auto folder = core::temp::new_folder("tamlore-key-maps-vim-");
    if (!folder) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = *folder / "edit.c";
    const std::string timing = *folder / "edit.time";
    {
        std::ofstream out(path);
        out << big_c_text();
    }
    double seconds = 0;
    for (auto _ : state) {
        if (!editor::bench::run_quietly({"vim", "-u", "NONE", "-i", "NONE", "-N", "-n", "-es", path, "-c",
                                         "let g:start = reltime()", "-c", workload.command, "-c",
                                         "call writefile([string(reltimefloat(reltime(g:start)))], '" + timing + "')",
                                         "-c", "qa!"},
                                        state, {{"LC_ALL", "C"}}))
            break;
        std::ifstream in(timing);
        if (!(in >> seconds)) {
            state.SkipWithError("vim wrote no time");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["per_key_us"] = seconds * 1e6 / workload.keys;
    std::filesystem::remove_all(*folder);
}
BENCHMARK(BM_VimPeer)
    ->ArgName("typed_dw_n_substitute")
    ->DenseRange(0, 3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

// The comparison's speed targets, beside git on the same data: a scan through the real read helper of
// a 20,000-file working tree (300 modified, 50 deleted, 50 moved without git, 50 new) against
// `git diff --raw -z -M <commit>` plus `git ls-files -z -o --exclude-standard`; and frames of a diff
// pane pair of two 100,000-line files with 3,000 changes, scrolling and after an edit typed as a key (beside
// the same with the pair diffed whole after each edit). Answers are checked; an anchor that cannot run fails
// its benchmark. Times are wall-clock.

#include "run_quietly.hpp"
#include <core/temp_folder.hpp>
#include "typed_key.hpp"

#include <editor/comparison/diff/line_diff.hpp>
#include <editor/comparison/messages.hpp>
#include <editor/fs_agent/fs_client.hpp>
#include <editor/render/diff_tint.hpp>
#include <editor/render/view.hpp>

#include <gui/headless.hpp>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace editor;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int tree_files = 20'000;
constexpr std::size_t expected_changes = 300 + 50 + 50 + 50;

bool run_quietly(const std::vector<std::string>& arguments) {
    return !bench::run_quietly_failure(arguments);
}

std::vector<std::string> git_args(const std::string& root, std::vector<std::string> rest) {
    std::vector<std::string> args{"git", "-C", root, "-c", "user.name=Bench", "-c", "user.email=bench@example.invalid",
                                  "-c", "commit.gpgsign=false", "-c", "core.autocrlf=false",
                                  // No background gc: it would pack the refs read below and load the timed runs.
                                  "-c", "gc.auto=0"};
    args.insert(args.end(), rest.begin(), rest.end());
    return args;
}

std::string line_of(std::mt19937& rng) {
    static const char* ops[] = {"lda", "sta", "ldx", "stx", "jsr", "jmp", "inx", "dey", "bne", "beq", "cmp", "adc"};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "        %s $%04x", ops[rng() % 12], static_cast<unsigned>(rng() % 0x10000));
    return buffer;
}

// The working tree, made once and removed at exit.
struct Tree {
    std::string root;
    std::string commit;

    Tree() {
        setenv("LC_ALL", "C", 1);
        setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
        setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
        const auto made = core::temp::new_folder("tamlore-compare-bench-");
        if (!made)
            throw std::runtime_error("no temporary folder");
        root = made->string();
        std::mt19937 rng(7);
        auto name = [](int i) { return "src/part" + std::to_string(i / 200) + "/file" + std::to_string(i) + ".asm"; };
        for (int i = 0; i < tree_files; ++i) {
            fs::create_directories(fs::path(root) / fs::path(name(i)).parent_path());
            std::ofstream out(root + "/" + name(i));
            out << "; file " << i << "\n";
            for (int l = 0; l < 20; ++l)
                out << line_of(rng) << "\n";
        }
        if (!run_quietly({"git", "-C", root, "init", "-q"}) || !run_quietly(git_args(root, {"add", "-A"})) ||
            !run_quietly(git_args(root, {"commit", "-q", "-m", "base"})))
            throw std::runtime_error("git could not make the repository");
        for (int i = 0; i < 300; ++i)
            std::ofstream(root + "/" + name(i * 7), std::ios::app) << "        nop ; changed\n";
        for (int i = 0; i < 50; ++i)
            fs::remove(root + "/" + name(5000 + i));
        for (int i = 0; i < 50; ++i)
            fs::rename(root + "/" + name(6000 + i), root + "/src/part30/moved" + std::to_string(i) + ".asm");
        for (int i = 0; i < 50; ++i)
            std::ofstream(root + "/src/new" + std::to_string(i) + ".asm") << "; new " << i << "\n"
                                                                          << line_of(rng) << "\n";
        // The index's stat data is made fresh once, so neither side pays for it in every run.
        run_quietly(git_args(root, {"update-index", "-q", "--refresh"}));
        commit = read_head();
    }
    ~Tree() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    std::string read_head() const {
        std::ifstream head(root + "/.git/refs/heads/master");
        std::ifstream main_head(root + "/.git/refs/heads/main");
        std::string id;
        if (!(head >> id))
            main_head >> id;
        return id;
    }
};

Tree& tree() {
    static Tree instance;
    return instance;
}

fs_agent::FsClient& client() {
    static fs_agent::FsClient instance(TAMLORE_CORVANA_EXE);
    return instance;
}

std::optional<comparison::Response> ask(const comparison::Request& request, benchmark::State& state) {
    auto& reader = client();
    auto id = reader.submit({9, 9}, fs_agent::read_op::Compare{fs_agent::ComparePayload{comparison::encode(request)}});
    if (!id) {
        state.SkipWithError("the read was refused");
        return std::nullopt;
    }
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    while (Clock::now() < deadline) {
        for (auto& done : reader.poll()) {
            if (done.id != *id)
                continue;
            auto* value = done.result ? std::get_if<fs_agent::read_value::Compare>(&*done.result) : nullptr;
            if (value)
                if (auto response = comparison::decode_response(value->response.bytes))
                    return std::move(*response);
            state.SkipWithError("the helper did not answer the comparison");
            return std::nullopt;
        }
        reader.wait(std::chrono::milliseconds(100));
    }
    state.SkipWithError("the helper never answered");
    return std::nullopt;
}

void HelperScan20000(benchmark::State& state) {
    auto resolved = ask(comparison::request::Resolve{{tree().root}, "HEAD", comparison::ComparisonMode::Direct}, state);
    if (!resolved)
        return;
    auto baseline = std::get<comparison::response::Resolved>(*resolved).baseline;
    for (auto _ : state) {
        auto answer = ask(comparison::request::Scan{baseline, {}}, state);
        auto* scan = answer ? std::get_if<comparison::response::Scan>(&*answer) : nullptr;
        if (!scan) {
            state.SkipWithError("the scan did not answer");
            break;
        }
        if (scan->changed.size() != expected_changes) {
            state.SkipWithError(("the scan found " + std::to_string(scan->changed.size()) + " changes").c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * tree_files);
}
BENCHMARK(HelperScan20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void GitDiffRawAndLsFiles20000(benchmark::State& state) {
    const std::string root = tree().root;
    const std::string commit = tree().commit;
    for (auto _ : state) {
        if (!run_quietly(git_args(root, {"--no-optional-locks", "diff", "--raw", "-z", "-M", commit})) ||
            !run_quietly(git_args(root, {"--no-optional-locks", "ls-files", "-z", "-o", "--exclude-standard"}))) {
            state.SkipWithError("git did not run");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * tree_files);
}
BENCHMARK(GitDiffRawAndLsFiles20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// Two 100,000-line assembly-like texts; the second has 1,000 changed, inserted and deleted lines each.
std::pair<std::string, std::string> big_pair() {
    std::mt19937 rng(42);
    std::vector<std::string> a;
    for (int i = 0; i < 100'000; ++i)
        a.push_back(i % 40 == 0 ? "loop" + std::to_string(i) + ":" : line_of(rng));
    std::vector<std::string> b = a;
    for (int i = 0; i < 1000; ++i) {
        b[rng() % b.size()] = line_of(rng);
        b.insert(b.begin() + static_cast<long>(rng() % b.size()), line_of(rng));
        b.erase(b.begin() + static_cast<long>(rng() % b.size()));
    }
    auto join = [](const std::vector<std::string>& lines) {
        std::string out;
        for (const auto& line : lines)
            out += line + "\n";
        return out;
    };
    return {join(a), join(b)};
}

app::EditorApp pane_pair() {
    auto [old_text, new_text] = big_pair();
    app::EditorApp editor = app::EditorApp::with_document(*text::TextDocument::from_text(new_text), std::nullopt);
    editor.keymap_profile = app::KeymapProfile::Standard;
    editor.region_size = std::pair{1600.0f, 1300.0f};
    auto [snapshot, selection] = editor.install_document(io::LoadedDocument{
        *text::TextDocument::from_text(old_text), std::nullopt, std::nullopt, io::load::Loaded{}, std::nullopt});
    editor.documents.at(snapshot).read_only = true;
    app::EditorPane& live = editor.active_pane_mut();
    live.visible_lines = 60;
    app::EditorPane right =
        editor.diff_pane(snapshot, 0, 0, 60, app::CompareRole{live.id, true, compare::DiffKind::Comparison});
    live.compare_role = app::CompareRole{right.id, false, compare::DiffKind::Comparison};
    app::PaneId right_id = right.id;
    std::optional<std::pair<app::EditorPane, app::PaneId>> leaf{std::pair(std::move(right), right_id)};
    editor.active_tab_mut().panes.split_leaf(live.id, ui::panel::SplitAxis::LeftRight, leaf);
    return editor;
}

// The live pane's drawn diff is the diff of the two whole texts.
bool drawn_diff_is_whole(const app::EditorApp& e) {
    const app::EditorPane& live = e.active_pane();
    const app::EditorPane* old_pane = e.find_pane(live.compare_role->partner);
    auto drawn = render::diff_for_pane(e, live);
    if (!old_pane || !drawn)
        return false;
    const auto& old_text = e.documents.at(old_pane->document).text()->buffer();
    const auto& new_text = e.documents.at(live.document).text()->buffer();
    return e.diff_memo.current(old_text, new_text) &&
           drawn->pair->diff.changes == compare::line_diff(old_text, new_text).changes;
}

bool drawn_diff_current(const app::EditorApp& e) {
    const app::EditorPane& live = e.active_pane();
    const app::EditorPane* old_pane = e.find_pane(live.compare_role->partner);
    return old_pane && e.diff_memo.current(e.documents.at(old_pane->document).text()->buffer(),
                                           e.documents.at(live.document).text()->buffer());
}

// Diffs the pair on this thread, as a job would for a newly shown pair; frames then draw a diffed pair.
void settle_pair(app::EditorApp& e) {
    const app::EditorPane& live = e.active_pane();
    const app::EditorPane* old_pane = e.find_pane(live.compare_role->partner);
    e.diff_memo.settle(e.documents.at(old_pane->document).text()->buffer(), e.active_document().text()->buffer());
}

void keep_medians(benchmark::State& state, const std::string& name, std::vector<double> times) {
    std::ranges::sort(times);
    if (!times.empty())
        state.counters[name] = times[times.size() / 2];
}

// Each frame scrolls the focused pane one row and brings its partner along.
void DiffPairFrame(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    gui::Application<app::EditorApp, app::Message> application;
    application.update = [](app::EditorApp& e, app::Message) {
        auto& pane = e.active_pane_mut();
        pane.scroll_line = (pane.scroll_line + 1) % 99'000;
        e.sync_diff_scroll();
        return app::Task::none();
    };
    application.view = [](const app::EditorApp& e) { return std::move(render::view_parts(e).body); };
    gui::Headless<app::EditorApp, app::Message> ui(pane_pair(), application, QSize(1600, 1300));
    settle_pair(ui.state());
    QImage image(1600, 1300, QImage::Format_ARGB32_Premultiplied);
    ui->render_into(image);
    if (!drawn_diff_is_whole(ui.state())) {
        state.SkipWithError("the drawn diff differs from the whole diff");
        return;
    }
    for (auto _ : state) {
        ui.run_task(app::Task::done(app::Message(app::msg::ClearSearchHighlight{})));
        ui->render_into(image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// After an edit: the caret is put at the start of a line further down each time, one character is typed
// there through the editor's update as a key, and the frame that follows is drawn (`key_to_frame_ms`). Then
// the time until the frame shows the diff of the edited text (`caught_up_ms`, from the key). Each answer is
// checked against a whole diff of the two texts outside the timing. With `whole`, the pair is diffed whole on
// the window's thread before the frame, as every frame after an edit did before diffs followed edits.
void pair_edit_frames(benchmark::State& state, bool whole) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    gui::Application<app::EditorApp, app::Message> application;
    application.update = [whole](app::EditorApp& e, app::Message m) {
        if (!whole)
            return app::update(e, std::move(m));
        auto task = app::update(e, std::move(m));
        e.diff_memo = compare::DiffMemo{};
        settle_pair(e);
        return task;
    };
    application.view = [](const app::EditorApp& e) { return std::move(render::view_parts(e).body); };
    gui::Headless<app::EditorApp, app::Message> ui(pane_pair(), application, QSize(1600, 1300));
    settle_pair(ui.state());
    QImage image(1600, 1300, QImage::Format_ARGB32_Premultiplied);
    ui->render_into(image);
    std::vector<double> key_to_frame, caught_up;
    std::size_t line = 0;
    int iteration = 0;
    for (auto _ : state) {
        state.PauseTiming();
        line = (line + 97) % 99'000;
        ui.run_task(app::Task::done(app::Message(app::msg::ClearSearchHighlight{})));
        {
            app::EditorApp& e = ui.state();
            app::EditorPane& pane = e.active_pane_mut();
            const auto& buffer = e.active_document().text()->buffer();
            const auto at = buffer.line_extent(text::LineNo(line)).start;
            pane.selection = *buffer.selection(at, at);
            pane.scroll_line = line > 5 ? line - 5 : 0;
        }
        state.ResumeTiming();
        const auto start = Clock::now();
        ui.run_task(app::Task::done(app::Message(app::msg::KeyEvent{gui::keyboard::Event(char_key(";"))})));
        ui->render_into(image);
        benchmark::DoNotOptimize(image.constBits());
        key_to_frame.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!ui->wait_until([&] { return drawn_diff_current(ui.state()); }, std::chrono::seconds(30))) {
            state.SkipWithError("the diff never caught up with the edit");
            return;
        }
        ui->render_into(image);
        caught_up.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        state.PauseTiming();
        // A whole diff costs what is measured: check the first answers and every tenth.
        if ((iteration < 3 || iteration % 10 == 0) && !drawn_diff_is_whole(ui.state())) {
            state.SkipWithError("the drawn diff differs from the whole diff");
            return;
        }
        ++iteration;
        state.ResumeTiming();
    }
    keep_medians(state, "key_to_frame_ms", std::move(key_to_frame));
    keep_medians(state, "caught_up_ms", std::move(caught_up));
}

void DiffPairEditFrame(benchmark::State& state) {
    pair_edit_frames(state, false);
}
void DiffPairEditFrameWholeDiff(benchmark::State& state) {
    pair_edit_frames(state, true);
}
BENCHMARK(DiffPairFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DiffPairEditFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);
BENCHMARK(DiffPairEditFrameWholeDiff)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

} // namespace

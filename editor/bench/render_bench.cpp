// Frames of the editor view (update, view, layout and paint), each moving the view by one row so every
// row is built and drawn anew: 60 visible lines of the system's C headers joined (200,000 lines,
// coloured, mid-file, the caret on a bracket, search matches shown), a generated 200,000-line 6502 file
// with soft wrap, two coloured 100,000-line files with 1,500 changes side by side, a 5,000-line Markdown page, a
// 2 MB line scrolled far right and wrapped, and a 1,000,000-line file. Each frame's time is kept, so
// the median and the 99th percentile are counters. The C headers are also drawn with the find and replace
// row and a prompt open, and with vim's ":" line shown; and from a key to its frame: a character typed into
// the text, into the find row's query (which searches the whole file again: ignoring case, matching case, and
// for a query outside ASCII) and into vim's ":" line, each
// followed by the frame it brings. Beside them, vim paging the same C and 6502 files with syntax on in a
// 120 × 62 tmux window: its time a page is `vim_ms_per_page`.

#include "joined_headers.hpp"
#include <core/temp_folder.hpp>
#include "run_quietly.hpp"
#include "typed_key.hpp"

#include <editor/render/geometry.hpp>
#include <editor/render/pane_tree.hpp>
#include <editor/modes/find_bar.hpp>
#include <editor/render/view.hpp>

#include <gui/headless.hpp>

#include <text/context/syntax_state.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using editor::app::EditorApp;
using editor::app::Message;
using editor::app::PaneId;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

std::string c_file(std::size_t lines) {
    std::string text;
    text.reserve(lines * 40);
    for (std::size_t i = 0; i < lines; ++i)
        text += "static int value_" + std::to_string(i) + " = (" + std::to_string(i % 977) + " + x) * 3; /* c */\n";
    return text;
}

// A 6502 program of `lines` lines: labels, instructions with operands and comments.
std::string asm_file(std::size_t lines) {
    static const char* const body[] = {"        lda #$%02x        ; load the colour",
                                       "        sta $d020,x",
                                       "        inc counter+1",
                                       "        bne loop_%zu",
                                       "        jsr print_line ; one row",
                                       "        !byte $01, $02, $03, $04, $05, $06, $07, $08"};
    std::string text;
    text.reserve(lines * 32);
    char row[128];
    for (std::size_t i = 0; i < lines; ++i) {
        if (i % 8 == 0)
            std::snprintf(row, sizeof row, "loop_%zu:", i / 8);
        else
            std::snprintf(row, sizeof row, body[i % 6], i % 256);
        text += row;
        text += '\n';
    }
    return text;
}

// The same file with `changes` lines rewritten, spread evenly.
std::string changed_copy(const std::string& text, std::size_t changes) {
    std::string out;
    out.reserve(text.size() + changes * 8);
    std::size_t line = 0;
    std::size_t lines = static_cast<std::size_t>(std::ranges::count(text, '\n'));
    const std::size_t every = lines / changes;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        if (line % every == every / 2)
            out += "changed " + std::to_string(line) + ";\n";
        else
            out.append(text, at, end - at + 1);
        at = end + 1;
        ++line;
    }
    return out;
}

std::string markdown_page(std::size_t lines) {
    std::string page;
    for (std::size_t i = 0; page.size() < lines * 40 && i < lines / 4; ++i)
        page += "## Section " + std::to_string(i) + "\n\nSome **bold** words and `code` of section " +
                std::to_string(i) + ", then a [link](#x).\n- an item\n";
    return page;
}

const editor::bench::JoinedHeaders& headers() {
    static const editor::bench::JoinedHeaders joined = editor::bench::joined_headers();
    return joined;
}

// A scratch folder for the peer's files, removed at exit.
struct Scratch {
    fs::path root;
    Scratch() {
        const auto made = core::temp::new_folder("tamlore-render-bench-");
        if (!made)
            throw std::runtime_error("no temporary folder");
        root = made->string();
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path write(const std::string& name, const std::string& bytes) const {
        std::ofstream(root / name, std::ios::binary) << bytes;
        return root / name;
    }
};

const Scratch& scratch() {
    static const Scratch made;
    return made;
}

struct Scene {
    std::string text;
    std::optional<std::string> path; // names the language
    bool wrap = false;
    std::size_t start_line = 0;
    float scroll_x = 0;
    std::optional<std::string> search;
    std::optional<std::string> compared; // the old side of a comparison
    bool page = false;                   // shown as a Markdown page
    bool by_segment = false;             // scrolls by wrap segments of one long line
    bool find_and_prompt = false;        // the find and replace row open, and the go to line prompt
    bool vim_command_line = false;       // vim's ":" line open with a substitution typed
};

void settle_syntax(EditorApp& editor) {
    const auto until = Clock::now() + std::chrono::seconds(30);
    editor.sync_syntax();
    while (editor.syntax_pending() && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        editor.sync_syntax();
    }
}

// Puts the caret on the first opening bracket within 60 lines from `line`, so a bracket pair is shown.
void caret_on_bracket(EditorApp& editor, std::size_t line) {
    const auto& buffer = editor.active_document().text()->buffer();
    for (std::size_t l = line; l < line + 60 && l < buffer.len_lines(); ++l)
        if (const auto at = editor::render::line_chars(buffer, l).find(U'('); at != std::u32string::npos) {
            const std::size_t start = buffer.line_extent(text::LineNo(l)).start.value;
            if (auto caret = buffer.selection(text::CharOffset(start + at), text::CharOffset(start + at)))
                editor.active_pane_mut().selection = *caret;
            return;
        }
}

void send_key(EditorApp& editor, const gui::keyboard::KeyPressed& key) {
    (void)editor::app::update(editor, editor::app::msg::KeyEvent{gui::keyboard::Event(key)});
}

void type_keys(EditorApp& editor, std::string_view typed) {
    for (char c : typed)
        send_key(editor, char_key(std::string(1, c)));
}

gui::keyboard::KeyPressed backspace_key() {
    gui::keyboard::KeyPressed press;
    press.key = gui::Key::named(gui::NamedKey::Backspace);
    press.modified_key = press.key;
    return press;
}

void keep_frame_times(benchmark::State& bench, std::vector<double>& times) {
    std::ranges::sort(times);
    if (!times.empty()) {
        bench.counters["median_ms"] = times[times.size() / 2];
        bench.counters["p99_ms"] = times[static_cast<std::size_t>(0.99 * static_cast<double>(times.size() - 1))];
    }
}

// The editor of a scene, laid out as the frames see it; `page` names the pane shown as a Markdown page.
EditorApp scene_editor(benchmark::State& bench, const Scene& scene, std::optional<PaneId>& page) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    EditorApp editor = EditorApp::with_document(*text::TextDocument::from_text(scene.text), scene.path);
    editor.keymap_profile = editor::app::KeymapProfile::Standard;
    editor.wrap = scene.wrap;
    editor.region_size = std::pair{1200.0f, 1300.0f};
    if (scene.compared) {
        auto [id, selection] = editor.install_document(
            editor::io::LoadedDocument{*text::TextDocument::from_text(*scene.compared), std::nullopt, std::nullopt,
                                       editor::io::load::Loaded{}, std::nullopt});
        // As a comparison opens it: a read-only snapshot in the language of the file it was taken from.
        editor.documents.at(id).read_only = true;
        editor.documents.at(id).language = editor.active_document().language;
        auto& live = editor.active_pane_mut();
        auto old = editor.diff_pane(id, scene.start_line, 0, 60,
                                    editor::app::CompareRole{live.id, true, editor::compare::DiffKind::Comparison});
        live.compare_role = editor::app::CompareRole{old.id, false, editor::compare::DiffKind::Comparison};
        const PaneId live_id = live.id;
        const PaneId old_id = old.id;
        std::optional<std::pair<editor::app::EditorPane, PaneId>> leaf{std::pair(std::move(old), old_id)};
        editor.active_tab_mut().panes.split_leaf(live_id, ui::panel::SplitAxis::LeftRight, leaf);
    }
    if (scene.page) {
        page = editor.active_pane().id;
        editor.markdown_panes.insert(*page);
    }
    auto& pane = editor.active_pane_mut();
    pane.visible_lines = 60;
    pane.scroll_line = scene.start_line;
    pane.scroll_x = scene.scroll_x;
    if (scene.search) {
        editor.last_search = *scene.search;
        editor.search_highlight = true;
    }
    if (scene.find_and_prompt) {
        editor::modes::find_bar::open(editor, true);
        editor.standard_prompt = editor::modes::standard::Prompt{editor::modes::standard::PromptKind::GoToLine, "1234"};
    }
    if (scene.vim_command_line) {
        editor.keymap_profile = editor::app::KeymapProfile::Vim;
        type_keys(editor, ":s/int/INT/g");
    }
    if (scene.path && !scene.page) {
        caret_on_bracket(editor, scene.start_line + 10);
        settle_syntax(editor);
        // The syntax preparation may give up on a large file (it has a time limit); the frames are then
        // drawn uncoloured, and the counter says so. Every pane's document counts.
        bool coloured = true;
        for (PaneId id : editor.active_tab().pane_ids()) {
            const auto* pane = editor.active_tab().panes.find(id);
            const auto* syntax = text::context::SyntaxState::of(editor.documents.at(pane->document).text()->buffer());
            coloured = coloured && syntax && syntax->status().kind == text::context::SyntaxStatus::Kind::Ready;
        }
        bench.counters["coloured"] = coloured;
    }
    return editor;
}

void frames(benchmark::State& bench, const Scene& scene) {
    std::optional<PaneId> page;
    EditorApp editor = scene_editor(bench, scene, page);
    gui::Application<EditorApp, Message> app;
    // Each message moves the view by one row (or one wrap segment, or a page's line), as scrolling does.
    app.update = [&scene, page](EditorApp& e, Message) {
        if (page)
            return editor::app::Task(gui::scroll_by(editor::render::page_scroll_id(*page), QPointF(0, 20)));
        for (PaneId id : e.active_tab().pane_ids()) {
            auto& p = *e.active_tab_mut().panes.find_mut(id);
            if (scene.by_segment)
                p.wrap_row = (p.wrap_row + 1) % 1000;
            else
                p.scroll_line += 1;
        }
        e.sync_syntax();
        return editor::app::Task::none();
    };
    app.view = [](const EditorApp& e) {
        auto parts = editor::render::view_parts(e);
        return std::move(parts.body);
    };
    gui::Headless<EditorApp, Message> ui(std::move(editor), app, QSize(1200, 1300));
    QImage image(1200, 1300, QImage::Format_ARGB32_Premultiplied);
    ui->render_into(image);
    std::vector<double> times;
    for (auto _ : bench) {
        const auto start = Clock::now();
        ui.run_task(editor::app::Task::done(Message(editor::app::msg::TabStripScrolled{0})));
        ui->render_into(image);
        benchmark::DoNotOptimize(image.constBits());
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    keep_frame_times(bench, times);
}

// From a key to its frame: each step delivers one key through the editor's update and draws the frame that
// follows. The keys alternate between typing "x" and taking it back with Backspace, so the state repeats.
void key_frames(benchmark::State& bench, const Scene& scene, const std::function<void(EditorApp&)>& prepare) {
    std::optional<PaneId> page;
    EditorApp editor = scene_editor(bench, scene, page);
    prepare(editor);
    gui::Application<EditorApp, Message> app;
    app.update = [](EditorApp& e, Message m) { return editor::app::update(e, std::move(m)); };
    app.view = [](const EditorApp& e) {
        auto parts = editor::render::view_parts(e);
        return std::move(parts.body);
    };
    gui::Headless<EditorApp, Message> ui(std::move(editor), app, QSize(1200, 1300));
    QImage image(1200, 1300, QImage::Format_ARGB32_Premultiplied);
    ui->render_into(image);
    const std::array keys{char_key("x"), backspace_key()};
    std::size_t step = 0;
    std::vector<double> times;
    for (auto _ : bench) {
        const auto start = Clock::now();
        ui.run_task(editor::app::Task::done(
            Message(editor::app::msg::KeyEvent{gui::keyboard::Event(keys[step++ % keys.size()])})));
        ui->render_into(image);
        benchmark::DoNotOptimize(image.constBits());
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    keep_frame_times(bench, times);
}

// vim, syntax on, in a tmux window of 120 × 62 cells: the time of `pages` pages forward each redrawn,
// less the time of opening the file and quitting, a page.
double vim_ms_per_page(benchmark::State& bench, const fs::path& file, int pages) {
    const auto run = [&](int n) -> std::optional<double> {
        const fs::path done = scratch().root / "vim-done";
        fs::remove(done);
        const std::string script = "for i in range(" + std::to_string(n) +
                                   ") | exe \"normal! \\<C-f>\" | redraw | endfor | call writefile([], '" +
                                   done.string() + "') | qa!";
        static int runs = 0;
        const std::string session = "tamlore-render-bench-" + std::to_string(::getpid()) + "-" + std::to_string(++runs);
        const auto start = Clock::now();
        if (editor::bench::run_quietly_failure(
                {"tmux", "-L",   session, "-f", "/dev/null",  "new-session", "-d",
                 "-x",   "120",  "-y",    "62", "vim",        "-u",          "NONE",
                 "-i",   "NONE", "-N",    "-n", "+syntax on", "+" + script,  file.string()},
                {{"LC_ALL", "C"}, {"TERM", "xterm-256color"}}))
            return std::nullopt;
        const auto until = start + std::chrono::seconds(120);
        while (!fs::exists(done) && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (!fs::exists(done)) {
            editor::bench::run_quietly_failure({"tmux", "-L", session, "kill-server"});
            return std::nullopt;
        }
        return ms;
    };
    const auto opened = run(0);
    const auto paged = run(pages);
    if (!opened || !paged) {
        bench.SkipWithError("vim in tmux did not finish");
        return 0;
    }
    return (*paged - *opened) / pages;
}

void BM_FrameCHeadersMidFile(benchmark::State& bench) {
    static const Scene scene{headers().utf8, "headers.c", false, 100'000, 0, "int", std::nullopt, false};
    frames(bench, scene);
}
// The find and replace row and the status line's prompt shown under the same text.
void BM_FrameCHeadersWithFindRowAndPrompt(benchmark::State& bench) {
    static const Scene scene{headers().utf8, "headers.c", false, 100'000, 0, "int", std::nullopt, false, false, true};
    frames(bench, scene);
}
// vim's ":" line shown in the status line under the same text.
void BM_FrameCHeadersWithVimCommandLine(benchmark::State& bench) {
    static const Scene scene{headers().utf8, "headers.c", false, 100'000, 0,   "int",
                             std::nullopt,   false,       false, false,   true};
    frames(bench, scene);
}

const Scene& headers_mid_file() {
    static const Scene scene{headers().utf8, "headers.c", false, 100'000, 0, "int", std::nullopt, false};
    return scene;
}
void BM_KeyToFrameTypedInText(benchmark::State& bench) {
    key_frames(bench, headers_mid_file(), [](EditorApp&) {});
}
// The find row has the keyboard, its query taken from the last search: the character goes to the query, and
// every match in the whole file (`text_mb` megabytes) is sought again. Case is ignored unless `match_case`.
void typed_in_find_query(benchmark::State& bench, std::string query, bool match_case) {
    bench.counters["text_mb"] = static_cast<double>(headers().utf8.size()) / 1e6;
    key_frames(bench, headers_mid_file(), [&](EditorApp& editor) {
        editor.last_search = query;
        editor::modes::find_bar::open(editor, false);
        if (match_case)
            editor::modes::find_bar::toggle(editor, 0);
    });
}
void BM_KeyToFrameTypedInFindQuery(benchmark::State& bench) {
    typed_in_find_query(bench, "int", false);
}
void BM_KeyToFrameTypedInFindQueryMatchCase(benchmark::State& bench) {
    typed_in_find_query(bench, "int", true);
}
// A query outside ASCII: every character outside ASCII in the file is lowered to be compared.
void BM_KeyToFrameTypedInFindQueryNonAscii(benchmark::State& bench) {
    typed_in_find_query(bench, "Größe", false);
}
void BM_KeyToFrameTypedInVimCommandLine(benchmark::State& bench) {
    key_frames(bench, headers_mid_file(), [](EditorApp& editor) {
        editor.keymap_profile = editor::app::KeymapProfile::Vim;
        type_keys(editor, ":s/int/INT/g");
    });
}
void BM_Frame6502Wrapped(benchmark::State& bench) {
    static const Scene scene{asm_file(200'000), "game.asm", true, 100'000, 0, "lda", std::nullopt, false};
    frames(bench, scene);
}
// Both sides coloured, as a comparison shows them: the syntax layer takes files up to 8 MiB, so the pair is
// 100,000 lines (4.7 MB) each rather than the 200,000 lines of the single-file scenes.
void BM_FrameComparisonSideBySide(benchmark::State& bench) {
    static const std::string old_text = c_file(100'000);
    static const Scene scene{changed_copy(old_text, 1'500), "new.c", false, 50'000, 0, std::nullopt, old_text, false};
    frames(bench, scene);
}
void BM_FrameMarkdownPage(benchmark::State& bench) {
    static const Scene scene{markdown_page(5'000), "page.md", false, 0, 0, std::nullopt, std::nullopt, true};
    frames(bench, scene);
}
void BM_FrameLongLineScrolledRight(benchmark::State& bench) {
    static const Scene scene{std::string(2'000'000, 'q') + "\n", std::nullopt, false, 0, 1'500'000};
    frames(bench, scene);
}
void BM_FrameLongLineWrapped(benchmark::State& bench) {
    static const Scene scene{
        std::string(2'000'000, 'q') + "\n", std::nullopt, true, 0, 0, std::nullopt, std::nullopt, false, true};
    frames(bench, scene);
}
void BM_FrameMillionLines(benchmark::State& bench) {
    static const Scene scene{c_file(1'000'000), std::nullopt, false, 500'000, 0};
    frames(bench, scene);
}

void BM_VimPagesCHeaders(benchmark::State& bench) {
    const fs::path file = scratch().write("headers.c", headers().utf8);
    for (auto _ : bench)
        bench.counters["vim_ms_per_page"] = vim_ms_per_page(bench, file, 300);
}
void BM_VimPages6502(benchmark::State& bench) {
    const fs::path file = scratch().write("game.asm", asm_file(200'000));
    for (auto _ : bench)
        bench.counters["vim_ms_per_page"] = vim_ms_per_page(bench, file, 300);
}

BENCHMARK(BM_FrameCHeadersMidFile)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_FrameCHeadersWithFindRowAndPrompt)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_FrameCHeadersWithVimCommandLine)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_KeyToFrameTypedInText)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_KeyToFrameTypedInFindQuery)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_KeyToFrameTypedInFindQueryMatchCase)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_KeyToFrameTypedInFindQueryNonAscii)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_KeyToFrameTypedInVimCommandLine)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_Frame6502Wrapped)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_FrameComparisonSideBySide)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_FrameMarkdownPage)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_FrameLongLineScrolledRight)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_FrameLongLineWrapped)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_FrameMillionLines)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_VimPagesCHeaders)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_VimPages6502)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

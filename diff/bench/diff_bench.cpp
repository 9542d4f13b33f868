// The line diff of two 100,000-line assembly-like files with 3,000 changes, against git's histogram diff
// of the same files; the same pair's lines searched whole and after a one-line edit made from the diff
// before it (each answer checked against the whole diff outside the timing); and inputs built to make the
// anchor search work hard.

#include <core/temp_folder.hpp>
#include <diff/diff.hpp>
#include <diff/rediff.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::string join(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) {
        out += line;
        out += '\n';
    }
    return out;
}

struct Pair {
    std::string a;
    std::string b;
};

const Pair& big_pair() {
    static const Pair pair = [] {
        std::mt19937 rng(42);
        const char* ops[] = {"lda", "sta", "ldx", "stx", "jsr", "jmp", "inx", "dey", "bne", "beq", "cmp", "adc"};
        std::uniform_int_distribution<int> op(0, 11);
        std::uniform_int_distribution<int> value(0, 0xffff);
        auto line = [&] {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "        %s $%04x", ops[op(rng)], value(rng));
            return std::string(buffer);
        };
        std::vector<std::string> a;
        for (int i = 0; i < 100'000; ++i) {
            a.push_back(i % 40 == 0 ? "loop" + std::to_string(i) + ":" : line());
        }
        std::vector<std::string> b = a;
        std::uniform_int_distribution<std::size_t> where(0, a.size() - 1);
        for (int i = 0; i < 1000; ++i) {
            b[where(rng) % b.size()] = line();                                      // changed
            b.insert(b.begin() + static_cast<long>(where(rng) % b.size()), line()); // inserted
            b.erase(b.begin() + static_cast<long>(where(rng) % b.size()));          // deleted
        }
        return Pair{join(a), join(b)};
    }();
    return pair;
}

// True when the changes carry `a` into `b`: they cover both texts in order, and every equal run is equal.
bool carries(const diff::Diff& result, std::string_view a, std::string_view b) {
    const auto a_lines = diff::split_lines(a);
    const auto b_lines = diff::split_lines(b);
    std::size_t at_a = 0;
    std::size_t at_b = 0;
    for (const auto& change : result.changes) {
        if (change.a_start != at_a || change.b_start != at_b)
            return false;
        if (change.kind == diff::DiffOp::Equal) {
            if (change.a_len != change.b_len)
                return false;
            for (std::size_t i = 0; i < change.a_len; ++i)
                if (a_lines[change.a_start + i] != b_lines[change.b_start + i])
                    return false;
        }
        at_a = change.a_end();
        at_b = change.b_end();
    }
    return at_a == a_lines.size() && at_b == b_lines.size();
}

std::size_t changed_lines(const diff::Diff& result) {
    std::size_t count = 0;
    for (const auto& change : result.changes)
        count += change.kind == diff::DiffOp::Equal ? 0 : change.a_len + change.b_len;
    return count;
}

void BM_LineDiff100k(benchmark::State& state) {
    const Pair& pair = big_pair();
    diff::Diff result;
    for (auto _ : state) {
        result = diff::diff_texts(pair.a, pair.b);
        benchmark::DoNotOptimize(result);
    }
    if (!carries(result, pair.a, pair.b))
        state.SkipWithError("the diff does not carry the first text into the second");
    state.counters["changed_lines"] = static_cast<double>(changed_lines(result));
}
BENCHMARK(BM_LineDiff100k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GitHistogram100k(benchmark::State& state) {
    const Pair& pair = big_pair();
    const std::filesystem::path dir = core::temp::new_folder("tamlore-diff-bench-").value_or(std::filesystem::path());
    if (dir.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::ofstream(dir / "a") << pair.a;
    std::ofstream(dir / "b") << pair.b;
    // git diff exits 1 when the files differ; anything else means it did not diff them.
    auto run_git = [&](const char* output_option) {
        pid_t child = ::fork();
        if (child == 0) {
            if (::chdir(dir.c_str()) != 0 || !std::freopen("/dev/null", "w", stdout)) {
                ::_exit(127);
            }
            ::execlp("git", "git", "diff", "--no-index", "--histogram", output_option, "a", "b",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 1;
    };
    for (auto _ : state) {
        if (!run_git("--patch")) {
            state.SkipWithError("git diff did not diff the files");
            break;
        }
    }
    // The changed lines git counts, for comparison with BM_LineDiff100k's counter.
    const std::string numstat = "cd '" + dir.string() + "' && git diff --no-index --histogram --numstat a b";
    if (FILE* pipe = ::popen(numstat.c_str(), "r")) {
        unsigned long added = 0;
        unsigned long deleted = 0;
        if (std::fscanf(pipe, "%lu %lu", &added, &deleted) == 2)
            state.counters["changed_lines"] = static_cast<double>(added + deleted);
        ::pclose(pipe);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_GitHistogram100k)->Unit(benchmark::kMillisecond)->UseRealTime();

struct SplitPair {
    std::vector<std::string_view> a_texts, b_texts;
    std::vector<diff::Line> a, b;
};

const SplitPair& big_lines() {
    static const SplitPair split = [] {
        SplitPair out;
        out.a_texts = diff::split_lines(big_pair().a);
        out.b_texts = diff::split_lines(big_pair().b);
        out.a = diff::lines(out.a_texts);
        out.b = diff::lines(out.b_texts);
        return out;
    }();
    return split;
}

// The whole search of the pair's hashed lines (no splitting and hashing), recording how it went.
void BM_LineDiff100kLinesTraced(benchmark::State& state) {
    const SplitPair& pair = big_lines();
    for (auto _ : state)
        benchmark::DoNotOptimize(diff::diff_traced(pair.a, pair.b));
}
BENCHMARK(BM_LineDiff100kLinesTraced)->Unit(benchmark::kMillisecond)->UseRealTime();

// One line of the new side replaced, a different one each time, and the diff made again from the diff before
// the edit, edit after edit, as the editor diffs a pair while it is typed in.
void BM_Rediff100kAfterOneLineEdit(benchmark::State& state) {
    const SplitPair& pair = big_lines();
    diff::Rediff before = diff::diff_traced(pair.a, pair.b);
    std::vector<diff::Line> b = pair.b;
    std::vector<std::string> typed;
    typed.reserve(4096);
    std::size_t at = 17;
    std::size_t checked = 0;
    for (auto _ : state) {
        state.PauseTiming();
        at = (at + 7919) % b.size();
        typed.push_back("        lda #$2a ; typed " + std::to_string(typed.size() % 97));
        if (typed.size() == typed.capacity()) {
            state.SkipWithError("more edits than the typed lines kept");
            break;
        }
        b[at] = diff::Line{diff::line_hash(typed.back()), typed.back()};
        state.ResumeTiming();
        diff::Rediff next = diff::rediff(before.diff, before.trace, pair.a, b, std::nullopt, diff::LineEdit{at, 1, 1});
        benchmark::DoNotOptimize(next);
        if (checked < 5 || checked % 50 == 0) {
            state.PauseTiming();
            if (next.diff.changes != diff::diff(pair.a, b).changes) {
                state.SkipWithError("the diff made from the earlier one differs from the whole diff");
                break;
            }
            state.counters["searched_again_lines"] = static_cast<double>(next.a_region + next.b_region);
            state.ResumeTiming();
        }
        ++checked;
        state.PauseTiming();
        before = std::move(next);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Rediff100kAfterOneLineEdit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(400);

// Few distinct lines, each near the occurrence limit, in shifted orders: every B line has many
// candidates and every split is uneven.
void BM_Pathological(benchmark::State& state) {
    std::vector<std::string> a;
    std::vector<std::string> b;
    int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) {
        a.push_back(std::to_string(i % (n / 64 + 1)) + "v");
        b.push_back(std::to_string((i * 7 + 3) % (n / 64 + 1)) + "v");
    }
    std::string ta = join(a);
    std::string tb = join(b);
    for (auto _ : state) {
        benchmark::DoNotOptimize(diff::diff_texts(ta, tb));
    }
}
BENCHMARK(BM_Pathological)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_CharDiffLongLine(benchmark::State& state) {
    std::string a(20'000, 'x');
    std::string b = a;
    for (std::size_t i = 0; i < b.size(); i += 97) {
        b[i] = 'y';
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(diff::char_diff::diff_chars(a, b));
    }
}
BENCHMARK(BM_CharDiffLongLine)->Unit(benchmark::kMillisecond);

// The pair written to a scratch folder, for the benchmarks that start processes.
struct PairFiles {
    std::filesystem::path dir;
    PairFiles() : dir(core::temp::new_folder("tamlore-diff-bench-").value_or(std::filesystem::path())) {
        if (dir.empty())
            return;
        std::ofstream(dir / "a") << big_pair().a;
        std::ofstream(dir / "b") << big_pair().b;
        std::ofstream(dir / "same") << big_pair().a;
    }
    ~PairFiles() {
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }
};

std::string self_path() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

// Runs a program in the folder with its output thrown away; its exit status, or -1. The time it took goes to
// `took`.
int run_process(const std::filesystem::path& dir, const std::vector<std::string>& argv, double& took) {
    const auto start = std::chrono::steady_clock::now();
    pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(dir.c_str()) != 0 || !std::freopen("/dev/null", "w", stdout))
            ::_exit(127);
        std::vector<char*> args;
        for (const auto& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0 : samples[samples.size() / 2];
}

// The line diff of the pair as a whole process started cold (this program again, with --cold-diff: read both
// files, diff them, print the hunks), and git's histogram diff of the same files as a process, taken in turns
// in the same run; the counters give each one's median and their ratio. Second, the same for two equal files.
void ColdProcessAgainstGit(benchmark::State& state, const char* second) {
    static const PairFiles files;
    if (files.dir.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string self = self_path();
    std::vector<double> ours, gits;
    for (auto _ : state) {
        double took = 0;
        if (run_process(files.dir, {self, "--cold-diff", "a", second}, took) != 0) {
            state.SkipWithError("the cold diff did not diff the files");
            break;
        }
        ours.push_back(took);
        const int git = run_process(files.dir, {"git", "diff", "--no-index", "--histogram", "a", second}, took);
        if (git != 0 && git != 1) {
            state.SkipWithError("git diff did not diff the files");
            break;
        }
        gits.push_back(took);
    }
    state.counters["ours_ms"] = median(ours);
    state.counters["git_ms"] = median(gits);
    state.counters["ratio"] = median(gits) > 0 ? median(ours) / median(gits) : 0;
}
BENCHMARK_CAPTURE(ColdProcessAgainstGit, changed_pair, "b")->Unit(benchmark::kMillisecond)->Iterations(21);
BENCHMARK_CAPTURE(ColdProcessAgainstGit, equal_pair, "same")->Unit(benchmark::kMillisecond)->Iterations(21);

// The child of ColdProcessAgainstGit: both files read, diffed and printed as hunks with three lines of context.
// The files are mapped rather than copied, as git maps the files it diffs.
int cold_diff(const char* a_path, const char* b_path) {
    auto map = [](const char* path) -> std::optional<std::string_view> {
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return std::nullopt;
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            ::close(fd);
            return std::nullopt;
        }
        const auto size = static_cast<std::size_t>(info.st_size);
        void* bytes = size == 0 ? nullptr : ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        ::close(fd);
        if (bytes == MAP_FAILED)
            return std::nullopt;
        return std::string_view(static_cast<const char*>(bytes), size);
    };
    const auto a = map(a_path);
    const auto b = map(b_path);
    if (!a || !b)
        return 2;
    if (*a == *b)
        return diff::diff_texts(*a, *b).changes.size() <= 1 ? 0 : 3;
    const std::vector<diff::Line> a_lines = diff::text_lines(*a);
    const std::vector<diff::Line> b_lines = diff::text_lines(*b);
    const diff::Diff result = diff::diff(a_lines, b_lines);
    std::string out;
    for (const diff::Hunk& hunk : result.hunks(3)) {
        out += "@@ -" + std::to_string(hunk.a_start + 1) + "," + std::to_string(hunk.a_len) + " +" +
               std::to_string(hunk.b_start + 1) + "," + std::to_string(hunk.b_len) + " @@\n";
        for (const diff::Change& change : hunk.changes) {
            const bool from_a = change.kind != diff::DiffOp::Insert;
            const char mark = change.kind == diff::DiffOp::Equal ? ' ' : from_a ? '-' : '+';
            const std::size_t start = from_a ? change.a_start : change.b_start;
            const std::size_t len = from_a ? change.a_len : change.b_len;
            for (std::size_t i = start; i < start + len; ++i) {
                out += mark;
                out += from_a ? a_lines[i].text : b_lines[i].text;
                out += '\n';
            }
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string_view(argv[1]) == "--cold-diff")
        return cold_diff(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

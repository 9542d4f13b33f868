#include "text/context/syntax_service.hpp"
#include "text/text_document.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace text::context {
namespace {

using Kind = SyntaxStatus::Kind;
using namespace std::chrono_literals;

TextDocument document(std::string_view text, const lang::Language* language) {
    auto doc = TextDocument::from_text(text);
    EXPECT_TRUE(doc.has_value());
    select_language(*doc, language);
    return std::move(*doc);
}

// Polls until the job is installed (or fails); the workers run on their own threads. The service answers
// only to polls, as the interface's tick polls it; the limit only guards against a job that never ends.
bool wait_installed(SyntaxService& service, TextBuffer& buffer) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < deadline) {
        if (service.poll(buffer))
            return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

TEST(SyntaxService, PlainTextIsOff) {
    SyntaxService service;
    auto doc = document("hello", nullptr);
    EXPECT_EQ(service.request(doc.buffer(), {{0, 5}}).kind, Kind::Off);
    const SyntaxState* state = SyntaxState::of(doc.buffer());
    EXPECT_EQ(state->tokens_in(0, 5), std::vector<Token>{});
    EXPECT_EQ(state->context_at(2).kind, ContextKind::Text);
}

// zsh's highlight query takes longer to compile than a job may take (seconds in this build); its first file
// is still coloured, since the compile is not counted against the job. Each test runs in a process of its own,
// so the query is compiled here for the first time.
TEST(SyntaxService, TheFirstFileOfALanguageWithASlowQueryIsColoured) {
    SyntaxService service;
    auto doc = document("if true; then\n  echo hi\nfi\n", &lang::modern::ZSH);
    TextBuffer& buffer = doc.buffer();
    EXPECT_EQ(service.request(buffer, {{0, buffer.len_chars()}}).kind, Kind::Pending);
    bool installed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!installed && std::chrono::steady_clock::now() < deadline) {
        installed = service.poll(buffer);
        if (!installed)
            std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(installed);
    EXPECT_EQ(SyntaxState::of(buffer)->status().kind, Kind::Ready);
    const auto tokens = SyntaxState::of(buffer)->tokens_in(0, buffer.len_chars());
    ASSERT_TRUE(tokens);
    EXPECT_FALSE(tokens->empty());
}

TEST(SyntaxService, RequestPrepareInstallAndRepeat) {
    SyntaxService service;
    auto doc = document("10 PRINT \"HI\"\n20 GOTO 10\n", &lang::basic::LANGUAGE);
    TextBuffer& buffer = doc.buffer();
    EXPECT_EQ(SyntaxState::of(buffer)->status().kind, Kind::Idle);
    EXPECT_EQ(service.request(buffer, {{0, 14}}).kind, Kind::Pending);
    const auto cell = SyntaxState::of(buffer)->pending()->cell;
    EXPECT_EQ(service.request(buffer, {{0, 14}}).kind, Kind::Pending);
    EXPECT_EQ(SyntaxState::of(buffer)->pending()->cell, cell); // the same job, not a new one
    ASSERT_TRUE(wait_installed(service, buffer));
    const SyntaxState* state = SyntaxState::of(buffer);
    EXPECT_EQ(state->status().kind, Kind::Ready);
    EXPECT_EQ(service.request(buffer, {{2, 8}}).kind, Kind::Ready); // already prepared
    const auto tokens = state->tokens_in(0, 14);
    ASSERT_TRUE(tokens);
    ASSERT_EQ(tokens->size(), 3u);
    EXPECT_EQ((*tokens)[1].kind, TokenKind::Mnemonic);
    EXPECT_EQ(state->context_at(10).kind, ContextKind::String);
    EXPECT_EQ(state->context_at(10).language, "basic");
    EXPECT_FALSE(state->tokens_in(14, 20).has_value()); // not prepared there
}

TEST(SyntaxService, EmptyRequestPreparesTheParseOnly) {
    SyntaxService service;
    auto doc = document("x = 1\n", &lang::modern::PYTHON);
    EXPECT_EQ(service.request(doc.buffer(), {}).kind, Kind::Pending);
    ASSERT_TRUE(wait_installed(service, doc.buffer()));
    EXPECT_EQ(service.request(doc.buffer(), {}).kind, Kind::Ready);
}

TEST(SyntaxService, RequestLimits) {
    SyntaxService service;
    auto doc = document(std::string(100, 'a'), &lang::modern::JSON);
    TextBuffer& buffer = doc.buffer();
    const auto failed = [](std::string message) { return SyntaxStatus{Kind::Failed, std::move(message)}; };
    EXPECT_EQ(service.request(buffer, ScalarRanges(17, {0, 1})),
              failed("syntax request exceeds the bounded range count/viewport size"));
    EXPECT_EQ(service.request(buffer, {{0, 101}}), failed("syntax request range is outside the document"));
    EXPECT_EQ(service.request(buffer, {{5, 4}}), failed("syntax request range is outside the document"));
    EXPECT_EQ(service.request(buffer, ScalarRanges(16, {0, 100})).kind, Kind::Pending);
    EXPECT_EQ(service.request(buffer, {{100, 100}}).kind, Kind::Pending);
    auto big = document(std::string(2097152, 'a'), &lang::modern::JSON);
    EXPECT_EQ(service.request(big.buffer(), {{0, 1048576}, {1048576, 2097152}}).kind, Kind::Pending);
    EXPECT_EQ(service.request(big.buffer(), {{0, 1048577}, {1048576, 2097152}}),
              failed("syntax request exceeds the bounded range count/viewport size"));
}

TEST(SyntaxService, FullQueuesRefuseAndALaterRequestSubmits) {
    SyntaxService service;
    // Eleven jobs submitted at once, each parsing a large text: at most two run and eight wait.
    std::vector<TextDocument> docs;
    std::string source = "[";
    for (int i = 0; i < 150000; ++i)
        source += "1,";
    source += "1]\n";
    for (int i = 0; i < 11; ++i)
        docs.push_back(document(source, &lang::modern::JSON));
    std::vector<TextDocument*> refused;
    for (auto& doc : docs)
        if (service.request(doc.buffer(), {{0, 10}}) ==
            SyntaxStatus{Kind::Failed, "bounded syntax worker queue is full"})
            refused.push_back(&doc);
    ASSERT_GE(refused.size(), 1u);
    for (auto& doc : docs) {
        if (SyntaxState::of(doc.buffer())->pending()) {
            EXPECT_TRUE(wait_installed(service, doc.buffer()));
        }
    }
    // The refusal is not tied to the identity: the next request submits.
    EXPECT_EQ(service.request(refused.front()->buffer(), {{0, 10}}).kind, Kind::Pending);
}

TEST(SyntaxService, EditsCancelAndKeepMovedColours) {
    SyntaxService service;
    auto doc = document("# note\nx = 1\n", &lang::modern::PYTHON);
    TextBuffer& buffer = doc.buffer();
    service.request(buffer, {{0, 13}});
    ASSERT_TRUE(wait_installed(service, buffer));
    service.request(buffer, {{0, 13}});
    ASSERT_TRUE(doc.replace(CharRange::empty_at(CharOffset(0)), "\n").has_value());
    SyntaxState* state = SyntaxState::of(buffer);
    EXPECT_FALSE(state->pending().has_value());
    EXPECT_EQ(state->status().kind, Kind::Ready); // the moved snapshot still paints
    const auto moved = state->tokens_in(0, 14);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->front().start.value, 1u);
    EXPECT_EQ(service.request(buffer, {{0, 14}}).kind, Kind::Pending);
    ASSERT_TRUE(wait_installed(service, buffer));
    EXPECT_EQ(state->status().kind, Kind::Ready);
}

TEST(SyntaxService, LateResultAfterAnEditIsDropped) {
    SyntaxService service;
    auto doc = document("x = 1\n", &lang::modern::PYTHON);
    TextBuffer& buffer = doc.buffer();
    service.request(buffer, {{0, 6}});
    const PendingPreparation pending = *SyntaxState::of(buffer)->pending();
    ASSERT_TRUE(doc.replace(CharRange::empty_at(CharOffset(0)), "y").has_value());
    EXPECT_TRUE(pending.cancel->load());
    EXPECT_FALSE(service.poll(buffer));
}

TEST(SyntaxService, FailuresStickUntilTheIdentityChanges) {
    SyntaxService service;
    // A worker failure (here the deadline message put into the finished job's cell) is installed by poll.
    auto doc = document("10 PRINT\n", &lang::basic::LANGUAGE);
    TextBuffer& buffer = doc.buffer();
    SyntaxState* state = SyntaxState::of(buffer);
    service.request(buffer, {{0, 3}});
    const auto pending = *state->pending();
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
         std::chrono::steady_clock::now() < deadline && [&] {
             std::lock_guard guard(pending.cell->lock);
             return !pending.cell->content.has_value();
         }();)
        std::this_thread::sleep_for(2ms);
    {
        std::lock_guard guard(pending.cell->lock);
        pending.cell->content->second =
            std::make_shared<const std::string>("retro syntax preparation exceeded the 500 ms deadline");
    }
    EXPECT_TRUE(service.poll(buffer));
    EXPECT_EQ(state->status(), (SyntaxStatus{Kind::Failed, "retro syntax preparation exceeded the 500 ms deadline"}));
    EXPECT_EQ(service.request(buffer, {{3, 5}}).kind, Kind::Failed); // scrolling does not retry
    EXPECT_FALSE(state->pending().has_value());
    ASSERT_TRUE(doc.replace(CharRange::empty_at(CharOffset(8)), "1").has_value());
    EXPECT_EQ(service.request(buffer, {{3, 5}}).kind, Kind::Pending); // typing does
}

TEST(SyntaxService, LanguageChangeDropsColoursAndUndoRestoresThem) {
    SyntaxService service;
    auto doc = document("10 PRINT\n", &lang::basic::LANGUAGE);
    TextBuffer& buffer = doc.buffer();
    service.request(buffer, {{0, 9}});
    ASSERT_TRUE(wait_installed(service, buffer));
    ASSERT_TRUE(doc.replace(CharRange::empty_at(CharOffset(9)), "20 END\n").has_value());
    doc.buffer().close_group();
    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(SyntaxState::of(buffer)->status().kind, Kind::Ready);
    EXPECT_FALSE(select_language(doc, &lang::basic::LANGUAGE));
    EXPECT_TRUE(select_language(doc, &lang::basic::LANGUAGE_BASIC65));
    EXPECT_EQ(SyntaxState::of(buffer)->status().kind, Kind::Idle);
    EXPECT_EQ(service.request(buffer, {{0, 9}}).kind, Kind::Pending);
}

// The parser's progress checks (one per hundred or so parse steps) a job of the tests below may run: far fewer
// than the long texts below need, so their parses go on over several jobs on any machine, in any build. The
// jobs' deadline is long enough never to be what halts them.
constexpr std::size_t CHECKS_PER_JOB = 400;
constexpr auto UNREACHED_DEADLINE = std::chrono::minutes(10);

// A C text whose parse takes many jobs of CHECKS_PER_JOB.
std::string long_c_source() {
    std::string source;
    for (int i = 0; i < 10000; ++i)
        source += fmt::format("static int f{}(int a) {{ return a * {} + 1; /* note */ }}\n", i, i);
    return source + "char *last = \"end\";\n";
}

// A page whose script, like the C text above, takes many jobs to parse.
std::string long_script_page() {
    std::string page = "<html><body>\n<script>\n";
    for (int i = 0; i < 10000; ++i)
        page += fmt::format("function f{}(a) {{ return a * {} + 1; /* note */ }}\n", i, i);
    return page + "let last = \"end\";\n</script>\n</body></html>\n";
}

// The colours of `range` from a single preparation with time to spare, to compare the service's against.
std::vector<Token> coloured_at_once(const Rope& text, ScalarRange range, std::string_view language = "c") {
    auto made = GrammarSnapshot::prepare(language, text, {range}, nullptr, std::chrono::steady_clock::now() + 10min);
    EXPECT_TRUE(made.has_value()) << made.error();
    std::vector<Token> out;
    for (const Token& t : made->paint())
        if (t.start.value < range.end && range.start < t.end.value)
            out.push_back(Token{CharOffset(std::max(t.start.value, range.start)),
                                CharOffset(std::min(t.end.value, range.end)), t.kind});
    return out;
}

// Polls until a job is installed, counting the jobs that stopped at their bound and were carried on. A parse
// that never gets anywhere (each job starting over) gives up after many more jobs than the texts need.
struct Installed {
    bool done = false;
    int resumed = 0;
};
Installed wait_resumed(SyntaxService& service, TextBuffer& buffer, int at_most = 500) {
    Installed seen;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!seen.done && seen.resumed < at_most && std::chrono::steady_clock::now() < give_up) {
        const auto cell = SyntaxState::of(buffer)->pending()->cell;
        seen.done = service.poll(buffer);
        const auto& pending = SyntaxState::of(buffer)->pending();
        if (!seen.done && pending && pending->cell != cell)
            ++seen.resumed;
        if (!seen.done)
            std::this_thread::sleep_for(1ms);
    }
    return seen;
}

TEST(SyntaxService, AParseLongerThanAJobGoesOnOverLaterJobsUntilColoured) {
    SyntaxService service(UNREACHED_DEADLINE, CHECKS_PER_JOB);
    auto doc = document(long_c_source(), &lang::c::LANGUAGE);
    TextBuffer& buffer = doc.buffer();
    const ScalarRange last_line{buffer.line_extent(LineNo(10000)).start.value, buffer.len_chars()};
    EXPECT_EQ(service.request(buffer, {last_line}).kind, Kind::Pending);
    const Installed seen = wait_resumed(service, buffer);
    ASSERT_TRUE(seen.done);
    EXPECT_GE(seen.resumed, 1);
    const SyntaxState* state = SyntaxState::of(buffer);
    EXPECT_EQ(state->status().kind, Kind::Ready) << state->status().message;
    const auto tokens = state->tokens_in(last_line.start, last_line.end);
    ASSERT_TRUE(tokens);
    EXPECT_FALSE(tokens->empty());
    EXPECT_EQ(*tokens, coloured_at_once(buffer.text(), last_line));
}

// The script's own parse, in a language embedded in the page, is carried over later jobs the same way.
TEST(SyntaxService, AnEmbeddedParseLongerThanAJobGoesOnOverLaterJobsUntilColoured) {
    SyntaxService service(UNREACHED_DEADLINE, CHECKS_PER_JOB);
    auto doc = document(long_script_page(), &lang::modern::HTML);
    TextBuffer& buffer = doc.buffer();
    const ScalarRange last_line{buffer.line_extent(LineNo(10002)).start.value,
                                buffer.line_extent(LineNo(10002)).end.value};
    ASSERT_EQ(buffer.text().slice(CharOffset(last_line.start), CharOffset(last_line.end)), "let last = \"end\";");
    EXPECT_EQ(service.request(buffer, {last_line}).kind, Kind::Pending);
    const Installed seen = wait_resumed(service, buffer);
    ASSERT_TRUE(seen.done);
    EXPECT_GE(seen.resumed, 1);
    const SyntaxState* state = SyntaxState::of(buffer);
    EXPECT_EQ(state->status().kind, Kind::Ready) << state->status().message;
    const auto tokens = state->tokens_in(last_line.start, last_line.end);
    ASSERT_TRUE(tokens);
    EXPECT_TRUE(std::ranges::any_of(*tokens, [](const Token& t) { return t.kind == TokenKind::String; }));
    EXPECT_EQ(*tokens, coloured_at_once(buffer.text(), last_line, "html"));
}

TEST(SyntaxService, AnEditDuringAResumedParseStartsOverOnTheEditedText) {
    SyntaxService service(UNREACHED_DEADLINE, CHECKS_PER_JOB);
    auto doc = document(long_c_source(), &lang::c::LANGUAGE);
    TextBuffer& buffer = doc.buffer();
    const std::size_t last_start = buffer.line_extent(LineNo(10000)).start.value;
    service.request(buffer, {{last_start, buffer.len_chars()}});
    const Installed first = wait_resumed(service, buffer, 1);
    ASSERT_FALSE(first.done) << "the first job finished the whole parse";
    ASSERT_EQ(first.resumed, 1);
    // The first line, which the halted parse has read, and the last, which it has not, become comments: a
    // restarted parse shows both as comments, a resumed old parse would not show the first as one.
    ASSERT_TRUE(doc.replace(CharRange::ordered(CharOffset(last_start), CharOffset(buffer.len_chars() - 1)),
                            "/* char *last = \"end\"; */")
                    .has_value());
    const std::size_t first_end = buffer.line_extent(LineNo(0)).end.value;
    ASSERT_TRUE(doc.replace(CharRange::empty_at(CharOffset(first_end)), " */").has_value());
    ASSERT_TRUE(doc.replace(CharRange::empty_at(CharOffset(0)), "/* ").has_value());
    const ScalarRange first_line{0, buffer.line_extent(LineNo(0)).end.value};
    const ScalarRange last_line{buffer.line_extent(LineNo(10000)).start.value, buffer.len_chars()};
    EXPECT_EQ(service.request(buffer, {first_line, last_line}).kind, Kind::Pending);
    ASSERT_TRUE(wait_resumed(service, buffer).done);
    const SyntaxState* state = SyntaxState::of(buffer);
    EXPECT_EQ(state->status().kind, Kind::Ready) << state->status().message;
    for (const ScalarRange& line : {first_line, last_line}) {
        const auto tokens = state->tokens_in(line.start, line.end);
        ASSERT_TRUE(tokens);
        ASSERT_FALSE(tokens->empty());
        EXPECT_EQ(tokens->front().kind, TokenKind::Comment) << line.start;
        EXPECT_EQ(*tokens, coloured_at_once(buffer.text(), line)) << line.start;
    }
}

TEST(SyntaxService, WorkerNamesKeepTheIndexInTheProgram) {
    EXPECT_EQ(SyntaxService::worker_name(0), "tamlore-syntax-0");
    EXPECT_EQ(SyntaxService::worker_name(1), "tamlore-syntax-1");
    // Linux keeps 15 characters: the system sees the first 15 of each name.
    SyntaxService service;
    int named = 0;
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
         std::chrono::steady_clock::now() < deadline && named < 2;) {
        named = 0;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            std::getline(comm, name);
            if (name == "tamlore-syntax-")
                ++named;
        }
        if (named < 2)
            std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(named, 2);
}

} // namespace
} // namespace text::context

// The session the studio keeps per project: its stored form read the way other programs write it, and a
// restore that describes saved places in the background, so a dead place costs its pane the place and
// a notice, never the interface thread.

#include "app_harness.hpp"

#include <file_manager/app/session.hpp>

#include <core/json/codec.hpp>

#include <test_support/run_program.hpp>
#include <test_support/temp_folder.hpp>

#include <gtest/gtest.h>

#include <fstream>

namespace file_manager::app {
namespace {

namespace fs = std::filesystem;
using testing::AppHarness;
using testing::notice_texts;

std::expected<FileManagerSession, std::string> read(std::string_view text) {
    auto session = core::json::from_text<FileManagerSession>(text);
    if (!session)
        return std::unexpected(session.error().text());
    return std::move(*session);
}

TEST(FileManagerSessionRecord, WritesAllFourKeysInOrderAndReadsBack) {
    FileManagerSession session{Place{"local", "/a"}, std::nullopt, true, {Place{"local", "/b"}, Place{"local", "/c"}}};
    EXPECT_EQ(core::json::to_text(session, core::json::Layout::Compact),
              R"({"left":{"provider":"local","path":"/a"},"right":null,"active_right":true,)"
              R"("bookmarks":[{"provider":"local","path":"/b"},{"provider":"local","path":"/c"}]})");
    EXPECT_EQ(session_from_value(session_value(session)), session);
}

TEST(FileManagerSessionRecord, ReadsWhatTheStoredFormAllows) {
    struct Case {
        std::string_view text;
        std::optional<FileManagerSession> read; // none: a read error
    };
    const FileManagerSession left_only{Place{"local", "/x"}, std::nullopt, false, {}};
    const std::vector<Case> cases{
        {R"({"bookmarks":[],"active_right":false,"left":{"path":"/x","provider":"local"}})", left_only},
        {R"({"left":{"provider":"local","path":"/x"},"extra":[1,{"a":2}],"active_right":false,"bookmarks":[]})",
         left_only},
        {R"([{"provider":"local","path":"/x"},null,false,[]])", left_only},
        {R"({"left":null,"right":null,"active_right":false})", std::nullopt},           // no bookmarks
        {R"({"left":null,"right":null,"bookmarks":[]})", std::nullopt},                 // no active_right
        {R"({"active_right":false,"active_right":true,"bookmarks":[]})", std::nullopt}, // given twice
        {R"([null,null,false])", std::nullopt},                                         // a short list
    };
    for (const auto& c : cases) {
        auto got = read(c.text);
        if (c.read)
            EXPECT_EQ(got, *c.read) << c.text;
        else
            EXPECT_FALSE(got.has_value()) << c.text;
    }
    const auto missing = read(R"({"left":null,"right":null,"active_right":false})");
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().find("bookmarks"), std::string::npos) << missing.error();
    const auto twice = read(R"({"active_right":false,"active_right":true,"bookmarks":[]})");
    ASSERT_FALSE(twice.has_value());
    EXPECT_NE(twice.error().find("active_right"), std::string::npos) << twice.error();
    // The studio keeps the record as a tree inside its settings; it reads from there the same way.
    auto tree = core::json::from_text<core::json::Value>(R"({"active_right":true,"bookmarks":[],"left":null})");
    ASSERT_TRUE(tree);
    EXPECT_EQ(session_from_value(*tree), (FileManagerSession{std::nullopt, std::nullopt, true, {}}));
}

class SessionRestore : public ::testing::Test {
  protected:
    SessionRestore() {
        fs::create_directories(harness.root.path() / "saved" / "deeper");
        std::ofstream(harness.root.path() / "saved" / "kept.txt") << "k";
        harness.run(std::move(harness.first_task));
    }
    App& app() { return harness.app(); }
    Place place_of(const fs::path& path) { return Place{"local", path.string()}; }

    AppHarness harness;
};

TEST_F(SessionRestore, RestoresSavedPlacesActiveSideAndBookmarksThroughTheGoTo) {
    const FileManagerSession session{place_of(harness.root.path() / "saved"),
                                     std::nullopt,
                                     true,
                                     {place_of(harness.root.path() / "saved" / "deeper")}};
    const Task restore = app().restore_session(session);
    // Nothing was described yet: the places arrive with the background listing.
    EXPECT_EQ(path_of(app().left.location.id), harness.left_folder());
    EXPECT_EQ(app().active, PaneId::Right);
    EXPECT_EQ(app().config.places.bookmarks, session.bookmarks);
    harness.run(restore);
    EXPECT_EQ(path_of(app().left.location.id), harness.root.path() / "saved");
    EXPECT_EQ(harness.names(PaneId::Left), (std::vector<std::string>{"deeper", "kept.txt"}));
    // Right was not saved: it keeps the place it was created with.
    EXPECT_EQ(path_of(app().right.location.id), harness.right_folder());

    const FileManagerSession captured = app().capture_session();
    EXPECT_EQ(captured.left, session.left);
    EXPECT_EQ(captured.right, place_of(harness.right_folder()));
    EXPECT_TRUE(captured.active_right);
    EXPECT_EQ(captured.bookmarks, session.bookmarks);
}

TEST_F(SessionRestore, AGonePlaceLeavesItsPaneAndSaysSoWhileTheOtherSideIsRestored) {
    const fs::path gone = harness.root.path() / "gone";
    harness.run(
        app().restore_session(FileManagerSession{place_of(gone), place_of(harness.root.path() / "saved"), false, {}}));
    EXPECT_EQ(path_of(app().left.location.id), harness.left_folder());
    EXPECT_EQ(path_of(app().right.location.id), harness.root.path() / "saved");
    const auto notices = notice_texts(app());
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back(), "Could not restore folder: " + gone.string() + ": No such file or directory");
    EXPECT_EQ(app().active, PaneId::Left);
}

// As the studio does it: the session is restored right after the file manager is made, before the panes' first
// listings are in. A place that is gone leaves its pane where it was made, listed there, not empty.
TEST(SessionRestoreAtCreation, APaneWhoseSavedPlaceIsGoneIsListedWhereItStands) {
    AppHarness harness;
    std::ofstream(harness.left_folder() / "here.txt") << "h";
    std::ofstream(harness.right_folder() / "there.txt") << "t";
    Task restore = harness.app().restore_session(FileManagerSession{
        Place{"ultimate:127.0.0.64", "/"}, Place{"local", (harness.root.path() / "gone").string()}, false, {}});
    harness.run(Task::batch({std::move(harness.first_task), std::move(restore)}));
    EXPECT_EQ(harness.names(PaneId::Left), (std::vector<std::string>{"here.txt"}));
    EXPECT_EQ(harness.names(PaneId::Right), (std::vector<std::string>{"there.txt"}));
    for (const PaneId side : {PaneId::Left, PaneId::Right})
        EXPECT_TRUE(std::holds_alternative<ListingReady>(harness.app().pane(side).status));
    const auto notices = notice_texts(harness.app());
    EXPECT_NE(std::ranges::find(notices, "Could not restore folder: '127.0.0.64' is not connected."), notices.end())
        << ::testing::PrintToString(notices);
}

// What the studio stores for the session is plain JSON that another program reads as we do, and what that
// program writes back, escapes and another key order included, restores the same places.
TEST_F(SessionRestore, AStoredSessionReadsTheSameInPythonsJsonAndBack) {
    const fs::path odd = harness.root.path() / "saved" / "a \"quoted\" \\ folder \xc3\xa9\tx";
    fs::create_directories(odd);
    harness.run(app().restore_session(
        FileManagerSession{place_of(odd), std::nullopt, true, {place_of(harness.root.path() / "saved")}}));
    ASSERT_EQ(path_of(app().left.location.id), odd);
    const FileManagerSession captured = app().capture_session();
    const fs::path stored = harness.root.path() / "session.json";
    std::ofstream(stored) << core::json::to_text(session_value(captured), core::json::Layout::Pretty);

    const std::string script = R"(
import json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    d = json.load(f)
sys.stdout.buffer.write("\n".join([d["left"]["provider"], d["left"]["path"], d["right"]["path"],
    str(d["active_right"]), d["bookmarks"][0]["path"], str(len(d["bookmarks"]))]).encode("utf-8"))
with open(sys.argv[2], "w", encoding="ascii") as f:
    json.dump({"bookmarks": d["bookmarks"], "active_right": d["active_right"], "right": d["right"],
               "left": d["left"]}, f, ensure_ascii=True)
)";
    const fs::path rewritten = harness.root.path() / "rewritten.json";
    const auto python = ::test_support::run_program({"python3", "-c", script, stored.string(), rewritten.string()},
                                                    {.env = {"LC_ALL=C"}});
    ASSERT_TRUE(python.success()) << python.start_error << python.err;
    EXPECT_EQ(python.out, "local\n" + odd.string() + "\n" + harness.right_folder().string() + "\nTrue\n" +
                              (harness.root.path() / "saved").string() + "\n1");
    EXPECT_EQ(read(::test_support::read_file(rewritten)), captured);
}

TEST_F(SessionRestore, AnUnknownProviderCostsItsPaneThePlaceWithOneNotice) {
    const auto before = app().notices.size();
    harness.run(app().restore_session(
        FileManagerSession{Place{"no-such-source", "/x"}, place_of(harness.root.path() / "saved"), false, {}}));
    EXPECT_EQ(path_of(app().left.location.id), harness.left_folder());
    EXPECT_EQ(path_of(app().right.location.id), harness.root.path() / "saved");
    ASSERT_EQ(app().notices.size(), before + 1) << ::testing::PrintToString(notice_texts(app()));
    EXPECT_TRUE(app().notices.back().text.starts_with("Could not restore folder: ")) << app().notices.back().text;
}

} // namespace
} // namespace file_manager::app

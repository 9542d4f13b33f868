/*
 * Pins down the bookkeeping behind the place picker: how recents and bookmarks are ordered, which
 * rows a filter leaves, and how a place is read from and written to JSON. Each test builds its own
 * values in memory and changes them through the same calls, so no test depends on another.
 * Expected lists are spelled out in full, since order matters as much as content.
 */
#include <file_manager/config/config.hpp>
#include <file_manager/places/places.hpp>

#include <gtest/gtest.h>

namespace file_manager {
namespace {

Place local(const std::string& path) {
    return Place{"local", path};
}

TEST(Places, RecentPlacesMoveToTheFrontAndStopAtTwenty) {
    Places places;
    for (int i = 0; i < 20; ++i) {
        places.record_recent(local("/p" + std::to_string(i)));
    }
    // Recents now run from /p19 at the front to /p0 at the back. Recording /p5 again moves it
    // instead of adding a second copy, so nothing is dropped and /p0 stays last.
    ASSERT_EQ(places.recents.size(), 20u);
    places.record_recent(local("/p5"));
    EXPECT_EQ(places.recents.size(), 20u);
    EXPECT_EQ(places.recents.front(), local("/p5"));
    EXPECT_EQ(places.recents.back(), local("/p0"));
    // A twenty-first distinct place pushes out the oldest, /p0, which leaves /p1 at the back.
    places.record_recent(local("/new"));
    EXPECT_EQ(places.recents.size(), 20u);
    EXPECT_EQ(places.recents.front(), local("/new"));
    EXPECT_EQ(places.recents.back(), local("/p1"));
}

TEST(Places, BookmarksToggleAndKeepTheirOrder) {
    Places places;
    // The result tells whether the place was bookmarked before the call: false means it was added,
    // true that it was removed.
    EXPECT_FALSE(places.toggle_bookmark(local("/a")));
    EXPECT_FALSE(places.toggle_bookmark(local("/b")));
    EXPECT_FALSE(places.toggle_bookmark(local("/c")));
    EXPECT_TRUE(places.toggle_bookmark(local("/b")));
    EXPECT_EQ(places.bookmarks, (std::vector{local("/a"), local("/c")}));
    // Taking /a out and adding it again does not restore its old position; it goes to the end,
    // after /c.
    EXPECT_TRUE(places.toggle_bookmark(local("/a")));
    EXPECT_FALSE(places.toggle_bookmark(local("/a")));
    EXPECT_EQ(places.bookmarks, (std::vector{local("/c"), local("/a")}));
    places.remember_pane(true, local("/r"));
    places.remember_pane(false, std::nullopt);
    EXPECT_EQ(places.last_right, local("/r"));
    EXPECT_FALSE(places.last_left);
}

TEST(Places, PickerListsBookmarksFirstAndFiltersWithoutCase) {
    Places places;
    places.bookmarks = {local("/home/me/Games"), Place{"ultimate:c64u", "/Usb0"}};
    // The second recent repeats a bookmark, so the expected rows skip recents[1]: a place is
    // listed once, as a bookmark.
    places.recents = {local("/tmp/work"), local("/home/me/Games"), Place{"mega65:discovered", "/"},
                      local("/STRASSE/\u00c4rger")};
    const struct {
        const char* filter;
        std::vector<PickerRow> rows;
    } cases[] = {
        {"",
         {{places.bookmarks[0], true},
          {places.bookmarks[1], true},
          {places.recents[0], false},
          {places.recents[2], false},
          {places.recents[3], false}}},
        {"   ",
         {{places.bookmarks[0], true},
          {places.bookmarks[1], true},
          {places.recents[0], false},
          {places.recents[2], false},
          {places.recents[3], false}}},
        {"GAMES", {{places.bookmarks[0], true}}},
        {"ultimate:", {{places.bookmarks[1], true}}},
        {" usb0 ", {{places.bookmarks[1], true}}},
        {"Mega65", {{places.recents[2], false}}},
        {"\u00e4rger", {{places.recents[3], false}}},
        {"nothing", {}},
    };
    // Filters are trimmed and match provider or path: "ultimate:" finds the second bookmark by its
    // provider, " usb0 " by its path.
    for (const auto& c : cases) {
        EXPECT_EQ(places.picker_rows(c.filter), c.rows) << c.filter;
    }
}

TEST(Places, OnlyUtf8PathsBecomePlaces) {
    const auto good = Place::from_location(LocationId::make(ProviderId::make("cbm-image"), "/x/y.d64"));
    ASSERT_TRUE(good);
    EXPECT_EQ(*good, (Place{"cbm-image", "/x/y.d64"}));
    EXPECT_EQ(good->location_id(), LocationId::make(ProviderId::make("cbm-image"), "/x/y.d64"));
    EXPECT_FALSE(Place::from_location(LocationId::make(ProviderId::make("local"), "/bad\xff")));
}

TEST(Places, StoredPlacesReadAsObjectsOrPairs) {
    const auto object = core::json::from_text<Place>(R"({"path": "/a", "extra": 1, "provider": "local"})");
    const auto pair = core::json::from_text<Place>(R"(["local", "/a"])");
    ASSERT_TRUE(object) << object.error().text();
    ASSERT_TRUE(pair) << pair.error().text();
    EXPECT_EQ(*object, *pair);
    // In turn: a missing path, a repeated key, a pair that is too short, one that is too long, and
    // a number where text is needed.
    for (const char* bad : {R"({"provider": "local"})", R"({"provider": "a", "path": "b", "path": "c"})",
                            R"(["local"])", R"(["local", "/a", "x"])", R"({"provider": 1, "path": "b"})"}) {
        EXPECT_FALSE(core::json::from_text<Place>(bad)) << bad;
    }
    EXPECT_EQ(core::json::to_text(Place{"local", "/a"}), "{\n  \"provider\": \"local\",\n  \"path\": \"/a\"\n}");
}

} // namespace
} // namespace file_manager

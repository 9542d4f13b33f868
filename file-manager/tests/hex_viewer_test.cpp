/*
 * Tests the hex viewer without a window, from reading bytes to moving the scroll offset. A file is
 * read into a capped byte buffer, a view is opened with a serial, and the finished read is applied
 * to that view only when the serials match. Scroll keys and viewport reports then move the view's
 * offset within the room its rows leave. The reading tests use a synthetic stream and real files
 * through a router; the rest build entries and views by hand.
 */
#include "emulators_support.hpp"
#include "test_support.hpp"

#include <file_manager/app/hex/hex_viewer.hpp>
#include <file_manager/sources/local_provider.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace file_manager::hex {
namespace {

using disk::cbm::testing::TempFolder;

// A stream of `size` pattern bytes, handed out in uneven pieces; it may fail after `fail_after` bytes and
// records that it was closed.
class PatternReader final : public ByteReader {
  public:
    // `closed` is written by the destructor, so the flag it points to must outlive the reader.
    PatternReader(std::size_t size, bool* closed, std::optional<std::size_t> fail_after = std::nullopt)
        : size_(size), closed_(closed), fail_after_(fail_after) {}
    ~PatternReader() override { *closed_ = true; }
    Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
        // The limit is checked before a piece is handed out, so a read that starts below it still
        // succeeds in full and may pass it; the next read fails.
        if (fail_after_ && given_ >= *fail_after_)
            return fail(ProviderErrorKind::Unavailable, "the machine went away");
        // At the end of the data `size_ - given_` is 0, so the read returns 0 bytes, which marks
        // the end. The odd 300'001 keeps pieces from lining up with round buffer sizes.
        const std::size_t n = std::min({buffer.size(), size_ - given_, std::size_t{300'001}});
        // The pattern goes by the position in the whole stream and repeats after 256 bytes. A full
        // piece is 225 more than a multiple of 256, so a piece lost or stored twice would shift
        // the values that follow.
        for (std::size_t i = 0; i < n; ++i)
            buffer[i] = static_cast<std::uint8_t>((given_ + i) * 7);
        given_ += n;
        return n;
    }

  private:
    std::size_t size_;
    std::size_t given_ = 0;
    bool* closed_;
    std::optional<std::size_t> fail_after_;
};

TEST(HexRead, CapsAtSixteenMebibytesAndTellsWhetherTheFileWasLonger) {
    // The listed size only sizes the buffer: a file that grew or shrank since it was listed reads as it is now.
    struct Case {
        // `size` is what the stream really holds and `listed` what the folder listing claimed;
        // `kept` and `complete` are the expected result. A file of exactly `read_cap` bytes is
        // complete, while one byte more keeps the same bytes but is not.
        std::size_t size;
        std::optional<std::uint64_t> listed;
        std::size_t kept;
        bool complete;
    };
    for (const Case c :
         {Case{0, std::nullopt, 0, true}, Case{0, 0, 0, true}, Case{1000, 1000, 1000, true}, Case{1000, 10, 1000, true},
          Case{1000, 5000, 1000, true}, Case{3'000'000, 0, 3'000'000, true}, Case{read_cap, read_cap, read_cap, true},
          Case{read_cap, std::nullopt, read_cap, true}, Case{read_cap + 1, read_cap, read_cap, false},
          Case{read_cap + 5'000'000, read_cap + 5'000'000, read_cap, false}}) {
        SCOPED_TRACE(fmt::format("{} bytes listed as {}", c.size, c.listed ? std::to_string(*c.listed) : "unknown"));
        bool closed = false;
        auto read = read_capped(std::make_unique<PatternReader>(c.size, &closed), c.listed);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->bytes.size(), c.kept);
        EXPECT_EQ(read->complete, c.complete);
        // The reader was moved into `read_capped`, which has to destroy it before returning, not
        // leave it open with the result.
        EXPECT_TRUE(closed);
        // Checks the first, middle and last byte. For an empty file `c.kept - 1` wraps round to
        // the largest `std::size_t`, and the bounds check below skips it.
        for (const std::size_t at : {std::size_t{0}, c.kept / 2, c.kept - 1}) {
            if (at < c.kept) {
                EXPECT_EQ(read->bytes[at], static_cast<std::uint8_t>(at * 7)) << at;
            }
        }
    }
}

TEST(HexRead, AFailedReadBecomesOneSentenceAndClosesTheStream) {
    bool closed = false;
    // 600'002 is two full pieces of 300'001, so the failure comes after bytes have already
    // arrived; they are not returned as a short file.
    auto read = read_capped(std::make_unique<PatternReader>(1'000'000, &closed, 600'002));
    ASSERT_FALSE(read.has_value());
    // The stream's own kind, Unavailable, is replaced by Other, and its message becomes the end of
    // the sentence.
    EXPECT_EQ(read.error(),
              (ProviderError{ProviderErrorKind::Other, "Could not read the file: the machine went away"}));
    EXPECT_TRUE(closed);
}

TEST(HexRead, ReadsRealFilesThroughTheRouter) {
    TempFolder folder;
    test_support::write_file(folder / "GAME.PRG", std::string("\x01\x08hello", 7));
    ProviderRouter router;
    auto location = LocalProvider::location(folder.path());
    ASSERT_TRUE(location.has_value());
    auto entry = LocalProvider::entry(location->id, folder / "GAME.PRG");
    ASSERT_TRUE(entry.has_value());

    auto read = read_entry(router, *entry);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->bytes, (std::vector<std::uint8_t>{0x01, 0x08, 'h', 'e', 'l', 'l', 'o'}));
    EXPECT_TRUE(read->complete);

    // Opening starts the read in the background and scrolls back to the top.
    auto tasks = open_tasks(std::make_shared<ProviderRouter>(), *entry, 1, [](BytesLoaded b) { return b; });
    EXPECT_EQ(tasks.actions().size(), 2u);

    // The entry was taken while the file existed, so this tries a stale entry: the read itself
    // must find out that the file is gone.
    std::filesystem::remove(folder / "GAME.PRG");
    auto gone = read_entry(router, *entry);
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error().kind, ProviderErrorKind::NotFound);

    Entry foreign = *entry;
    // Only the provider changes. The router has none under this id, and the message shows just the
    // part after "ultimate:".
    foreign.id.location.provider = ProviderId::make("ultimate:c64u.local");
    auto unreachable = read_entry(router, foreign);
    ASSERT_FALSE(unreachable.has_value());
    EXPECT_EQ(unreachable.error().message, "'c64u.local' is not connected.");
}

Entry entry_of(EntryKind kind) {
    Entry entry;
    entry.name = "thing";
    entry.size = 42;
    entry.kind = kind;
    return entry;
}

TEST(HexOpen, OnlyReadableFilesAndImagesOpen) {
    Location readable;
    readable.capabilities = Capabilities{Capability::Browse, Capability::Read};
    Location unreadable;
    unreadable.capabilities = Capabilities{Capability::Browse, Capability::Write};

    auto view = open_view(entry_of(EntryKind::File), readable, 7);
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(view->name, "thing");
    EXPECT_EQ(view->size, 42u);
    EXPECT_EQ(view->serial, 7u);
    EXPECT_EQ(view->scroll_y, 0.0f);
    EXPECT_TRUE(std::holds_alternative<LoadingBytes>(view->state));
    EXPECT_TRUE(open_view(entry_of(EntryKind::DiskImage), readable, 8).has_value());
    for (const EntryKind kind : {EntryKind::Folder, EntryKind::Link, EntryKind::Special})
        EXPECT_FALSE(open_view(entry_of(kind), readable, 9).has_value()) << static_cast<int>(kind);
    // Write without Read is not enough, even for a plain file.
    EXPECT_FALSE(open_view(entry_of(EntryKind::File), unreadable, 10).has_value());
}

TEST(HexOpen, OnlyTheCurrentViewersReadLands) {
    Location readable;
    readable.capabilities = Capabilities{Capability::Read};
    std::optional<HexView> view;
    // With no viewer open, a late result is dropped and must not create one.
    apply_loaded(view, BytesLoaded{1, Bytes{{1, 2, 3}, true}});
    EXPECT_FALSE(view.has_value());

    // The first file's read finishes after a second viewer opened: dropped.
    view = open_view(entry_of(EntryKind::File), readable, 1);
    view = open_view(entry_of(EntryKind::File), readable, 2);
    apply_loaded(view, BytesLoaded{1, Bytes{{1, 2, 3}, true}});
    EXPECT_TRUE(std::holds_alternative<LoadingBytes>(view->state));
    // A read may land after the user has scrolled; applying it keeps the offset.
    view->scroll_y = 5.0f;
    apply_loaded(view, BytesLoaded{2, Bytes{{4, 5}, false}});
    EXPECT_EQ(std::get<Bytes>(view->state), (Bytes{{4, 5}, false}));
    EXPECT_EQ(view->scroll_y, 5.0f);

    view = open_view(entry_of(EntryKind::File), readable, 3);
    // A failed read travels in the same message as bytes and needs the matching serial too.
    apply_loaded(view, BytesLoaded{3, fail(ProviderErrorKind::NotFound, "gone")});
    EXPECT_EQ(std::get<ReadFailed>(view->state).error.message, "gone");
}

TEST(HexGeometry, RowsAndVisibleHeight) {
    EXPECT_EQ(row_height(15.0f), 21.0f);
    EXPECT_EQ(row_height(14.0f), 19.0f); // 19.6 is cut to 19
    // 540 is 240 less than the window. The same subtraction would give 60 and 1760 for the next
    // two, so the height is held between 160 and 640.
    EXPECT_EQ(visible_height(780.0f), 540.0f);
    EXPECT_EQ(visible_height(300.0f), 160.0f);
    EXPECT_EQ(visible_height(2000.0f), 640.0f);
}

std::optional<HexView> loaded(std::size_t size, float scroll_y) {
    return HexView{size, "f", Bytes{std::vector<std::uint8_t>(size), true}, 1, scroll_y};
}

// 1000 bytes at 16 a row need 62.5 rows, so 63, or 1323 high. Of the 540 visible only 25 whole
// rows count, 525, which leaves 1323 - 525 = 798 to scroll. PageDown from 700 would reach 1225 and
// stops at 798; 100 bytes fill 7 rows, less than a page, so the offset stays 0.
TEST(HexKeys, ScrollByRowsAndWholePagesWithinTheRows) {
    using K = gui::NamedKey;
    struct Case {
        std::size_t size;
        float from;
        K key;
        float to;
    };
    // 1000 bytes are 63 rows of 21; a page at window height 780 is 25 rows (525); the end is 798.
    const std::vector<Case> cases = {
        {1000, 0, K::End, 798},
        {1000, 798, K::ArrowDown, 798},
        {1000, 100, K::PageUp, 0},
        {1000, 100, K::PageDown, 625},
        {1000, 100, K::ArrowDown, 121},
        {1000, 100, K::ArrowUp, 79},
        {1000, 700, K::Home, 0},
        {1000, 700, K::PageDown, 798},
        {0, 0, K::End, 0},
        {0, 0, K::Home, 0},
        {100, 0, K::PageDown, 0},
        {100, 0, K::ArrowDown, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(key_offset(loaded(c.size, c.from), gui::Key::named(c.key), 15.0f, 780.0f), c.to)
            << c.size << " from " << c.from << " key " << static_cast<int>(c.key);

    // An empty result means the key is not a scroll key or there are no rows to scroll. It differs
    // from an offset of 0, which an empty but loaded file does give.
    EXPECT_EQ(key_offset(loaded(1000, 0), gui::Key::named(K::Escape), 15.0f, 780.0f), std::nullopt);
    EXPECT_EQ(key_offset(loaded(1000, 0), gui::Key::character("j"), 15.0f, 780.0f), std::nullopt);
    EXPECT_EQ(key_offset(std::nullopt, gui::Key::named(K::End), 15.0f, 780.0f), std::nullopt);
    std::optional<HexView> loading = HexView{1, "f", LoadingBytes{}, 1, 0};
    EXPECT_EQ(key_offset(loading, gui::Key::named(K::End), 15.0f, 780.0f), std::nullopt);
    std::optional<HexView> failed = HexView{1, "f", ReadFailed{{}}, 1, 0};
    EXPECT_FALSE(key_scroll(failed, gui::Key::named(K::End), 15.0f, 780.0f, nullptr).has_value());
    EXPECT_TRUE(key_scroll(loaded(1000, 0), gui::Key::named(K::End), 15.0f, 780.0f, nullptr).has_value());
}

TEST(HexKeys, ViewportReportsMoveTheOffsetWithinTheRoom) {
    auto view = loaded(1000, 0);
    apply_viewport(view, gui::Viewport{QPointF(0, 300), QSizeF(800, 525), QSizeF(800, 1323)});
    EXPECT_EQ(view->scroll_y, 300.0f);
    apply_viewport(view, gui::Viewport{QPointF(0, 5000), QSizeF(800, 525), QSizeF(800, 1323)});
    EXPECT_EQ(view->scroll_y, 798.0f);
    // Here the content, 100, is lower than the viewport, 525. The room would be negative, so it
    // counts as 0 and the reported 40 is not kept.
    apply_viewport(view, gui::Viewport{QPointF(0, 40), QSizeF(800, 525), QSizeF(800, 100)});
    EXPECT_EQ(view->scroll_y, 0.0f);
    std::optional<HexView> closed;
    apply_viewport(closed, gui::Viewport{QPointF(0, 40), QSizeF(800, 525), QSizeF(800, 1000)});
    EXPECT_FALSE(closed.has_value());
}

} // namespace
} // namespace file_manager::hex

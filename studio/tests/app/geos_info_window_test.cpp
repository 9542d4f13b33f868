// A GEOS file inside a D64, in the headless window: the File Manager lists it in the image, and File ▸ Open in
// Hex Viewer shows what such a file holds in place of a byte stream: its info block (icon, type, addresses,
// class, author) and each record's bytes.

#include "app/drawn_texts.hpp"
#include "app/file_manager_window.hpp"
#include "app/menu_keys.hpp"
#include "app/menu_walk.hpp"

#include <studio/app/file_manager_tab/file_manager_tab.hpp>
#include <studio/app/menu_bar.hpp>

#include <file_manager/app/app.hpp>

#include <disk/cbm/disk.hpp>
#include <disk/cbm/image.hpp>

#include <test_support/run_program.hpp>

#include <algorithm>
#include <cstring>

namespace studio::app::testing {
namespace {

namespace fs = std::filesystem;
namespace cbm = ::disk::cbm;
using ::file_manager::PaneId;

using cbm::Block;

// The last block of a chain: byte 0 stays 0 (no next track) and byte 1 is the index of the last
// byte used. "abcd" gives 00 05 61 62 63 64, the rest zero. The data must fit the 254 bytes after
// the link.
Block chain_end(std::string_view data) {
    Block block{};
    block[1] = static_cast<std::uint8_t>(data.size() + 1);
    std::copy(data.begin(), data.end(), block.begin() + 2);
    return block;
}

// cc1541 formats the image; the GEOS signature, a VLIR application with two records and its info block, listed
// in the border block, are written into it as GEOS writes them.
void write_geos_image(const fs::path& path) {
    const auto formatted =
        ::test_support::run_program({"cc1541", "-n", "GEOS", "-i", "GS", path.string()}, {.env = {"LC_ALL=C"}});
    ASSERT_TRUE(formatted.success()) << formatted.start_error << formatted.out << formatted.err;
    auto disk = cbm::D64::from_image(cbm::image::Image::open_read_write(path).value());
    ASSERT_TRUE(disk) << disk.error().text;
    // The ASSERT leaves only this lambda: a failed write is recorded as a failure, yet the writes
    // after it still run.
    const auto put = [&](std::uint8_t track, std::uint8_t sector, const Block& block) {
        ASSERT_TRUE(disk->write_sector(track, sector, block)) << int(track) << "/" << int(sector);
    };
    // Bytes 0xAB and 0xAC point at the border block, 19/0, and the signature follows. Sector 18/0
    // also holds the BAM, so this write comes before the BAM is changed and flushed below.
    Block signed_header = disk->read_sector(18, 0).value();
    signed_header[0xAB] = 19;
    signed_header[0xAC] = 0;
    std::memcpy(signed_header.data() + 0xAD, "GEOS format V1.0", 16);
    put(18, 0, signed_header);
    disk->initialize();

    // Track and sector pairs, ended by 00/00. The viewer's count takes in the leading 00/FF: the
    // test expects three records, with 17/1 as record 1 and 17/2 as record 2.
    Block index{};
    const std::uint8_t pairs[] = {0x00, 0xFF, 17, 1, 17, 2, 0x00, 0x00};
    std::memcpy(index.data(), pairs, sizeof pairs);
    put(17, 0, index);
    put(17, 1, chain_end("abcd"));
    put(17, 2, chain_end("xy"));
    Block info{};
    info[1] = 0xFF;
    // The icon bitmap, 21 rows of 3 bytes with all pixels set, which is why the test looks for a
    // solid bar beside the type.
    std::fill_n(info.begin() + 0x05, 63, 0xFF);
    info[0x44] = 0x83;
    info[0x45] = 6;
    info[0x46] = 1;
    // The load address, low byte first: 01 04 reads as 0x0401. The end and start addresses after
    // it stay zero, as the test expects.
    info[0x47] = 0x01;
    info[0x48] = 0x04;
    std::memcpy(info.data() + 0x4D, "Tamlore App V1.0\0\0\0\0", 20);
    std::memcpy(info.data() + 0x61, "Ann", 3);
    put(17, 3, info);

    Block border{};
    border[1] = 0xFF;
    border[2] = 0x83; // a closed USR file
    border[3] = 17;
    border[4] = 0;
    // Names are padded with 0xA0, so the fill has to come before the name is copied over its
    // start.
    std::fill_n(border.begin() + 5, 16, 0xA0);
    std::memcpy(border.data() + 5, "VLIR APP", 8);
    border[0x15] = 17; // the info block
    border[0x16] = 3;
    border[0x17] = 1; // VLIR
    border[0x18] = 6; // an application
    // The file's size in blocks: the index, two records and the info block.
    border[0x1E] = 4;
    put(19, 0, border);
    // Writing a sector does not mark it used here, so the file's four blocks and the border block
    // are allocated by hand; flush() then stores the map.
    auto bam = disk->bam().value();
    for (std::uint8_t s = 0; s <= 3; ++s)
        ASSERT_TRUE(bam->allocate(17, s));
    ASSERT_TRUE(bam->allocate(19, 0));
    ASSERT_TRUE(bam->flush());
}

class GeosInfoWindow : public FileManagerWindow {
  protected:
    // Walks the menu by keyboard: the keys lead to the row and Enter chooses it. A row that
    // menu_keys cannot reach fails the test.
    void choose(std::string_view title, std::string_view label) {
        const auto keys = menu_keys(menu_bar::studio_menus(app()), title, label);
        ASSERT_FALSE(keys.empty()) << title << " ▸ " << label;
        for (const auto& name : keys)
            press(key_named(name));
        press(gui::Key::named(gui::NamedKey::Enter));
    }
    // The same name can be drawn in several places, so this takes the leftmost match below the
    // menu bar. The result is empty while the row is not drawn, which lets run_until poll it.
    std::optional<QRectF> left_row(std::string_view name) {
        std::optional<QRectF> at;
        for (const auto& [bounds, text] : drawn_texts(*ui_))
            if (text == name && bounds.top() > bar_height(app()) && (!at || bounds.left() < at->left()))
                at = bounds;
        return at;
    }
    // Matches part of a drawn text, where left_row needs the whole of it.
    bool draws_containing(std::string_view wanted) {
        return std::ranges::any_of(drawn_texts(*ui_),
                                   [&](const auto& drawn) { return drawn.second.find(wanted) != std::string::npos; });
    }
};

TEST_F(GeosInfoWindow, OpenInHexViewerShowsAGeosFilesInfoBlockAndRecords) {
    write_geos_image(root_ / "geos.d64");
    show();
    choose("Window", "File Manager");
    ASSERT_TRUE(run_until([&] { return app().file_manager.app && left_row("geos.d64").has_value(); }));
    (*ui_)->click(left_row("geos.d64")->center());
    // Enter on the selected image goes into it, and the pane then lists the file that only the
    // border block names.
    press(gui::Key::named(gui::NamedKey::Enter));
    ASSERT_TRUE(run_until([&] { return left_row("VLIR APP").has_value(); }))
        << ::testing::PrintToString(fm_app().pane(PaneId::Left).location.name);
    (*ui_)->click(left_row("VLIR APP")->center());
    (*ui_)->render();

    choose("File", "Open in Hex Viewer");
    ASSERT_TRUE(run_until([&] { return draws_containing("Class: Tamlore App V1.0"); }))
        << (fm_app().hex ? "the viewer is open" : "no viewer");
    // The expected lines follow from the bytes written above: "abcd" is 61 62 63 64 in the dump,
    // and the name listed as "VLIR APP" in the pane appears in lower case in the viewer.
    for (const char* line :
         {"VLIR records: 3", "GEOS info block:", "████████████ Type: Application (VLIR)",
          "Program addresses: load=0x0401 end=0x0000 start=0x0000", "Author: Ann", "Filename: \"vlir app\"",
          "Record: 1", "0000: 61 62 63 64", "Record: 2", "A GEOS file: its info block, then each record's bytes."})
        EXPECT_TRUE(draws_containing(line)) << line;
    EXPECT_FALSE(draws_containing("cannot stream"));
}

} // namespace
} // namespace studio::app::testing

/*
 * Checks the hex viewer's card in two ways: the pure functions that pick lines, heights, key steps
 * and wordings are called with fixed figures, and the whole card is drawn in a headless window and
 * its laid-out texts are read back. For the drawn tests a HexHost holds the view, hex_app joins it
 * to hex_card, and a test changes the host's state and renders again before it looks. The
 * reference for a large dump is the system's hexdump program, run on a file with the same bytes
 * that the view holds in memory.
 */
#include <file_manager/app/hex/hex_card.hpp>

#include "test_support.hpp"
#include "view_texts.hpp"

#include <ui/hex/rows.hpp>

#include <gui/headless.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <QProcess>

#include <random>

namespace file_manager::chrome::hex {
namespace {

namespace state = file_manager::hex;

TEST(HexCard, BuildsThirtyTwoLinesAroundThePartInView) {
    struct Case {
        std::size_t lines;
        float offset;
        LineWindow window;
    };
    const float h = 21; // t = 15
    const float v = 460;
    for (const Case c : {Case{0, 0, {0, 22, 0, 0}}, Case{2, 0, {0, 22, 0, 2}}, Case{1000, 0, {0, 22, 0, 54}},
                         Case{1'048'576, 524'288 * h, {524'288, 22, 524'256, 524'342}},
                         Case{1'048'576, -50, {0, 22, 0, 54}}, Case{100, 99 * h, {99, 22, 67, 100}}}) {
        const LineWindow w = line_window(c.lines, c.offset, h, v);
        EXPECT_EQ(w.first, c.window.first) << c.lines << " " << c.offset;
        EXPECT_EQ(w.visible, c.window.visible);
        EXPECT_EQ(w.start, c.window.start) << c.lines << " " << c.offset;
        EXPECT_EQ(w.end, c.window.end) << c.lines << " " << c.offset;
    }
}

// The expected heights fit 1.4 times the text size with the fraction dropped: 14 gives 19.6 and so
// 19, 16.25 gives 22.75 and so 22. Drawing and key steps must share this cut height, or the error
// grows with each line scrolled.
TEST(HexCard, LineHeightIsCutToAWholePixelAndTheKeysStepByIt) {
    struct Case {
        float t;
        float h;
    };
    for (const Case c : {Case{15, 21}, Case{13, 18}, Case{16.25f, 22}, Case{14, 19}, Case{20, 28}, Case{40, 56}}) {
        EXPECT_EQ(state::row_height(c.t), c.h) << c.t;
    }
    // At 14 points a line is 19 high: Down moves one whole drawn line and End reaches the last one.
    std::optional<state::HexView> view = state::HexView{};
    // 1,600 bytes at 16 a line make 100 lines. A window 700 high leaves 460 for the dump, which
    // holds 24 whole lines of 19, so a page is 456 and End goes to 1,900 - 456 = 1,444.
    view->state = state::Bytes{std::vector<std::uint8_t>(16 * 100), true};
    EXPECT_EQ(state::key_offset(view, gui::Key::named(gui::NamedKey::ArrowDown), 14, 700), 19.0f);
    const float page = 19 * std::floor(460.0f / 19);
    EXPECT_EQ(state::key_offset(view, gui::Key::named(gui::NamedKey::End), 14, 700), 19 * 100 - page);
}

// Sizes below 1,024 stay in plain bytes, larger ones get one decimal: 1,536 / 1,024 is 1.5 KiB.
// The flag in Bytes tells whether the whole file was read; when it is false the line names the
// part held and the full size, or "a larger file" when that size is not known.
TEST(HexCard, InformationLineAndSizes) {
    EXPECT_EQ(size_text(812), "812 B");
    EXPECT_EQ(size_text(1536), "1.5 KiB");
    EXPECT_EQ(size_text(state::read_cap), "16.0 MiB");
    EXPECT_EQ(info_line(state::Bytes{{}, true}, 0), "Empty — 0 bytes.");
    EXPECT_EQ(info_line(state::Bytes{std::vector<std::uint8_t>(17), true}, 17), "17 bytes.");
    const state::Bytes capped{std::vector<std::uint8_t>(state::read_cap), false};
    EXPECT_EQ(info_line(capped, 40u * 1024 * 1024),
              "The first 16.0 MiB of 40.0 MiB — the viewer holds at most 16.0 MiB.");
    EXPECT_EQ(info_line(capped, std::nullopt),
              "The first 16.0 MiB of a larger file — the viewer holds at most 16.0 MiB.");
}

// State of the headless application. The tests reach it through ui.state() and change the view
// there, between two renders.
struct HexHost {
    core::theme::Theme theme = core::theme::Theme::neon_retro();
    float text_size = 15;
    std::optional<state::HexView> view;
    std::vector<HexCardMessage> seen;
};

// Update feeds scroll messages back into the view, so that the host's view follows the scrollable,
// and then records every message. The window size is captured by value because the view function
// is called long after this function has returned.
gui::Application<HexHost, HexCardMessage> hex_app(QSize window) {
    gui::Application<HexHost, HexCardMessage> app;
    app.update = [](HexHost& host, HexCardMessage message) -> gui::Task<HexCardMessage> {
        if (const auto* scrolled = std::get_if<hex_message::Scrolled>(&message))
            state::apply_viewport(host.view, scrolled->viewport);
        // Moved only here, since the pointer taken by get_if above looks into this same message.
        host.seen.push_back(std::move(message));
        return {};
    };
    app.view = [window](const HexHost& host) {
        return hex_card(HexCardInput{host.theme, host.text_size, static_cast<float>(window.width()),
                                     static_cast<float>(window.height()), host.view});
    };
    return app;
}

// Returns the dump lines of the given byte range. Without -v hexdump prints a single * for
// repeated lines, so the lines match the card's one to one only for data whose neighbouring lines
// differ, as random bytes do.
std::vector<std::string> run_hexdump(const std::filesystem::path& file, std::uint64_t skip, std::uint64_t length) {
    QProcess process;
    auto environment = QProcessEnvironment::systemEnvironment();
    // The C locale keeps the text column to plain ASCII; in another locale bytes above 0x7F could
    // count as printable.
    environment.insert("LC_ALL", "C");
    process.setProcessEnvironment(environment);
    process.start("hexdump", {"-C", "-s", QString::number(skip), "-n", QString::number(length),
                              QString::fromStdString(file.string())});
    EXPECT_TRUE(process.waitForFinished(30'000));
    EXPECT_EQ(process.exitCode(), 0);
    std::vector<std::string> lines;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n'))
        if (line.contains('|')) // not the closing line that holds only the end offset
            lines.emplace_back(line.toStdString());
    return lines;
}

// hexdump writes the offset and the bytes in lower case.
std::string lower_hex_part(std::string line) {
    // Only the part before the bar is lowered. In the text column the case of a letter is data:
    // 0x41 must stay A. A line without a bar is lowered whole.
    const std::size_t bar = line.find('|');
    std::transform(line.begin(),
                   line.begin() + static_cast<std::ptrdiff_t>(bar == std::string::npos ? line.size() : bar),
                   line.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return line;
}

TEST(HexCard, TheMiddleOfASixteenMebibyteFileReadsAsHexdumpDoes) {
    disk::cbm::testing::TempFolder folder;
    std::vector<std::uint8_t> bytes(state::read_cap);
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(1541);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    disk::cbm::testing::write_bytes(folder / "big.bin", bytes);

    const QSize window(1280, 700);
    HexHost host;
    host.view = state::HexView{state::read_cap, "big.bin", state::Bytes{bytes, true}, 1, 0.0f};
    gui::Headless<HexHost, HexCardMessage> ui(std::move(host), hex_app(window), window);
    ui->render();
    const float h = state::row_height(15);
    // Half of the 1,048,576 lines. The offset 21 × 524,288 = 11,010,048 lies below 2^24, so a
    // float holds it exactly and the first visible line starts right at the top.
    const std::size_t middle = 524'288;
    // As the application does for its keys: scroll the dump and keep the offset it scrolled to.
    ui.run_task(gui::scroll_to(gui::Id(std::string(state::scroll_id)), gui::AbsoluteOffset{std::nullopt, h * middle}));
    ui.state().view->scroll_y = h * middle;
    ui->render();

    const auto scroller = ui->bounds_of(gui::Id(std::string(state::scroll_id)));
    ASSERT_TRUE(scroller.has_value());
    EXPECT_FLOAT_EQ(scroller->height(), 460); // 700 − 240
    std::vector<std::string> shown;
    std::size_t built = 0;
    for (const auto& [bounds, text] : testing::texts_in(ui)) {
        // Picks the dump lines out of all texts: long ones with a space after the eight offset
        // digits. The length is tested first, so index 8 exists.
        if (text.size() < 70 || text[8] != ' ')
            continue;
        ++built;
        // Bounds are where the text lies in the dump, before scrolling.
        if (scroller->contains(bounds.center() - QPointF(0, h * middle)))
            shown.push_back(lower_hex_part(text));
    }
    // 22 lines fit in view and 32 are built on each side, 86 in all out of a million. The lowest
    // line is cut by the edge, since 21 lines take 441 of the 460 pixels, so it may or may not
    // count as shown.
    const std::size_t visible = static_cast<std::size_t>(std::ceil(460 / h));
    EXPECT_EQ(built, visible + 64);
    ASSERT_GE(shown.size(), visible - 1);
    // 524,288 × 16 is 8,388,608, which reads 00800000.
    EXPECT_EQ(shown.front().substr(0, 8), fmt::format("{:08x}", middle * 16));
    EXPECT_EQ(shown, run_hexdump(folder / "big.bin", middle * 16, shown.size() * 16));
}

TEST(HexCard, StatesAndTheCloseButton) {
    const QSize window(1024, 768);
    HexHost host;
    // The line break in the name must come out as the visible sign ␊, and a view without a known
    // size must still draw.
    host.view = state::HexView{std::nullopt, "GAME\nPRG", state::LoadingBytes{}, 1, 0.0f};
    gui::Headless<HexHost, HexCardMessage> ui(std::move(host), hex_app(window), window);
    ui->render();
    auto has = [&](std::string_view wanted) { return testing::shows(ui, wanted); };
    EXPECT_TRUE(has("GAME␊PRG"));
    EXPECT_TRUE(has("Reading…"));
    EXPECT_TRUE(has("Close (Esc)"));
    EXPECT_TRUE(has("↑ ↓  Page Up / Down  Home / End"));
    ui.state().view->state = state::ReadFailed{ProviderError{ProviderErrorKind::NotFound, "The file is gone."}};
    ui->render();
    EXPECT_TRUE(has("The file is gone."));
    ui.state().view->state = state::Bytes{{}, true};
    ui->render();
    EXPECT_TRUE(has("Empty — 0 bytes."));
    // 17 bytes spill one byte into a second line at offset 0x10. Its missing 15 places are filled
    // with blanks, so the text column stays in line with the rows above.
    ui.state().view->state = state::Bytes{std::vector<std::uint8_t>(17, 0x41), true};
    ui->render();
    EXPECT_TRUE(has("17 bytes."));
    EXPECT_TRUE(has("00000010  41                                                |A               |"));
}

} // namespace
} // namespace file_manager::chrome::hex

namespace file_manager::chrome::hex {
namespace {

// A height of 300 would leave 300 - 240 = 60 for the dump, and the lower limit lifts that to 160.
// For the width, a card of 320 less 24 on each side leaves at most 272.
TEST(HexCard, ASmallWindowKeepsTheMinimumDumpAndCardSizes) {
    const QSize window(300, 300);
    HexHost host;
    host.view = state::HexView{4096, "small.bin", state::Bytes{std::vector<std::uint8_t>(4096, 0x20), true}, 1, 0.0f};
    gui::Headless<HexHost, HexCardMessage> ui(std::move(host), hex_app(window), window);
    ui->render();
    const auto scroller = ui->bounds_of(gui::Id(std::string(state::scroll_id)));
    ASSERT_TRUE(scroller.has_value());
    EXPECT_FLOAT_EQ(scroller->height(), 160); // never below 160, however low the window
    EXPECT_LE(scroller->width(), 320 - 2 * 24);
    EXPECT_TRUE(testing::shows(ui, "4096 bytes."));
}

} // namespace
} // namespace file_manager::chrome::hex

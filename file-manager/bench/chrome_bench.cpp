// Frame cost of the file manager's views, headless at 1024 × 768: update + view + layout + paint of two
// panes of 100,000 entries each (a cursor step or a scroll per frame), and of the hex card in the
// middle of a 16 MiB file. The toolkit's own list of 5,000 rows is the yardstick (gui/bench/frame_bench).

#include <file_manager/app/hex/hex_card.hpp>
#include <file_manager/app/panes/pane_view.hpp>

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <cstdlib>

namespace {

using namespace file_manager;
using namespace file_manager::chrome;

// Sent by the benchmark itself, standing in for a Down key; it skips key handling, so only update,
// view, layout and paint are measured.
struct CursorDown {
    PaneId pane;
};
// Wraps a pane's own message so that both kinds fit the one message type the headless window
// takes.
struct FromPane {
    PaneMessage message;
};
using FrameMessage = std::variant<CursorDown, FromPane>;

// What a frame is drawn from. The scroll positions are kept here because the view is rebuilt from
// this state, so an offset stored nowhere would be lost with the next frame.
struct Panes {
    core::theme::Theme theme = core::theme::Theme::neon_retro();
    PaneState left;
    PaneState right;
    FileSettings files;
    std::vector<Place> bookmarks;
    PaneScroll left_scroll;
    PaneScroll right_scroll;
};

// Builds a pane without touching the disk. The root goes into the location's id and each entry's
// path, so the two panes never share an id. Entries go in before the status is set to ready and
// the cursor placed.
PaneState listed_pane(std::string_view root) {
    const LocationId id = LocationId::make(ProviderId::make("local"), root);
    PaneState pane(Location{id, "many", std::string(root), Capabilities::all(), LocationKind::Local});
    std::vector<Entry> entries;
    entries.reserve(100'000);
    for (int i = 0; i < 100'000; ++i) {
        Entry entry;
        // Padding to six digits makes name order equal to creation order: 42 becomes
        // "entry-000042.prg".
        entry.name = fmt::format("entry-{:06}.prg", i);
        entry.id = EntryId{id, fmt::format("{}/{}", root, entry.name)};
        entry.size = static_cast<std::uint64_t>(i) * 37;
        entry.modified = Timestamp{1'700'000'000 + i, 0};
        entries.push_back(std::move(entry));
    }
    pane.replace_entries(std::move(entries));
    pane.status = ListingReady{};
    pane.move_cursor_to_edge(false);
    return pane;
}

// Draws both panes from the same lambda, with the left one active. Each is told the other's
// capabilities. Two widths of 500 and the gap of 24 fill the 1024-pixel window exactly.
gui::Element<FrameMessage> panes_view(const Panes& state) {
    auto side = [&](PaneId id, const PaneState& pane, const PaneState& other, const PaneScroll& scroll) {
        PaneViewInput input{.theme = state.theme,
                            .side = id,
                            .active = id == PaneId::Left,
                            .pane = pane,
                            .other_capabilities = other.location.capabilities,
                            .bookmarks = state.bookmarks,
                            .files = state.files,
                            .width = 500,
                            .window_height = 768,
                            .scroll = scroll};
        return pane_view(input).map([](PaneMessage m) { return FrameMessage(FromPane{std::move(m)}); });
    };
    return gui::row<FrameMessage>({side(PaneId::Left, state.left, state.right, state.left_scroll),
                                   gui::Element<FrameMessage>(gui::Space{gui::Length::fixed(24), gui::Length::fill()}),
                                   side(PaneId::Right, state.right, state.left, state.right_scroll)});
}

// A cursor step moves the pane directly. Otherwise the message must be a `FromPane`, the only
// other alternative, so `std::get` cannot throw. Pane messages other than a scroll are dropped.
gui::Task<FrameMessage> panes_update(Panes& state, FrameMessage message) {
    if (const auto* down = std::get_if<CursorDown>(&message)) {
        (down->pane == PaneId::Left ? state.left : state.right).move_cursor(1);
        return {};
    }
    if (const auto* scrolled = std::get_if<pane_message::PaneScrolled>(&std::get<FromPane>(message).message)) {
        // Storing the reported offset closes the loop: the wheel moves the list, the list reports
        // it, and the next view is built at the new place.
        PaneScroll& scroll = scrolled->pane == PaneId::Left ? state.left_scroll : state.right_scroll;
        scroll = PaneScroll{scrolled->offset, scrolled->viewport_height};
    }
    return {};
}

void BM_TwoPanesOfAHundredThousand(benchmark::State& bench) {
    // The final 0 keeps a platform already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Panes state{.left = listed_pane("/many/left"), .right = listed_pane("/many/right")};
    gui::Application<Panes, FrameMessage> app;
    app.update = panes_update;
    app.view = panes_view;
    gui::Headless<Panes, FrameMessage> ui(std::move(state), app, QSize(1024, 768));
    QImage image(1024, 768, QImage::Format_ARGB32_Premultiplied);
    // Argument 0 steps the cursor once per frame, argument 1 scrolls by 37 pixels. The direction
    // turns every 100 frames, so the list travels 3,700 pixels down and back and never runs into
    // its end.
    const bool scroll = bench.range(0) == 1;
    int frame = 0;
    for (auto _ : bench) {
        // A wheel turn over the left list: the list reports where it went and the next view follows.
        if (scroll)
            ui->scroll({250, 400}, {gui::ScrollDelta::Unit::Pixels, 0, frame % 200 < 100 ? -37.0f : 37.0f});
        else
            ui.run_task(gui::Task<FrameMessage>::done(CursorDown{PaneId::Left}));
        ui->render_into(image);
        benchmark::DoNotOptimize(image.constBits());
        ++frame;
    }
    // Done after the loop, so it adds nothing to the frame time.
    ui.take_messages();
}
BENCHMARK(BM_TwoPanesOfAHundredThousand)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

struct HexState {
    core::theme::Theme theme = core::theme::Theme::neon_retro();
    std::optional<file_manager::hex::HexView> view;
};

void BM_HexCardInTheMiddleOfSixteenMebibytes(benchmark::State& bench) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    HexState state;
    std::vector<std::uint8_t> bytes(file_manager::hex::read_cap);
    // The shifted term moves the pattern by one every 512 bytes, so blocks do not repeat: byte 0
    // is 0, while byte 512 is 67,072 + 1, which leaves 1 in the low eight bits.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
    state.view = file_manager::hex::HexView{file_manager::hex::read_cap, "big.bin",
                                            file_manager::hex::Bytes{std::move(bytes), true}, 1, 0.0f};
    gui::Application<HexState, chrome::hex::HexCardMessage> app;
    // Without this the wheel would leave `scroll_y` unchanged, and the check before the loop would
    // end the run.
    app.update = [](HexState& s, chrome::hex::HexCardMessage message) -> gui::Task<chrome::hex::HexCardMessage> {
        if (const auto* scrolled = std::get_if<chrome::hex::hex_message::Scrolled>(&message))
            file_manager::hex::apply_viewport(s.view, scrolled->viewport);
        return {};
    };
    app.view = [](const HexState& s) {
        return chrome::hex::hex_card(chrome::hex::HexCardInput{s.theme, 15, 1024, 768, s.view});
    };
    gui::Headless<HexState, chrome::hex::HexCardMessage> ui(std::move(state), app, QSize(1024, 768));
    QImage image(1024, 768, QImage::Format_ARGB32_Premultiplied);
    ui->render_into(image);
    const QPointF dump(512, 384);
    // One turn of 11,010,048 pixels, a value a float still holds exactly, being below 2^24.
    ui->scroll(dump, {gui::ScrollDelta::Unit::Pixels, 0, -21.0f * 524'288});
    // Stops with an error if the jump fell short of 10,500,000 pixels; otherwise the run would
    // time some other part of the dump under this name.
    if (ui.state().view->scroll_y < 21.0f * 500'000) {
        bench.SkipWithError("the wheel did not reach the middle of the dump");
        return;
    }
    int frame = 0;
    for (auto _ : bench) {
        // Swings 2,100 pixels down and back, so the frames stay near the middle.
        ui->scroll(dump, {gui::ScrollDelta::Unit::Pixels, 0, frame % 200 < 100 ? -21.0f : 21.0f});
        ui->render_into(image);
        benchmark::DoNotOptimize(image.constBits());
        ++frame;
    }
    ui.take_messages();
}
BENCHMARK(BM_HexCardInTheMiddleOfSixteenMebibytes)->Unit(benchmark::kMillisecond);

} // namespace

// The editor's status line in the studio's window after a file fails to open: the failure is told in the tab
// that waited for the file, on one line and whole on hover, and the other tabs' status lines keep to their own
// documents.

#include "app/editor_window.hpp"

#include <filesystem>

namespace studio::app::testing {
namespace {

namespace fs = std::filesystem;

class StatusLine : public EditorWindowFixture {};

// The status line's texts: those on the row of the key map's mode, at the editor's foot.
std::vector<std::pair<QRectF, std::string>> status_texts(const DrawnTexts& texts) {
    std::vector<std::pair<QRectF, std::string>> out;
    const auto mode =
        std::ranges::find_if(texts, [](const auto& t) { return t.second == "NORMAL" || t.second == "STANDARD"; });
    if (mode == texts.end())
        return out;
    for (const auto& [bounds, text] : texts)
        if (bounds.top() < mode->first.bottom() && bounds.bottom() > mode->first.top())
            out.emplace_back(bounds, text);
    return out;
}

std::string joined(const std::vector<std::pair<QRectF, std::string>>& texts) {
    std::string out;
    for (const auto& [bounds, text] : texts)
        out += "[" + text + "] ";
    return out;
}

// A name that cannot be opened even by root: a link that points at itself. The failure repeats the whole
// path and does not fit the line beside the other segments.
TEST_F(StatusLine, AnOpenFailureStaysInItsTabOnOneLine) {
    const std::string bad = "noread-with-a-longer-name.txt";
    fs::create_symlink(bad, root_ / bad);
    ASSERT_NO_FATAL_FAILURE(open_window("        rts\n", {{"other.asm", "        nop\n"}}));
    const auto region = app_->layout().editor();
    // A middle click on a sidebar row opens the file in a tab of its own.
    const auto open_from_sidebar = [&](const std::string& name) {
        const auto drawn = texts();
        const auto row =
            std::ranges::find_if(drawn, [&](const auto& t) { return t.second == name && t.first.left() < region.x; });
        ASSERT_NE(row, drawn.end()) << name << " is not in the sidebar: " << all_texts();
        // Near the name's start: a long name runs on under the sidebar's edge.
        ui().click(QPointF(row->first.left() + 8, row->first.center().y()), gui::MouseButton::Middle);
        ui().render();
        ASSERT_TRUE(pump_until([&] { return !app_->editor.io_pending(); }));
    };
    ASSERT_NO_FATAL_FAILURE(open_from_sidebar("other.asm"));
    ASSERT_NO_FATAL_FAILURE(open_from_sidebar(bad));
    ASSERT_EQ(fs::path(app_->editor.active_document().path.value_or("")).filename(), bad);

    // In the failed file's tab: the failure, elided to one line, and the file's name beside it.
    auto line = status_texts(texts());
    const auto failure =
        std::ranges::find_if(line, [](const auto& t) { return t.second.starts_with("Could not open"); });
    ASSERT_NE(failure, line.end()) << joined(line) << "\nall: " << all_texts();
    EXPECT_TRUE(failure->second.ends_with("\u2026")) << failure->second;
    EXPECT_LT(failure->first.height(), 30.0) << "the failure takes more than one line: " << failure->second;
    const auto name = std::ranges::find(line, bad, &std::pair<QRectF, std::string>::second);
    ASSERT_NE(name, line.end()) << joined(line);
    EXPECT_LE(failure->first.right(), name->first.left()) << joined(line);
    EXPECT_LE(name->first.right(), 1024.0) << joined(line);
    // Resting the pointer on the shortened failure shows it whole.
    const std::string shortened = failure->second;
    ui().move_to(failure->first.center());
    ui().advance(std::chrono::milliseconds(400));
    ui().render();
    const auto drawn = texts();
    EXPECT_TRUE(std::ranges::any_of(drawn,
                                    [&](const auto& t) {
                                        return t.second.starts_with("Could not open") &&
                                               t.second.find(bad) != std::string::npos && !t.second.ends_with("\u2026");
                                    }))
        << "hovering \"" << shortened << "\" shows no whole failure: " << all_texts();
    ui().move_to(QPointF(region.x + 40, region.y + 80));
    ui().render();

    // The other tabs, reached with the pointer, show their own names and not the failure.
    for (const std::string other : {"main.asm", "other.asm"}) {
        SCOPED_TRACE(other);
        const auto drawn = texts();
        const auto tab = std::ranges::find_if(drawn, [&](const auto& t) {
            return t.second == other && t.first.left() >= region.x && t.first.top() < region.y + 40;
        });
        ASSERT_NE(tab, drawn.end()) << all_texts();
        ui().click(tab->first.center());
        ui().render();
        ASSERT_EQ(fs::path(app_->editor.active_document().path.value_or("")).filename(), other);
        line = status_texts(texts());
        EXPECT_TRUE(std::ranges::none_of(line, [](const auto& t) { return t.second.starts_with("Could not open"); }))
            << joined(line);
        EXPECT_TRUE(std::ranges::any_of(line, [&](const auto& t) { return t.second == other; })) << joined(line);
    }
}

} // namespace
} // namespace studio::app::testing

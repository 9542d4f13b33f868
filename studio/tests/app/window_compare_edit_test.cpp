// Editing the live side of a diff pane pair with the keys, as a user does: after each edit, once the pair's
// diff has caught up, the rows the window draws as changed are those the diff of the two whole texts marks.

#include "app/editor_window.hpp"

#include <editor/comparison/diff/line_diff.hpp>

#include <QImage>

#include <cstdlib>
#include <set>

namespace studio::app::testing {
namespace {

std::string program(int lines) {
    std::string out;
    for (int i = 0; i < lines; ++i)
        out += "        lda #" + std::to_string(i) + "\n";
    return out;
}

class WindowCompareEdit : public EditorWindowFixture {
  public:
    static constexpr std::size_t rows = 24;

    // The lines of the focused (live) pane drawn with a changed-line tint, among its first rows: a row is tinted
    // when a cell of its indentation differs from the same cell of an unchanged row further down.
    std::set<std::size_t> tinted_rows() {
        std::vector<QPointF> cells;
        for (std::size_t line = 0; line <= rows + 2; ++line)
            cells.push_back(cell_centre(line, 3));
        const QImage frame = ui().render();
        const QColor plain = frame.pixelColor(cells.back().toPoint());
        std::set<std::size_t> out;
        for (std::size_t line = 0; line < rows; ++line) {
            const QColor c = frame.pixelColor(cells[line].toPoint());
            if (std::abs(c.red() - plain.red()) + std::abs(c.green() - plain.green()) +
                    std::abs(c.blue() - plain.blue()) >
                6)
                out.insert(line);
        }
        return out;
    }

    // The new-side lines the whole diff of the pair's texts marks as changed, among the first rows.
    std::set<std::size_t> changed_lines() const {
        const auto& editor = app_->editor;
        const auto& live = editor.active_pane();
        const auto* partner = editor.find_pane(live.compare_role->partner);
        const auto& old_text = editor.documents.at(partner->document).text()->buffer();
        const auto& new_text = editor.documents.at(live.document).text()->buffer();
        std::set<std::size_t> out;
        for (const auto& change : editor::compare::line_diff(old_text, new_text).changes)
            if (change.kind == diff::DiffOp::Insert)
                for (std::size_t line = change.b_start; line < change.b_end() && line < rows; ++line)
                    out.insert(line);
        return out;
    }

    // git in the project's folder, as a user with a name and no signing.
    std::string git(std::vector<std::string> args) {
        args.insert(args.begin(),
                    {"git", "-c", "user.name=t", "-c", "user.email=t@example.invalid", "-c", "commit.gpgsign=false"});
        const auto ran = project::testing::run_program(args, root_.string());
        EXPECT_EQ(ran.status, 0) << ran.output;
        return ran.output;
    }

    bool diff_current() const {
        const auto& editor = app_->editor;
        const auto& live = editor.active_pane();
        const auto* partner = editor.find_pane(live.compare_role->partner);
        return editor.diff_memo.current(editor.documents.at(partner->document).text()->buffer(),
                                        editor.documents.at(live.document).text()->buffer());
    }
};

TEST_F(WindowCompareEdit, RowsDrawnAsChangedFollowEachEditTypedIntoTheLivePane) {
    ASSERT_NO_FATAL_FAILURE(open_window(program(60)));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"init", "-q", "-b", "main"}, {"add", "-A"}, {"commit", "-q", "-m", "First"}})
        git(args);
    ASSERT_FALSE(HasFailure());
    app_->editor.keymap_profile = editor::app::KeymapProfile::Vim;
    type(":gdiff");
    named(gui::NamedKey::Enter);
    ASSERT_TRUE(pump_until([&] { return app_->editor.active_pane().compare_role.has_value(); })) << all_texts();
    EXPECT_TRUE(tinted_rows().empty()) << "nothing differs yet";

    struct Step {
        const char* name;
        std::string keys;
        std::set<std::size_t> tinted; // lines of the live pane drawn as changed after it
    };
    // Motions are repeated keys rather than counts, so that only the comparison is tried here.
    const Step steps[] = {
        {"change a line", "jjjjjA ; five", {5}},
        {"open a line below another", "jjjo        nop", {5, 9}},
        {"delete a character", "jjjjx", {5, 9, 13}},
        {"delete the opened line again", "kkkkdd", {5, 12}},
        {"delete an unchanged line", "kkkkkkkdd", {4, 11}},
        {"type into the first line", "ggA!", {0, 4, 11}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        type(step.keys);
        named(gui::NamedKey::Escape);
        EXPECT_EQ(changed_lines(), step.tinted) << text_of_editor();
        EXPECT_TRUE(pump_until([&] { return tinted_rows() == changed_lines(); }))
            << ::testing::PrintToString(tinted_rows()) << " drawn, " << ::testing::PrintToString(changed_lines())
            << " changed";
    }
}

// A pair is shown as soon as it opens and diffed by a job: the first frame draws it undiffed, and the tints
// come with the job's answer. The sides differ on every tenth of many lines, so the diff takes a while.
TEST_F(WindowCompareEdit, ANewPairIsDrawnBeforeItsDiffAndTintedWhenTheDiffArrives) {
    constexpr int lines = 25'000;
    std::string committed;
    for (int i = 0; i < lines; ++i)
        committed += (i % 10 == 3 ? "        ldx #" : "        lda #") + std::to_string(i) + "\n";
    ASSERT_NO_FATAL_FAILURE(open_window(program(lines), {{"committed.asm", committed}}));
    // HEAD holds the other text for main.asm, while the open buffer keeps its own.
    git({"init", "-q", "-b", "main"});
    std::string blob = git({"hash-object", "-w", "committed.asm"});
    blob.erase(blob.find_last_not_of("\n") + 1);
    git({"update-index", "--add", "--cacheinfo", "100644," + blob + ",main.asm"});
    git({"commit", "-q", "-m", "First"});
    ASSERT_FALSE(HasFailure());

    app_->editor.keymap_profile = editor::app::KeymapProfile::Vim;
    type(":gdiff");
    named(gui::NamedKey::Enter);
    ASSERT_TRUE(pump_until([&] { return app_->editor.active_pane().compare_role.has_value(); })) << all_texts();
    EXPECT_FALSE(diff_current()) << "the pair's first frame waited for its diff";
    EXPECT_TRUE(tinted_rows().empty()) << "the first frame draws the pair undiffed";

    EXPECT_EQ(changed_lines(), (std::set<std::size_t>{3, 13, 23}));
    EXPECT_TRUE(pump_until([&] { return diff_current(); }));
    EXPECT_EQ(tinted_rows(), changed_lines());
}

} // namespace
} // namespace studio::app::testing

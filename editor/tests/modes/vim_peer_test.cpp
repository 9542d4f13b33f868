// The vim key map against Debian's vim: the same keys on the same text must leave the same text, caret
// and unnamed register, wherever the key map means to behave like vim.

#include "../support/run_program.hpp"
#include "../support/temp_folder.hpp"
#include "key_fixture.hpp"

#include <editor/render/geometry.hpp>

#include <core/read_file.hpp>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <sstream>
#include <utility>

namespace editor::testing {
namespace {

using gui::NamedKey;

const char* const kPlain = "foo bar baz\nsecond line here\nthird one\nfourth";
const char* const kWide =
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E text \xF0\x9F\x98\x80 end\nline two\n\nafter empty\n\tx = 1;";
const char* const kCode = "int main(void)\n{\n\treturn add(a, b);\n}\nlast";

struct Case {
    const char* text;
    std::size_t line;   // from 1
    std::size_t column; // characters, from 1
    std::string keys;   // vim keys; \x1b Escape, \r Enter, \x16 Ctrl+V, \x12 Ctrl+R
    bool compare_caret = true;
};

struct Outcome {
    std::string text;
    std::size_t line = 0;
    std::size_t column = 0;
    std::string reg;
};

// Named keys in a case's keys, written as vim's key notation writes them.
constexpr std::pair<std::string_view, NamedKey> kNamedKeys[] = {
    {"<PageDown>", NamedKey::PageDown}, {"<PageUp>", NamedKey::PageUp},  {"<BS>", NamedKey::Backspace},
    {"<End>", NamedKey::End},           {"<Left>", NamedKey::ArrowLeft},
};

std::optional<std::pair<std::string_view, NamedKey>> named_key_at(std::string_view keys) {
    for (const auto& named : kNamedKeys)
        if (keys.starts_with(named.first))
            return named;
    return std::nullopt;
}

std::string vim_string(std::string_view keys) {
    std::string out = "\"";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (auto named = named_key_at(keys.substr(i))) {
            out += "\\" + std::string(named->first);
            i += named->first.size() - 1;
            continue;
        }
        const char c = keys[i];
        auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else if (u < 32 || u == 127)
            out += fmt::format("\\x{:02x}", u);
        else
            out += c;
    }
    return out + "\"";
}

Outcome run_vim(const Case& c) {
    TempFolder folder;
    std::string file = folder.write("t.txt", c.text);
    std::string out_text = folder / "text", out_pos = folder / "pos", out_reg = folder / "reg";
    auto result = run_program({"timeout",
                               "20",
                               "vim",
                               "-u",
                               "NONE",
                               "-i",
                               "NONE",
                               "-N",
                               "-n",
                               "-es",
                               file,
                               "-c",
                               "set noswapfile",
                               "-c",
                               fmt::format("call setcursorcharpos({}, {})", c.line, c.column),
                               "-c",
                               fmt::format("call feedkeys({}, 'xt')", vim_string(c.keys)),
                               "-c",
                               fmt::format("call writefile(getline(1, '$'), '{}', 'b')", out_text),
                               "-c",
                               fmt::format("call writefile([line('.'), charcol('.')], '{}')", out_pos),
                               "-c",
                               fmt::format("call writefile(split(getreg('\"'), \"\\n\", 1), '{}', 'b')", out_reg),
                               "-c",
                               "qa!"},
                              {}, {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    Outcome o;
    o.text = core::read_regular_file(out_text, 1 << 20).value_or("?");
    std::istringstream pos(core::read_regular_file(out_pos, 1 << 20).value_or("0\n0\n"));
    pos >> o.line >> o.column;
    o.reg = core::read_regular_file(out_reg, 1 << 20).value_or("?");
    return o;
}

void feed(app::EditorApp& editor, std::string_view keys) {
    for (std::size_t i = 0; i < keys.size();) {
        if (auto named = named_key_at(keys.substr(i))) {
            press(editor, named_press(named->second));
            i += named->first.size();
            continue;
        }
        auto lead = static_cast<unsigned char>(keys[i]);
        std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        std::string one(keys.substr(i, n));
        i += n;
        if (one == "\x1b")
            press(editor, named_press(NamedKey::Escape));
        else if (one == "\r")
            press(editor, named_press(NamedKey::Enter));
        else if (one.size() == 1 && lead < 32)
            press(editor, char_press(std::string(1, static_cast<char>('a' + lead - 1)), ctrl()));
        else
            press(editor, char_press(one));
    }
}

Outcome run_ours(const Case& c) {
    auto editor = editor_with(c.text, app::KeymapProfile::Vim);
    {
        modes::EditContext ctx = editor.context();
        ctx.select(ctx.at_column(c.line - 1, c.column - 1), ctx.at_column(c.line - 1, c.column - 1));
    }
    feed(editor, c.keys);
    Outcome o;
    o.text = text_of(editor);
    modes::EditContext ctx = editor.context();
    o.line = ctx.line_of(ctx.caret()) + 1;
    o.column = ctx.column_of(ctx.caret()) + 1;
    const auto& reg = editor.registers.unnamed();
    o.reg = reg ? reg->text : "";
    return o;
}

void expect_like_vim(std::span<const Case> cases) {
    for (const Case& c : cases) {
        Outcome theirs = run_vim(c);
        Outcome ours = run_ours(c);
        std::string where = fmt::format("keys {} at {}:{} on {:?}", vim_string(c.keys), c.line, c.column, c.text);
        EXPECT_EQ(ours.text, theirs.text) << where;
        if (c.compare_caret) {
            EXPECT_EQ(ours.line, theirs.line) << where;
            EXPECT_EQ(ours.column, theirs.column) << where;
        }
        EXPECT_EQ(ours.reg, theirs.reg) << where;
    }
}

// Where the key map differs from vim on purpose the caret is not compared: it may rest after a line's
// end (d$, x at the end), a yank leaves it where it was (vim goes to the yanked text's start), Escape
// never steps back, whole-line moves land on column 0, and a substitution keeps it.
TEST(VimPeer, KeyTablesLeaveTheSameTextCaretAndRegister) {
    const Case cases[] = {
        // motions with counts
        {kPlain, 1, 1, "3w"},
        {kPlain, 1, 1, "2e"},
        {kPlain, 2, 8, "b"},
        {kPlain, 2, 15, "3b"},
        {kPlain, 1, 5, "0"},
        {kPlain, 3, 3, "gg"},
        {kPlain, 1, 3, "G"},
        {kPlain, 1, 1, "3G"},
        {kPlain, 1, 2, "jj"},
        {kPlain, 3, 2, "kl"},
        {kWide, 1, 1, "w"},
        {kWide, 1, 1, "2w"},
        {kWide, 1, 9, "e"},
        // operators with motions and doubled
        {kPlain, 1, 1, "dw"},
        {kPlain, 1, 1, "2dw"},
        {kPlain, 1, 1, "d2w"},
        {kPlain, 1, 5, "de"},
        {kPlain, 1, 9, "db"},
        {kPlain, 1, 5, "d$", false},
        {kPlain, 1, 5, "d0"},
        {kPlain, 2, 3, "dd"},
        {kPlain, 1, 3, "2dd"},
        {kPlain, 2, 1, "yy", true},
        {kPlain, 1, 5, "yw"},
        {kPlain, 1, 1, "cwnew\x1b", false},
        {kPlain, 1, 5, "c$X\x1b", false},
        {kPlain, 2, 1, "ccX\x1b", false},
        {kWide, 1, 1, "dw"},
        {kWide, 1, 5, "de"},
        {kWide, 4, 1, "dd", false},
        {kCode, 3, 2, "dw"},
        {kCode, 3, 9, "d$", false},
        // text objects
        {kPlain, 1, 6, "diw"},
        {kPlain, 1, 6, "daw"},
        {kPlain, 1, 6, "ciwX\x1b", false},
        {kPlain, 1, 5, "yiwP", false},
        {kWide, 1, 2, "diw"},
        // characters, replace, paste, undo, redo
        {kPlain, 1, 1, "x"},
        {kPlain, 1, 1, "3x"},
        {kPlain, 1, 10, "3x", false},
        {kPlain, 1, 1, "rX"},
        {kPlain, 1, 1, "3rX"},
        {kPlain, 1, 10, "3rX"},
        {kWide, 1, 1, "x"},
        {kWide, 1, 10, "rZ"},
        {kPlain, 1, 1, "yyp"},
        {kPlain, 2, 1, "yyP"},
        {kPlain, 1, 1, "2yyjp"},
        {kPlain, 1, 1, "xp"},
        {kPlain, 1, 1, "xu"},
        {kPlain, 1, 1, "3xu"},
        {kPlain, 1, 1, "xu\x12"},
        {kPlain, 1, 1, "dwdwuu"},
        // insert, append, open lines
        {kPlain, 1, 1, "ifoo\x1b", false},
        {kPlain, 1, 1, "aX\x1b", false},
        {kPlain, 1, 1, "AX\x1b", false},
        {kPlain, 2, 3, "IX\x1b", false},
        {kPlain, 1, 1, "onew\x1b", false},
        {kPlain, 2, 1, "Onew\x1b", false},
        {kPlain, 1, 1, "ifoo\x1bu", false},
        // visual modes
        {kPlain, 1, 1, "vld"},
        {kPlain, 1, 5, "vjd"},
        {kPlain, 1, 5, "Vjd"},
        {kPlain, 2, 1, "vey", false},
        {kPlain, 1, 1, "vjy", false},
        {kPlain, 1, 1, "Vy"},
        {kPlain, 1, 2, "\x16jld"},
        {kPlain, 1, 1, "\x16jjIX\x1b", false},
        {kPlain, 1, 1, "vecZ\x1b", false},
        // search and marks
        {kPlain, 1, 1, "/line\r"},
        {kPlain, 1, 1, "/line\rn"},
        {kPlain, 3, 1, "/line\rN"},
        {kPlain, 4, 1, "/foo\r"},
        {kPlain, 1, 5, "majj`a"},
        {kPlain, 1, 5, "majjkk`a"},
        // substitutions (vim moves the caret to the last substituted line; ours stays)
        {kPlain, 1, 1, ":s/o/0/\r", false},
        {kPlain, 1, 1, ":s/o/0/g\r", false},
        {kPlain, 1, 1, ":%s/e/E/g\r", false},
        {kPlain, 2, 1, "Vj:s/e/_/g\r", false},
        {kPlain, 1, 1, ":%s/o/[&]/g\r", false},
        {kWide, 1, 1, ":%s/e/E/g\r", false},
    };
    expect_like_vim(cases);
}

// The rows of the key tables that the cases above leave out, each walked once more against vim.
TEST(VimPeer, TheOtherRowsOfTheKeyTablesLeaveWhatVimLeaves) {
    const Case cases[] = {
        // normal mode
        {kPlain, 1, 5, "h"},
        {kPlain, 1, 1, "$", false}, // the caret rests after the line's end
        {kPlain, 1, 1, "12x"},
        {kPlain, 2, 1, "45x"},
        {kPlain, 2, 1, "6789x"},
        {kPlain, 2, 1, "10x"},
        {kPlain, 1, 5, "majj'a"},
        {kPlain, 2, 3, "Yp"},
        {kPlain, 2, 3, "Y"},
        // after an operator: the count's digits
        {kPlain, 1, 1, "y1e", false},
        {kPlain, 1, 1, "y3e", false},
        {kPlain, 1, 1, "y4e", false},
        {kPlain, 1, 1, "y5e", false},
        {kPlain, 1, 1, "y6e", false},
        {kPlain, 1, 1, "y7e", false},
        {kPlain, 1, 1, "y8e", false},
        {kPlain, 1, 1, "y9e", false},
        // the visual modes
        {kPlain, 1, 5, "vhd"},
        {kPlain, 2, 1, "vkd"},
        {kPlain, 1, 1, "vwd"},
        {kPlain, 1, 9, "vbd"},
        {kPlain, 1, 5, "v0d"},
        {kPlain, 1, 1, "v2wd"},
        {kPlain, 1, 1, "v3ed"},
        {kPlain, 3, 2, "vggd"},
        {kPlain, 2, 1, "vGd"},
        {kPlain, 1, 1, "/line\rggvnd"},
        {kPlain, 3, 1, "/line\rvNd"},
        {kPlain, 1, 5, "majjv`ad"},
        {kPlain, 1, 5, "mxjjv'xd", false},
        {kPlain, 1, 1, "vlx"},
        {kPlain, 1, 1, "vlvx"},
        {kPlain, 1, 3, "Vvd"},
        {kPlain, 1, 3, "vVd"},
        {kPlain, 1, 3, "VjVx"},
        {kPlain, 1, 1, "\x16jvd"},
        {kPlain, 1, 1, "\x16jVd"},
        {kPlain, 1, 2, "\x16jl\x16x"},
    };
    expect_like_vim(cases);
}

// A count belongs to the motion it is typed before, and x and r after "$" take the line's last character
// (where our caret rests after it and vim's stands on it).
TEST(VimPeer, CountsReachTheirMotionAndXAfterDollarTakesTheLastCharacter) {
    const Case cases[] = {
        {kPlain, 1, 1, "2jx"},
        {kPlain, 1, 3, "3jx"},
        {kPlain, 4, 2, "2kx"},
        {kPlain, 1, 1, "2j3x"},
        {kPlain, 1, 1, "v2jd"},
        {kPlain, 1, 1, "V2jd"},
        {kPlain, 1, 1, "$x", false},
        {kPlain, 2, 1, "$3x", false},
        {kPlain, 1, 1, "$rX"},
        {kPlain, 2, 4, "j$xu"},
        {"l0\nl1\nl2\nl3\nl4 abc\nl5", 1, 1, "4jx$x2kx", false},
    };
    expect_like_vim(cases);
}

// What has been typed of a command ends where vim ends it: Escape drops an operator with the count it took, and a
// paging chord after an operator ends the operator and its count. A count still waiting for a command outlives
// Escape and a page, and PageDown or PageUp between an operator and its motion keeps the operator, unlike vim's
// (VimKeyMap.EscapeKeeps…, VimKeyMap.ACountBeforeAPagingChord… and VimKeyMap.APagingKeyBetween…). Where the pages land
// differs (ours move the caret by our pane's lines, vim's by its window's), so each case after a page ends with a move
// that does not depend on it.
TEST(VimPeer, EscapeAndPagingEndWhatWasTypedAsVimDoes) {
    static const std::string kLong = [] {
        std::string text = "line 1";
        for (int line = 2; line <= 200; ++line)
            text += "\nline " + std::to_string(line);
        return text;
    }();
    const char* const long_text = kLong.c_str();
    const Case cases[] = {
        // Escape in normal mode drops the operator and the operator's count
        {kPlain, 1, 3, "d\x1bx"},
        {kPlain, 1, 3, "2d\x1bx"},
        {kPlain, 1, 3,
         "5d\x1b"
         "dw"},
        // a paging chord after an operator ends the operator and its count (vim turns no page there; ours
        // turn it)
        {long_text, 100, 3, "y\x06ggx"},
        {long_text, 100, 3, "2d\x02Gx"},
    };
    expect_like_vim(cases);
}

// A count before h, l or an arrow moves that many characters and stops at the line's ends; it never reaches the
// command after the move.
TEST(VimPeer, CountedCharacterMovesGoAsFarAsVimGoes) {
    const Case cases[] = {
        {kPlain, 1, 1, "3lx"},  {kPlain, 1, 9, "5hx"},  {kPlain, 1, 3, "10hx"},
        {kPlain, 2, 4, "2l3x"}, {kPlain, 3, 6, "4hdw"}, {kPlain, 1, 5, "v2ld"},
        {kPlain, 2, 3, "5hx"},  {kPlain, 2, 1, "hx"},   {kPlain, 1, 3, "20lhx"},
    };
    expect_like_vim(cases);
}

// A count before "$" or End goes to the end of the line count-1 below (or of the last line); before an insert it
// types the insert again at Escape, each time on a new line for "o" and "O", and a move inside the insert drops
// the repeat; before "u", "n" and "N" it undoes or searches that many times. Our caret rests after a line's end
// and Escape never steps it back, so only the text and the register are compared after "$" and inserts.
TEST(VimPeer, CountsBeforeLineEndInsertsUndoAndSearchDoWhatVimDoes) {
    const char* const kTwo = "abc\ndef";
    const char* const kIndented = "abc def\n  ghi def\ndef end";
    const Case cases[] = {
        // "$" and End with a count
        {kTwo, 1, 1, "2$x", false},
        {kTwo, 1, 2, "5$x", false},
        {kPlain, 1, 1, "3$x", false},
        {kPlain, 2, 4, "2<End>x", false},
        {kIndented, 1, 2, "v2$d"},
        // inserts with a count
        {kTwo, 1, 1, "2oX\x1b", false},
        {kTwo, 2, 1, "2OX\x1b", false},
        {kPlain, 1, 1, "3oab\x1b", false},
        {kIndented, 1, 2, "2oa\rb\x1b", false},
        {kIndented, 1, 2, "3ifoo\x1b", false},
        {kIndented, 1, 2, "3ab\x1b", false},
        {kIndented, 1, 2, "2Ax\x1b", false},
        {kIndented, 1, 2, "2Ix\x1b", false},
        {kIndented, 1, 2, "3ifo<BS>x\x1b", false},
        {kIndented, 1, 2, "3ifoo<Left>bar\x1b", false},
        {kIndented, 1, 2, "3ifoo\x1bu", false},
        {kTwo, 1, 1, "2oX\x1bu", false},
        {kTwo, 1, 1, "1oX\x1b", false},
        // undo and search with a count
        {kPlain, 1, 1, "xxx3u"},
        {kPlain, 1, 1, "xxx2u"},
        {kPlain, 1, 1, "x5u"},
        {kIndented, 1, 2, "/e\r2n"},
        {kIndented, 1, 2, "/e\r3N"},
        {kIndented, 1, 2, "/def\r4nx"},
    };
    expect_like_vim(cases);
}

// J joins lines as vim does: the joined lines lose their indent, one space goes between the parts except after
// white space, before ")" or around an empty line, a count joins that many lines, and the caret rests where the
// last part was joined on.
TEST(VimPeer, JoiningLinesLeavesWhatVimLeaves) {
    const char* const kJoin = "first line\n    indented second\n\nafter empty\ntrailing space \n)paren\n"
                              "tab end\t\nnext\nlast";
    const Case cases[] = {
        // two lines, and a count of lines
        {kJoin, 1, 3, "J"},
        {kJoin, 1, 1, "1J"},
        {kJoin, 1, 1, "2J"},
        {kJoin, 1, 1, "3J"},
        {kJoin, 1, 4, "4J"},
        {kJoin, 8, 1, "5J"},
        {kJoin, 1, 1, "JJ"},
        // empty lines, white space at the end, ")" at the start, the last line
        {kJoin, 2, 5, "J"},
        {kJoin, 3, 1, "J"},
        {kJoin, 4, 1, "J"},
        {kJoin, 5, 1, "J"},
        {kJoin, 7, 1, "J"},
        {kJoin, 9, 2, "J"},
        // undone in one step; x at the line's end leaves our caret after it
        {kJoin, 1, 1, "4Ju", false},
        {kJoin, 1, 1, "JJx", false},
        // wide characters, a tab indent, code
        {kWide, 1, 1, "J"},
        {kWide, 4, 1, "J"},
        {kCode, 1, 1, "3J"},
        {kCode, 3, 2, "J"},
    };
    expect_like_vim(cases);
}

// gj and gk with soft wrap against vim in a real terminal, in a window as wide as our pane wraps.
constexpr std::size_t kWrapWidth = 20;

const char* const kWrapped = "The quick brown fox jumps over the lazy dog, then runs far away from here\n"
                             "short\n"
                             "\n"
                             "Another line that is long enough to take three rows of the window";
const char* const kTabbed = "\tone\ttwo\tthree\tfour\tfive\tsix\tseven\teight\n"
                            "ab\tcd\tef\tgh\tij\tkl\tmn\top\tqr\tst\n"
                            "\t\tx\n"
                            "tail line without tabs that wraps once";
const char* const kCjkEmoji = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E text \xF0\x9F\x98\x80 and more words to wrap over\n"
                              "plain ascii line long enough to wrap twice over the width\n"
                              "\xE6\x97\xA5\xE6\x9C\xAC\n"
                              "x";

using Place = std::pair<std::size_t, std::size_t>; // line and character column, from 1

struct RowCase {
    const char* text;
    Place from;
    std::string keys;
    // Where our caret must end when the key map differs from vim on purpose (vim's answer is then only shown).
    std::optional<Place> ours = std::nullopt;
};

// One vim in a tmux window of the wrap width for every case: each case opens its text, sets the caret,
// types the keys and writes the caret out, and the test waits for vim's signal on a tmux channel.
class VimInTmux {
  public:
    VimInTmux() {
        const std::string script =
            folder_.write("cases.vim", fmt::format("set wrap ts=4 noswapfile\n"
                                                   "function Go(file, line, column)\n"
                                                   "  execute 'edit!' fnameescape(a:file)\n"
                                                   "  call setcursorcharpos(a:line, a:column)\n"
                                                   "endfunction\n"
                                                   "function Done(out, channel)\n"
                                                   "  call writefile([line('.'), charcol('.')], a:out)\n"
                                                   "  call system('tmux -S {0} wait-for -S ' .. a:channel)\n"
                                                   "endfunction\n"
                                                   "call system('tmux -S {0} wait-for -S ready')\n",
                                                   socket_));
        started_ = tmux({"-f", "/dev/null", "new-session", "-d", "-s", "vim", "-x", std::to_string(kWrapWidth), "-y",
                         "30", fmt::format("vim -u NONE -i NONE -N -n -S '{}'", script)}) &&
                   tmux({"wait-for", "ready"});
    }
    VimInTmux(const VimInTmux&) = delete;
    VimInTmux& operator=(const VimInTmux&) = delete;
    ~VimInTmux() { (void)tmux({"kill-server"}); }

    std::optional<Place> caret_after(const RowCase& c) {
        const std::string name = "case" + std::to_string(++cases_);
        const std::string file = folder_.write(name + ".txt", c.text);
        const std::string out = folder_ / (name + ".out");
        const std::string typed = fmt::format(":call Go('{}', {}, {})\r{}:call Done('{}', '{}')\r", file, c.from.first,
                                              c.from.second, c.keys, out, name);
        if (!started_ || !tmux({"send-keys", "-t", "vim", "-l", typed}) || !tmux({"wait-for", name}))
            return std::nullopt;
        std::istringstream read(core::read_regular_file(out, 1 << 10).value_or(""));
        Place place;
        if (!(read >> place.first >> place.second))
            return std::nullopt;
        return place;
    }

  private:
    bool tmux(std::vector<std::string> args) {
        args.insert(args.begin(), {"timeout", "20", "tmux", "-S", socket_});
        const auto result = run_program(args, {}, {"LC_ALL=C.UTF-8"});
        EXPECT_EQ(result.exit_status, 0) << fmt::format("{}", fmt::join(args, " ")) << ": " << result.err;
        return result.exit_status == 0;
    }

    TempFolder folder_;
    std::string socket_ = folder_ / "tmux.socket";
    bool started_ = false;
    int cases_ = 0;
};

Place our_caret_after(const RowCase& c) {
    auto editor = editor_with(c.text, app::KeymapProfile::Vim);
    editor.wrap = true;
    const app::EditorPane& pane = editor.active_pane();
    const float cells = static_cast<float>(kWrapWidth + render::gutter_cells(editor, pane)) + 0.5f;
    editor.region_size = std::pair{2 * render::kPanePadding + editor.cell_size.first * cells, 600.0f};
    EXPECT_EQ(editor.visible_columns_for_pane(pane), kWrapWidth);
    {
        modes::EditContext ctx = editor.context();
        const text::CharOffset at = ctx.at_column(c.from.first - 1, c.from.second - 1);
        ctx.select(at, at);
    }
    feed(editor, c.keys);
    modes::EditContext ctx = editor.context();
    return {ctx.line_of(ctx.caret()) + 1, ctx.column_of(ctx.caret()) + 1};
}

TEST(VimPeer, DisplayRowMovesWithWrapLandWhereVimsDo) {
    // Our caret differs where the key map parts from vim on purpose: a count before gj or gk is not used,
    // no wanted column is kept from row to row, the caret may rest after a line's end; and the display
    // width counts every character as one column (vim gives wide characters two) and a caret on a tab from
    // the tab's first column (vim's Normal-mode caret stands on its last).
    const RowCase cases[] = {
        // inside one wrapped line and across lines, both ways
        {kWrapped, {1, 3}, "gj"},
        {kWrapped, {1, 3}, "gjgj"},
        {kWrapped, {1, 3}, "gjgjgj"},
        {kWrapped, {1, 45}, "gk"},
        {kWrapped, {1, 45}, "gkgk"},
        {kWrapped, {1, 5}, "gk"},
        {kWrapped, {2, 3}, "gk"},
        {kWrapped, {2, 3}, "gj"},
        {kWrapped, {2, 3}, "gjgj", Place{4, 1}},  // no wanted column through the empty line
        {kWrapped, {4, 10}, "gkgk", Place{2, 1}}, // the same upwards
        {kWrapped, {3, 1}, "gk"},
        {kWrapped, {4, 50}, "gj", Place{4, 66}}, // after the line's end
        {kWrapped, {4, 10}, "gjgjgj", Place{4, 66}},
        {kWrapped, {1, 75}, "gjgj"},
        // counts
        {kWrapped, {1, 3}, "3gj", Place{1, 23}}, // one row, the count not used
        {kWrapped, {4, 50}, "2gk", Place{4, 30}},
        // tabs of four columns, also across the wrap
        {kTabbed, {1, 1}, "gj", Place{1, 16}}, // from the tab's first column
        {kTabbed, {1, 2}, "gj"},
        {kTabbed, {1, 6}, "gjgj"},
        {kTabbed, {2, 4}, "gj"},
        {kTabbed, {2, 7}, "gjgj"},
        {kTabbed, {3, 3}, "gk"},
        {kTabbed, {3, 3}, "gj"},
        {kTabbed, {4, 25}, "gkgk"},
        // wide characters and an emoji, one column each here
        {kCjkEmoji, {1, 1}, "gj", Place{1, 21}},
        {kCjkEmoji, {1, 9}, "gj", Place{1, 29}},
        {kCjkEmoji, {1, 30}, "gk"},
        {kCjkEmoji, {2, 5}, "gk", Place{1, 25}},
        {kCjkEmoji, {2, 25}, "gjgj", Place{3, 3}}, // also after the line's end
        {kCjkEmoji, {3, 2}, "gk", Place{2, 42}},
        {kCjkEmoji, {2, 30}, "gj"},
    };
    VimInTmux vim;
    for (const RowCase& c : cases) {
        const std::string where = fmt::format("keys {} at {}:{} on {:?}", c.keys, c.from.first, c.from.second, c.text);
        const std::optional<Place> theirs = vim.caret_after(c);
        ASSERT_TRUE(theirs) << where;
        const Place ours = our_caret_after(c);
        EXPECT_EQ(ours, c.ours.value_or(*theirs)) << where << "; vim " << theirs->first << ":" << theirs->second
                                                  << ", ours " << ours.first << ":" << ours.second;
    }
}

} // namespace
} // namespace editor::testing

/*
 * Lists the string capabilities of xterm-256color with infocmp, has tput expand them, and holds
 * the terminal model to the result. Screen capabilities are fed to a Terminal and to a
 * VtermReference that start from the same prepared screen, and the two are then compared. Names
 * beginning with k go to a separate test, which compares tput's bytes with what encode_key
 * returns. Two tables hold the exceptions with their reasons, so a capability that the installed
 * terminfo adds is checked without any change here.
 */
#include "term/keys.hpp"
#include "term/terminal.hpp"
#include "vterm_compare.hpp"

#include <core/process.hpp>
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

// What the terminal description promises, read from the system's terminfo: every string capability of
// xterm-256color, expanded by tput, does to the model what it does to libvterm's screen, and every key
// capability is what the key sends.
namespace term {
namespace {

// Runs a terminfo tool and returns its output, or nullopt both when it cannot be run and when it
// ends without success. The fixed C locale keeps the output independent of the user's settings.
std::optional<std::string> run_peer(const std::string& program, std::vector<std::string> args) {
    core::process::Command c{.program = program, .args = std::move(args), .timeout = std::chrono::seconds(10)};
    c.env["LC_ALL"] = "C";
    const auto out = core::process::run(c);
    if (!out || !out->success())
        return std::nullopt;
    return out->out;
}

// name → raw value, for the string capabilities of `infocmp -1`.
std::map<std::string, std::string> string_capabilities() {
    std::map<std::string, std::string> caps;
    // The -1 option puts one capability on each line, which the line-by-line match below relies
    // on.
    const auto listing = run_peer("infocmp", {"-1", "xterm-256color"});
    if (!listing)
        return caps;
    // Only string capabilities have an equals sign after the name, so booleans and numbers such as
    // cols#80 do not match. The value runs to the last comma on the line, so a comma inside it is
    // kept.
    static const std::regex line("^\\t([A-Za-z0-9]+)=(.*),$");
    std::size_t start = 0;
    while (start < listing->size()) {
        // A last line without a newline makes find return npos; min turns that into the listing's
        // size, and start then passes the end and stops the loop.
        const auto end = std::min(listing->find('\n', start), listing->size());
        std::smatch m;
        // The match results point into this string, so it needs a name and must live until m has
        // been read.
        const std::string text = listing->substr(start, end - start);
        if (std::regex_match(text, m, line))
            caps[m[1]] = m[2];
        start = end + 1;
    }
    return caps;
}

// Parameters for a capability: as many as its string uses.
std::vector<std::string> parameters_for(const std::string& name, const std::string& value) {
    // sgr takes nine on/off flags, and any non-zero value counts as on; the general values below
    // would switch on every attribute at once.
    if (name == "sgr")
        return {"0", "1", "1", "0", "0", "1", "0", "0", "0"}; // underline, reverse, bold
    int count = 0;
    // Counts the highest parameter number, not the uses: a string that mentions %p1 three times
    // still needs one argument, while cup with %p1 and %p2 gets 3 and 6. The size check covers a
    // value that ends in %p.
    for (std::size_t at = value.find("%p"); at != std::string::npos; at = value.find("%p", at + 2))
        if (at + 2 < value.size() && value[at + 2] >= '1' && value[at + 2] <= '9')
            count = std::max(count, value[at + 2] - '0');
    static const char* const values[] = {"3", "6", "2", "5", "1", "1", "1", "1", "1"};
    // The digit is at most 9 and the array has nine entries, so the range stays inside it.
    return {values, values + count};
}

// Capabilities left out, with why.
const std::map<std::string, std::string> OMITTED = {
    {"mc0", "printer"},
    {"mc4", "printer"},
    {"mc5", "printer"},
    {"initc", "palette: the theme owns the colours"},
    {"oc", "palette: the theme owns the colours"},
    {"u6", "the format of the terminal's cursor report, which it sends rather than receives"},
    {"u7", "answered, not drawn (the escape tests check the cursor report)"},
    {"u8", "the format of the terminal's device attributes answer"},
    {"u9", "answered, not drawn (the escape tests check the device attributes)"},
    {"flash", "a visible bell lasts 100 ms; the model keeps no timed state"},
    {"bel", "the bell draws nothing"},
    {"meml", "memory lock is an HP extension neither terminal implements"},
    {"memu", "memory lock is an HP extension neither terminal implements"},
    {"smglp", "left and right margins (mode 69, DECSLRM) are not kept; no program the studio runs sets them"},
    {"smglr", "left and right margins (mode 69, DECSLRM) are not kept; no program the studio runs sets them"},
    {"smgrp", "left and right margins (mode 69, DECSLRM) are not kept; no program the studio runs sets them"},
    {"smm", "meta mode (1034) only changes what xterm sends for Meta keys; Alt here always sends ESC first"},
    {"rmm", "meta mode (1034) only changes what xterm sends for Meta keys; Alt here always sends ESC first"},
};

// The screen both start from: text on every row, the cursor in the middle.
const std::string PREPARED = "\x1b[H\x1b[2Jrow zero text\r\nrow one text\r\nrow two text\r\nrow three text\r\n"
                             "row four text\r\nrow five text\r\nrow six\r\nrow seven\x1b[4;6H";

TEST(Terminfo, EveryStringCapabilityDoesWhatLibvtermDoes) {
    const auto caps = string_capabilities();
    // An empty or cut-off listing would let the loop below pass with little or nothing compared.
    ASSERT_GT(caps.size(), 100u) << "infocmp gave no xterm-256color entry";
    std::set<std::string> checked;
    for (const auto& [name, value] : caps) {
        if (name.starts_with("k") || OMITTED.contains(name))
            continue; // keys are checked below
        std::vector<std::string> args = {"-T", "xterm-256color", name};
        for (auto& p : parameters_for(name, value))
            args.push_back(p);
        const auto expanded = run_peer("tput", args);
        ASSERT_TRUE(expanded) << "tput could not expand " << name;
        // Restores follow their saves, as programs send them: libvterm restores a never-saved cursor with a
        // black-on-black pen (the model, like xterm, with the power-on one).
        const std::string before = name == "rc"      ? "\x1b"
                                                       "7"
                                   : name == "rmcup" ? "\x1b[?1049h"
                                                     : "";
        // Both screens are new for each capability, so a mode one leaves switched on cannot affect
        // the next.
        Terminal ours(20, 8);
        testing::VtermReference ref(20, 8);
        // The closing XY brings out state that the grid alone does not show, such as the cursor's
        // position, the pen, insert mode or the character set.
        for (const std::string& bytes : {PREPARED, before, *expanded, std::string("XY")}) {
            ours.feed(bytes);
            ref.feed(bytes);
        }
        EXPECT_EQ(testing::first_difference(ours, ref), "") << name << " = " << testing::printable(*expanded);
        checked.insert(name);
    }
    // Guards against an omission rule that grows until it skips most of the list.
    EXPECT_GT(checked.size(), 60u);
}

TEST(Terminfo, RestoreWithoutSaveGoesHomeWithThePlainPen) {
    Terminal t(20, 8);
    // The literal is split after \x1b because a hex escape takes in every hex digit that follows,
    // so an 8 right behind it would become part of the escape.
    t.feed("\x1b[5;5H\x1b[31;44m\x1b"
           "8X");
    // The cursor stood at row 5, column 5 with red on blue; X in the first cell with default
    // colours shows that both position and pen were reset.
    EXPECT_EQ(t.grid[0][0].ch, U'X');
    EXPECT_EQ(t.grid[0][0].fg, CellColor{});
    EXPECT_FALSE(t.grid[0][0].has_bg);
}

// Key capabilities the key encoding sends differently, with why.
const std::map<std::string, std::string> OMITTED_KEYS = {
    {"kLFT", "Shift+arrows send the plain arrow, so shells that bind no shifted arrows still move"},
    {"kRIT", "Shift+arrows send the plain arrow, so shells that bind no shifted arrows still move"},
    {"kind", "Shift+arrows send the plain arrow, so shells that bind no shifted arrows still move"},
    {"kri", "Shift+arrows send the plain arrow, so shells that bind no shifted arrows still move"},
    {"kNXT", "Shift+Page keys scroll the history; on the alternate screen they send the plain key"},
    {"kPRV", "Shift+Page keys scroll the history; on the alternate screen they send the plain key"},
    {"kDC", "Shift+Delete sends Delete"},
    {"kIC", "Shift+Insert sends Insert"},
    {"ka1", "the keypad's own keys arrive as their characters"},
    {"ka3", "the keypad's own keys arrive as their characters"},
    {"kb2", "the keypad's own keys arrive as their characters"},
    {"kc1", "the keypad's own keys arrive as their characters"},
    {"kc3", "the keypad's own keys arrive as their characters"},
    {"kbeg", "the keypad's own keys arrive as their characters"},
    {"kent", "the keypad's Enter sends Return"},
    {"kmous", "the prefix of mouse reports, not a key"},
};

TEST(Terminfo, EveryKeyCapabilityIsWhatTheKeySends) {
    using gui::NamedKey;
    const auto caps = string_capabilities();
    ASSERT_GT(caps.size(), 100u);
    // Programs send smkx (application cursor keys) before reading keys; the arrows follow it.
    Terminal t(20, 8);
    t.feed(*run_peer("tput", {"-T", "xterm-256color", "smkx"}));
    // The arrow keys have two encodings, and terminfo lists the application one; key passes this
    // flag on to encode_key, so it must be set before the table is filled.
    ASSERT_TRUE(t.application_cursor);
    auto key = [&](NamedKey k, bool shift = false, bool control = false, bool alt = false) {
        gui::Modifiers m;
        m.shift = shift;
        m.control = control;
        m.alt = alt;
        return encode_key(gui::Key::named(k), "", m, t.application_cursor);
    };
    std::map<std::string, std::optional<std::string>> sent = {
        {"kbs", key(NamedKey::Backspace)},   {"kcbt", key(NamedKey::Tab, true)},   {"kcub1", key(NamedKey::ArrowLeft)},
        {"kcud1", key(NamedKey::ArrowDown)}, {"kcuf1", key(NamedKey::ArrowRight)}, {"kcuu1", key(NamedKey::ArrowUp)},
        {"kdch1", key(NamedKey::Delete)},    {"kend", key(NamedKey::End)},         {"khome", key(NamedKey::Home)},
        {"kEND", key(NamedKey::End, true)},  {"kHOM", key(NamedKey::Home, true)},  {"kich1", key(NamedKey::Insert)},
        {"knp", key(NamedKey::PageDown)},    {"kpp", key(NamedKey::PageUp)},
    };
    // kf1–kf12 plain, then the same twelve with Shift, Ctrl, Ctrl+Shift, Alt and (three of them) Alt+Shift.
    const std::pair<bool, bool> shift_control[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    // Numbers run through twelve keys per modifier group: kf30 is group 2, f 5, so Ctrl+F6, since
    // 2 * 12 + 5 + 1 = 30. The last group ends at kf63, which is Alt+Shift+F3.
    for (int group = 0; group < 6; ++group)
        for (int f = 0; f < 12; ++f) {
            const int number = group * 12 + f + 1;
            if (number > 63)
                break;
            const bool alt = group >= 4;
            // shift_control has entries for groups 0 to 3 only, so alt must be tested before it is
            // indexed, here and for control below.
            const bool shift = alt ? group == 5 : shift_control[group].first;
            const bool control = !alt && shift_control[group].second;
            // The cast in the value needs F1 to F12 to be consecutive in NamedKey.
            sent["kf" + std::to_string(number)] =
                key(static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + f), shift, control, alt);
        }
    for (const auto& [name, value] : caps) {
        if (!name.starts_with("k") || OMITTED_KEYS.contains(name))
            continue;
        const auto it = sent.find(name);
        // A key capability found in terminfo but in neither table fails here, so each one has to
        // be given a key or a reason for leaving it out.
        ASSERT_NE(it, sent.end()) << name << " is neither checked nor listed as left out";
        EXPECT_EQ(it->second, run_peer("tput", {"-T", "xterm-256color", name})) << name;
    }
}

} // namespace
} // namespace term

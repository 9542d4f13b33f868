/*
 * Builds the keyboard help and About cards, and the line that sums up what a location can do. The
 * key rows come from key_table: help_rows leaves out those with a chord the host takes, respells
 * the others for this platform and adds fixed rows for the mouse and the hex viewer, and help_card
 * puts the result in a scrolling list. Both shown_keys and host_answers split a label at double
 * spaces, so the spacing in the table is part of its format.
 */
#include "app/chrome/window_parts.hpp"

#include <core/product.hpp>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <utility>

namespace file_manager::chrome {

namespace {

namespace msg = app::msg;
using window_parts::CardContext;

// Rows are shown in this order. Two spaces part separate chords, while single spaces, as in "↑ /
// ↓", stay inside one. The count must follow the rows: too many do not compile, and too few leave
// blank rows at the end of the help.
constexpr std::array<std::pair<std::string_view, std::string_view>, 26> key_table{{
    {"Tab", "Switch pane"},
    {"↑ / ↓", "Move the cursor"},
    {"Home / End", "Jump to the first / last row (⇧ extends the selection)"},
    {"→ / ←", "Open / close the folder's contents in place"},
    {"Return", "Go into the folder or image; run a program; open any other file in its default app"},
    {"⌥Return", "Run the program on the real machine (C64 Ultimate)"},
    {"⌘R", "Run the file or disk image under the cursor"},
    {"Backspace", "Go to the parent folder"},
    {"⌥←  ⌥→", "Back / forward"},
    {"F2", "Rename"},
    {"F4", "New file"},
    {"F5", "Copy to the other pane"},
    {"F6", "Move to the other pane"},
    {"F7", "New folder"},
    {"Delete", "Trash where the location has one, else delete permanently"},
    {"⌘B", "Go to a bookmark or recent folder"},
    {"⌘D", "Bookmark / unbookmark the current folder"},
    {"⌘A", "Select all"},
    {"F10", "Open the menu bar (showing it first if it is hidden)"},
    {"⇧⌘M", "Show / hide the menu bar"},
    {"⌘,", "Settings"},
    {"⌃⌘T", "Next theme"},
    {"⌘+  ⌘−  ⌘0", "Text size larger / smaller / default"},
    {"⇧⌘H", "This help"},
    {"⌘Q", "Close the file manager (confirm if transfers are unfinished)"},
    {"Esc", "Close a dialog"},
}};

// Each key of a label through this system's spelling; several keys stay two spaces apart.
std::string shown_keys(std::string_view label) {
    std::string out;
    std::size_t at = 0;
    while (true) {
        // For "⌥←  ⌥→" the gap is found at byte 6, as each sign takes three bytes in UTF-8. The
        // next search starts at byte 8, finds no gap and takes the rest as the last key.
        const std::size_t gap = label.find("  ", at);
        out += key_label(label.substr(at, gap == std::string_view::npos ? std::string_view::npos : gap - at));
        if (gap == std::string_view::npos)
            break;
        out += "  ";
        at = gap + 2;
    }
    return out;
}

// The key column has a fixed width so that the descriptions of all rows start at the same place,
// however long the keys are.
AppElement help_row(const CardContext& card, std::string key, std::string description) {
    return gui::row<AppMessage>(
               {gui::container(text_line<AppMessage>(std::move(key), card.t, ui::to_gui(card.theme.accent)))
                    .width(gui::Length::fixed(150)),
                window_parts::paragraph(std::move(description), card.t, ui::to_gui(card.theme.fg))})
        .spacing(12);
}

AppElement close_button(const CardContext& card) {
    return window_parts::button(card, "Close (Esc)", ui::to_gui(card.theme.accent), AppMessage(msg::CloseCards{}));
}

// Whether the host answers any chord of a row's label (keys two spaces apart).
bool host_answers(std::string_view label, const std::function<bool(std::string_view)>& host_takes) {
    // Calling an empty std::function would throw. Without a host to ask, no row is held back.
    if (!host_takes)
        return false;
    std::size_t at = 0;
    while (at <= label.size()) {
        // One yes is enough to drop the whole row: for "⌘+  ⌘−  ⌘0" the host is asked about ⌘+,
        // then ⌘-, then ⌘0, until it takes one.
        const std::size_t gap = label.find("  ", at);
        const std::string_view key =
            label.substr(at, gap == std::string_view::npos ? std::string_view::npos : gap - at);
        // The label's minus sign is the "-" key of the chord.
        std::string chord(key);
        // The sign is three bytes long in UTF-8, so the length to replace comes from the literal
        // and not from a count of one.
        if (const auto minus = chord.find("−"); minus != std::string::npos)
            chord.replace(minus, std::string_view("−").size(), "-");
        // Chords without ⌘ are not put to the host, so rows such as Tab or F5 stay in the help
        // whatever it answers.
        if (chord.find("⌘") != std::string::npos && host_takes(chord))
            return true;
        if (gap == std::string_view::npos)
            break;
        at = gap + 2;
    }
    return false;
}

} // namespace

std::vector<HelpRow> help_rows(const std::function<bool(std::string_view)>& host_takes) {
    std::vector<HelpRow> rows;
    // The host is asked about the label as the table spells it; shown_keys comes afterwards,
    // because its spelling may no longer hold the ⌘ that host_answers looks for.
    for (const auto& [key, description] : key_table)
        if (!host_answers(key, host_takes))
            rows.push_back({shown_keys(key), std::string(description)});
    // These are the words of the Return row in key_table, and the two have to be changed together.
    const std::string run_words = "Go into the folder or image; run a program; open any other file in its default app";
    rows.push_back({"Double-click", run_words});
    rows.push_back({"Right-click",
                    "Everything for that row: open, run, Open in Hex Viewer, Open with Default App, rename, "
                    "delete, copy, move"});
    rows.push_back({"Hex viewer",
                    "A file's bytes, read-only — also inside disk images and on machines. File ▸ Open in Hex "
                    "Viewer; ↑ ↓ Page Up / Down Home / End scroll it"});
    rows.push_back({key_label("⌥") + "Double-click", "Run the program on the real machine (C64 Ultimate)"});
    return rows;
}

float help_list_height(float window_height) {
    // A window 600 high gives a list of 360. Below 400 the list stays at 160 and above 700 at 460.
    return std::clamp(window_height - 240.0f, 160.0f, 460.0f);
}

// Sorts each capability of summary_order into one of two lists, so both keep that order. With a
// and b supported and c not, the text is "can: a, b · not offered: c"; with nothing missing the
// second part is left out.
std::string capability_summary(const Capabilities& capabilities) {
    // The lists hold views, so the text capability_word returns has to stay alive until the joins
    // below.
    std::vector<std::string_view> offered;
    std::vector<std::string_view> missing;
    for (Capability capability : summary_order)
        (capabilities.supports(capability) ? offered : missing).push_back(capability_word(capability));
    std::string out = fmt::format("can: {}", fmt::join(offered, ", "));
    if (!missing.empty())
        out += fmt::format(" · not offered: {}", fmt::join(missing, ", "));
    return out;
}

namespace window_parts {

AppElement help_card(const CardContext& card) {
    auto list = gui::column<AppMessage>().spacing(6).width(gui::Length::fill());
    // The loop keeps the returned vector alive until it ends, so the strings can be moved out of
    // its rows.
    for (HelpRow& row : help_rows(card.app.host_chord))
        list.push(help_row(card, std::move(row.keys), std::move(row.description)));
    // The colours are taken out as values because the style callback is called after this function
    // has returned and must not reach into card.
    const gui::Color fg = ui::to_gui(card.theme.fg);
    const gui::Color accent = ui::to_gui(card.theme.accent);
    AppElement scroller =
        gui::scrollable(AppElement(list))
            .id(gui::Id("fm-help-scroll"))
            .direction(gui::ScrollDirection::Vertical)
            .width(gui::Length::fill())
            .height(gui::Length::fixed(help_list_height(card.window_height)))
            .style([fg, accent](gui::ScrollableStatus status) { return ui::scrollbar(fg, accent, status); });
    auto body = gui::column<AppMessage>({text_line<AppMessage>("Keys as this platform spells them.", card.t - 2,
                                                               ui::to_gui(card.theme.muted)),
                                         std::move(scroller)})
                    .spacing(10);
    return card_sized<AppMessage>(card.frame(), "Keyboard and Mouse", AppElement(body),
                                  gui::row<AppMessage>({close_button(card)}), 640);
}

AppElement about_card(const CardContext& card) {
    const gui::Color fg = ui::to_gui(card.theme.fg);
    const gui::Color muted = ui::to_gui(card.theme.muted);
    // Sizes are given relative to card.t, so the heading stays larger than the lines under it at
    // any text size.
    auto header = gui::column<AppMessage>(
                      {text_line<AppMessage>("Tamlore File Manager", card.t + 2, fg),
                       text_line<AppMessage>(fmt::format("Version {}", core::product_version), card.t - 1, muted),
                       paragraph(fmt::format("{} — a focused dual-pane file manager for retro computers, their disk "
                                             "images and the machines themselves.",
                                             core::maker_name),
                                 card.t - 1, muted)})
                      .spacing(4);
    auto body =
        gui::column<AppMessage>({AppElement(header), paragraph(fmt::format("© 2026 {}", core::maker_name), card.t, fg),
                                 paragraph("Built with Qt, fmt, ICU, libsodium, liblhasa, libsecret, GIO and other "
                                           "open-source libraries, the Hack font and the Lucide icons.",
                                           card.t - 1, muted)})
            .spacing(12);
    // ShowCard replaces this card with the licences, whose Back button sends ShowCard for this one
    // again.
    auto buttons = gui::row<AppMessage>(
        {close_button(card), button(card, "Third-Party Licences", fg, AppMessage(msg::ShowCard{app::Card::Licences}))});
    return card_sized<AppMessage>(card.frame(), "About", AppElement(body), std::move(buttons), 640);
}

} // namespace window_parts

} // namespace file_manager::chrome

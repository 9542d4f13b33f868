// The texts of the help pages.

#include <editor/help/help.hpp>

#include <core/keys/chord_label.hpp>

#include <array>

namespace editor::help {

namespace {

// The key identifies a page in messages and in the editor's state; the label is only shown. A
// label can be reworded freely, but a changed key no longer matches strings that hold the old one.
struct PageName {
    std::string_view key;
    std::string_view label;
};
// The order must follow HelpPage's numeric values, because page_from_key turns an index into a
// page and page_key turns a page back into an index. Swapping two entries here without the enum
// would show one page's rows under another's name.
constexpr std::array<PageName, 7> kPages{{{"general", "General"},
                                          {"tabs", "Tab strip"},
                                          {"windows", "Windows"},
                                          {"workspace", "Workspace"},
                                          {"review", "Review"},
                                          {"standard", "Standard"},
                                          {"vim", "Vim"}}};

// Chords are written in the Linux word style, with the base the key map presses them with: the standard
// profile's ⌘ is Control, the vim profile's Control+Shift, since there plain Control keeps vim's meaning.
std::string chord(std::string_view symbols, std::uint8_t base) {
    // The whole string goes over in one call, alternatives included: "⌘C / X / V" is a single
    // label, not three. The first argument asks for the Linux form.
    return core::keys::chord_label(true, base, symbols);
}

// Both bases are handed to chord_label as they are, so the numbers must keep the meaning it gives
// them.
constexpr std::uint8_t kStandardBase = 0;
// With this base, the Save row's ⌘S stands for Control+Shift with S rather than Control with S.
constexpr std::uint8_t kVimBase = 1;

// Only the rows that go through chord() change with the base; the plain strings read the same in
// both profiles. Where a row names two keys, their order must match the description: here
// Ctrl+Shift+Tab comes first because the text says previous, then next, while tabs() has both the
// other way round.
std::vector<Row> general(std::uint8_t base) {
    return {{"F10", "Menu bar - arrows navigate, Enter fires, Esc closes"},
            {chord("⌘O", base), "Open file"},
            {chord("⌘S", base), "Save"},
            {chord("⌘T", base), "New tab"},
            {"Ctrl+Shift+Tab / Ctrl+Tab", "Previous / next tab"},
            {chord("⌘,", base), "Settings - keymap, indent, wrap, syntax"},
            {chord("⌘/", base), "This help"},
            {chord("⌘= / - / 0", base), "Zoom in / out / reset font size"},
            {"Mouse click", "Move caret"},
            {"Ctrl+Shift+click", "Go to definition of the identifier (in Corvana)"},
            {"Mouse wheel", "Scroll"},
            {"PgUp / PgDn", "Page up / down"},
            {"( [ { \"", "Closes the pair; the closer steps over, Backspace takes both"}};
}

// The base affects just the rows for picking the nth tab and for closing. The rest are mouse
// gestures and fixed keys, so they are written out as they are.
std::vector<Row> tabs(std::uint8_t base) {
    return {{"Ctrl+Tab / Ctrl+Shift+Tab", "Next / previous tab"},
            {chord("⌘1…9", base), "Nth tab - a collapsed group counts as one"},
            {"Wheel over the strip", "Scroll it when tabs overflow"},
            {"‹ ›", "Scroll the strip; a held drag at either edge does too"},
            {"Drag tab onto tab", "Group the two"},
            {"Drag onto a group", "Join it; drag a member out to leave"},
            {"Drag a group's name", "Move the whole run"},
            {"Click the ▾ / ▸", "Collapse / expand a group"},
            {"Double-click a group's name", "Rename the group"},
            {"Right-click", "Tab colour - Auto or one of eight slots"},
            {"F2", "Rename the active tab's file"},
            {chord("⌘W", base), "Close pane, then tab, then this window"}};
}

// The new-window row ignores the base passed in and uses kVimBase, so it reads the same whichever
// profile is active. The quit row does follow the profile.
std::vector<Row> windows(std::uint8_t base) {
    return {{chord("⇧⌘N", kVimBase), "New window - its own tabs and layout"},
            {"Closing the last tab", "Closes that window; the others keep running"},
            {chord("⌘Q", base), "Quit - asks every window holding unsaved work"},
            {"Opening an open file", "Focuses the window that already owns it"}};
}

// Takes no base because no row here holds a chord that depends on the profile.
std::vector<Row> workspace() {
    return {{"Workspace menu", "New, rename, previous / next - named sets of folders"},
            {"Add Folder…", "Adds a root; Remove, Move Up / Down reorder them"},
            {"Click a row", "Focuses the sidebar and opens the file"},
            {"↑ / ↓", "Move the selection (sidebar focused)"},
            {"← / →", "Collapse / expand a folder"},
            {"PgUp / PgDn, Home, End", "Jump within the tree"},
            {"Enter", "Open the selected file"},
            {"p", "Pin / unpin the selection"},
            {"Tab", "Move on to the pins, then to Changes"},
            {"Esc", "Release the sidebar back to the text"},
            {"Reveal Active File", "Selects the open file in the tree (Workspace menu)"},
            {"Pin / Unpin Active File", "Pins from the editor, without the tree (Workspace menu)"},
            {"Refresh", "Re-reads a root - after mounting a network folder"},
            {"A missing pin", "Stays listed and refuses by name when opened"}};
}

// Takes the profile as a flag instead of a base, since four rows differ in more than their
// modifier: the Vim side gives commands such as :compare or dc where the standard side gives a
// menu entry or a function key.
std::vector<Row> review(bool vim) {
    // Both arguments are built before one is chosen, so in Vim the ⇧⌘D chord is still made and
    // then dropped in favour of :gdiff.
    auto pick = [vim](std::string standard, std::string vim_keys) { return vim ? vim_keys : standard; };
    return {{pick("Compare Against… (View menu)", ":compare"),
             "Pick a branch, a remote branch, or a reference like HEAD~3"},
            {"Direct / since common ancestor", "That revision's tree, or its merge base with HEAD"},
            {"The caption", "Names the revision and the commit it resolved to"},
            {"Changes list", "Every changed path; unsaved buffers are included"},
            {"↑ / ↓ then Enter", "Walk the list and open a diff"},
            {"r", "Re-resolve the baseline and re-scan"},
            {"Next / Previous Changed File", "Step between diffs without the list (View menu)"},
            {pick(chord("⇧⌘D", kVimBase), ":gdiff"), "Diff the open file against HEAD - the older, single-file view"},
            {pick("F7 / Shift+F7", "]c / [c"), "Next / previous change"},
            {pick("Alt+F7", "dc"), "Revert one change - only where a live buffer can be edited"},
            {"A historic side", "Read-only: comparing never checks anything out"}};
}

// The chords fix their base here instead of taking the active one, so this page reads the same
// while Vim is in use. Git diff is the one chord with kVimBase. The row after it spells out the
// cycle that pressing again steps through, so the two must stay next to each other.
std::vector<Row> standard() {
    return {{"Arrows, Home, End", "Move caret (also work in Vim)"},
            {"Alt+← / →", "Word left / right"},
            {chord("⌘← / →", kStandardBase), "Line start / end"},
            {chord("⌘↑ / ↓", kStandardBase), "Start / end of document"},
            {"Shift + any motion", "Extend the selection"},
            {"Mouse drag", "Select"},
            {chord("⌘A", kStandardBase), "Select all"},
            {chord("⇧⌘L", kStandardBase), "Select the current line"},
            {"Alt+Shift+↑ / ↓", "Column (rectangle) selection"},
            {"Alt+Backspace / Delete", "Delete word back / forward"},
            {chord("⇧⌘K", kStandardBase), "Delete line"},
            {chord("⌘Enter", kStandardBase), "Open a line below"},
            {chord("⇧⌘Enter", kStandardBase), "Open a line above"},
            {chord("⌘Z", kStandardBase), "Undo (a typing run is one step)"},
            {chord("⇧⌘Z", kStandardBase), "Redo"},
            {"Ctrl-P / Ctrl-N", "Complete the word from this file - press again to cycle"},
            {chord("⌘C / X / V", kStandardBase), "Copy / cut / paste (whole line if unselected)"},
            {chord("⌘F", kStandardBase), "Find bar"},
            {chord("⌥⌘F", kStandardBase), "Find bar with the replace row"},
            {chord("⌘G", kStandardBase), "Next match"},
            {chord("⇧⌘G", kStandardBase), "Previous match"},
            {"Tab (in the bar)", "Switch between Find and Replace"},
            {"Enter", "Replace this match"},
            {chord("⌘Enter", kStandardBase), "Replace all of them"},
            {"Alt+C / Alt+W / Alt+I", "Toggle case / whole word / in selection"},
            {"✕hl (in the bar)", "Clear the match highlights, keep the term"},
            {"Esc (in the bar)", "Close it; the highlights go with it"},
            {chord("⌘L", kStandardBase), "Go to line"},
            {chord("⌥⌘M", kStandardBase), "Set a mark — then type its letter"},
            {chord("⌥⌘J", kStandardBase), "Jump to a mark — then type its letter"},
            {chord("⇧⌘S", kStandardBase), "Save as"},
            {chord("⌘\\", kStandardBase), "Split left-right"},
            {chord("⇧⌘\\", kStandardBase), "Split top-bottom"},
            {chord("⌥⌘← / →", kStandardBase), "Focus previous / next pane"},
            {chord("⇧⌘D", kVimBase), "Git diff — press again to cycle"},
            {"", "HEAD↔working → index↔working → HEAD↔index"},
            {"F7 / Shift+F7", "Next / previous diff hunk"},
            {"▾ / ▸ in the gutter", "Fold / unfold a block; View ▸ Fold All / Unfold All"}};
}

// Most keys are literal because Vim's own commands don't depend on a base. The two chord() rows,
// for the clipboard and for select all, undo and find, fix kVimBase so that they stay right when
// this page is opened from the standard profile.
std::vector<Row> vim() {
    return {{"h j k l", "Move left / down / up / right"},
            {"w / b / e", "Word forward / backward / word-end"},
            {"0 / $", "Line start / end"},
            {"gg / G", "First / last line"},
            {"{count}gg / {count}G", "Go to line {count}"},
            {"gd", "Go to definition of the word under the caret (in Corvana)"},
            {"Ctrl-F / Ctrl-B", "Page forward / back"},
            {"za / zc / zo", "Toggle / close / open the fold at the caret"},
            {"zM / zR", "Fold all / unfold all"},
            {"zj / zk", "Next / previous fold header"},
            {"Ctrl-D / Ctrl-U", "Half a page down / up"},
            {"i / a / I / A", "Insert before/after caret / line start/end"},
            {"Ctrl-P / Ctrl-N (Insert)", "Complete the word from this file - press again to cycle"},
            {"o / O", "Open a line below / above"},
            {"x", "Delete the character under the caret (+count)"},
            {"r{char}", "Replace the character under the caret (+count)"},
            {"dd / cc / yy", "Delete / change / yank a line (+count)"},
            {"d/c/y + 0,$,w,b,e", "Delete / change / yank a motion's range"},
            {"d/c/y + iw / aw", "Delete / change / yank a word (inner / with its space)"},
            {"p / P", "Paste after / before caret"},
            {"Y", "Yank the current line"},
            {"u / Ctrl-R", "Undo / redo"},
            {"v / V / Ctrl-V", "Visual charwise / linewise / block"},
            {"Drag the mouse", "Enter Visual and select (Vim's :set mouse=a)"},
            {"d / c / y (in Visual)", "Delete / change / yank the selection (x is d)"},
            {"I / A (in VisualBlock)", "Insert / append text, replicated on every selected line"},
            {"d / x (in VisualBlock)", "Delete the selected rectangle"},
            {"m{letter}", "Set a mark"},
            {"`{letter} / '{letter}", "Jump to a mark (exact / line start)"},
            {"/, Enter, n, N", "Search forward, then repeat forward/back"},
            {":noh / :nohlsearch", "Clear the match highlights, keep the term for n"},
            {"Esc (in Normal)", "Clears the highlights too, when nothing is pending"},
            {":s/old/new/", "Replace on this line (add /g for all)"},
            {":%s/old/new/g", "Replace across the whole file"},
            {": (in Visual)", "Pre-fills ':<,'>s/ - replace within the selection"},
            {"]c / [c", "Next / previous diff hunk"},
            {"dc", "Revert the diff hunk under the caret (unstages it in :gdiff staged)"},
            {"Ctrl-W", "Focus the next pane"},
            {chord("⌘C / X / V", kVimBase), "System clipboard: copy / cut / paste (p and P use Vim's own)"},
            // The second column; the Linux form always writes chords with Ctrl words.
            {"Ctrl-C / X · Ctrl-V", "Copy / cut a Visual selection · paste in Insert"},
            {chord("⌘A / Z / F", kVimBase), "Select all / undo / find"},
            {":w / :wq / :q / :q!", "Save / save & close / close this window / force close"},
            {":sp / :vsp", "Split top-bottom / left-right"},
            {":tabe <path> / :tabc", "Open a file in a new tab / close tab"},
            {":e <path>", "Open a file in this pane"},
            {":gdiff", "Git diff: HEAD vs working copy"},
            {":gdiff unstaged", "Git diff: index vs working copy"},
            {":gdiff staged", "Git diff: HEAD vs index (new tab)"}};
}

} // namespace

// The match is exact and case-sensitive: "review" is found at index 4 and becomes
// HelpPage::Review, while "Review" gives nullopt. The caller chooses what to do then; the dialog
// shows General.
std::optional<HelpPage> page_from_key(std::string_view key) {
    for (std::size_t i = 0; i < kPages.size(); ++i)
        if (kPages[i].key == key)
            return static_cast<HelpPage>(i);
    return std::nullopt;
}

// The page must be one of the seven in kPages, as the index isn't checked. The view points at a
// string literal, so it stays valid for the whole run.
std::string_view page_key(HelpPage page) {
    return kPages[static_cast<std::size_t>(page)].key;
}
// Has the same precondition as page_key. The rail and the dialog's title both take their text from
// here, so they can't disagree.
std::string_view page_label(HelpPage page) {
    return kPages[static_cast<std::size_t>(page)].label;
}
// Built from the key, not the label, so rewording a label leaves the id alone. The Vim page gives
// "editor-help-vim".
std::string scroll_id(HelpPage page) {
    return "editor-help-" + std::string(page_key(page));
}

namespace {

// Builds the rows afresh on each call from the current profile, so a change of keymap shows at the
// next call with no cache to clear.
std::vector<Row> own_rows(const app::EditorApp& editor, HelpPage page) {
    const bool vim_profile = editor.keymap_profile == app::KeymapProfile::Vim;
    // The Standard and Vim pages each tell their own profile's keys; the others the keys of the profile in use.
    const std::uint8_t base = vim_profile ? kVimBase : kStandardBase;
    // There is no default case, so a compiler that warns about unhandled enumerators can point
    // here when a page is added. A new page also needs an entry in kPages and a higher loop bound
    // in the dialog.
    switch (page) {
    case HelpPage::General:
        return general(base);
    case HelpPage::Tabs:
        return tabs(base);
    case HelpPage::Windows:
        return windows(base);
    case HelpPage::Workspace:
        return workspace();
    case HelpPage::Review:
        return review(vim_profile);
    case HelpPage::Standard:
        return standard();
    case HelpPage::Vim:
        return vim();
    }
    // Reached only by a value outside the enumerators, which gives a page with no rows.
    return {};
}

} // namespace

// This is the way in for the dialog: the built-in rows are made first, then the host may have its
// say.
std::vector<Row> page_rows(const app::EditorApp& editor, HelpPage page) {
    auto rows = own_rows(editor, page);
    // The hook is optional. When set, it is given the built-in rows by move, and what it returns
    // is the final list, so a hook that wants to keep those rows must return them with its own.
    if (editor.host_help_rows)
        return editor.host_help_rows(page, std::move(rows));
    return rows;
}

} // namespace editor::help

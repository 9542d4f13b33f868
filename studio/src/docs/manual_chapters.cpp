// The manual's chapters. Lines between "<!-- macos -->" and "<!-- /macos -->" (and the other platform
// markers) are kept or dropped per system; "{key:Name}" becomes the chord of that studio or editor command.

#include "manual_chapters.hpp"

#include <studio/docs/manual.hpp>

#include <array>

namespace studio::docs::manual {

namespace {

// The text is Markdown with chapters at level two, under the one level-one title that build_page
// writes. A {key:Name} takes everything up to the next closing brace as the name, so it must match
// the command's name to the letter, the single "…" character included. A name found in neither
// table is no error: the placeholder then stays in the page as typed, which is the sign to look
// for after a command is renamed.
constexpr std::string_view what_studio_is = R"(## 1. What Studio is

One window for writing, building and running programs for the Commodore 64, the MEGA65 and the Amiga.

### Quick start

Create a project with {key:New Project…}, pick a template, press {key:Build} to build it and {key:Run} to
run it; {key:Build and Run} does both.

### The workbench regions

The Explorer and the other side panels sit on the left, the editor in the middle, the terminals and the
bottom dock (Build, Search, Source Control) below.

### The one idea to hold on to

A project is a folder with a `tamlore-project.json` in it; everything Studio knows about it lives there
or in that folder, so the folder can be copied, versioned and opened anywhere.

### What Studio is not

Studio does not ship the assemblers, compilers or emulators: it finds the ones installed on this
computer and runs them for you. This build offers no downloads.
)";

// No placeholder or platform marker occurs here, so render_chapter passes these lines through
// unchanged. The number of sample projects and the statement that nothing is downloaded are fixed
// prose; the latter also stands in the first chapter, so both need changing together.
constexpr std::string_view first_run = R"(## 2. First run

### The start page

Without a project Studio shows the start page: recent projects, the samples and the buttons to create or
open a project.

### The wizard

The set-up wizard looks for the tools of one machine and shows what it found, stage by stage: languages,
emulators, real hardware, then a first program.

### What the marks mean

A tick is a tool found and working, a dot one found but not tried, a cross one missing or failing.

### Keeping what Studio finds

Found tools are written to the shared set-up file, so Studio and File Manager both use them.

### Installing a tool

This build carries no download addresses, so the wizard never downloads a tool: it names each one that
is missing, with the version it was tested with, for you to install by hand, then finds it or lets you
choose it.

### ROMs and operating systems you bring yourself

Kickstart ROMs and similar files are not downloaded: point the wizard at your own copies.

### Finding a real MEGA65

The wizard can look for a MEGA65 on the local network and test that it answers.

### A C64 Ultimate or an Apollo

Give the machine's address; Studio tests the connection before saving it as a named machine.

### The sample projects

Seven sample projects show each toolchain at work; each opens as a copy in your projects folder.

### The projects folder

New projects and sample copies go to the projects folder, which Settings can change.

### Running the wizard again

The File menu runs the wizard of any machine again at any time.
)";

// The macOS line is dropped and the Linux lines are kept, while the marker lines themselves never
// reach the page. A marker must fill its line exactly: with a trailing space it would be printed
// as ordinary text and switch nothing. "The tables" has to stay the last heading, because
// configuration_tables adds its output straight after this text, parted from it by the blank line
// that build_page puts in.
constexpr std::string_view setting_up = R"(## 3. Setting up the tools

### Three kinds of tool

Languages turn source into programs, emulators run them here, and hardware tools send them to a real
machine.

### Where the vendors hide them

<!-- macos -->
On a Mac, tools often live inside application bundles; Studio looks inside them.
<!-- /macos -->
<!-- linux -->
On this computer Studio looks on `PATH`, in `/usr/bin`, `/usr/local/bin`, `~/.local/bin` and in the
folder of tools it installed itself.
<!-- /linux -->

### Three places settings live

The shared set-up file holds tool locations and named machines, the project file holds per-target
settings, and Studio's own settings file holds the window and the recent projects.

### Updates

Studio can check for a newer version; this build carries no key to verify the published list with, so
the check fetches nothing and says so. It can be turned off in {key:Settings…}.

### Shared includes

Include folders set for a target are searched by the assembler and by Go to Definition.

### The tables

The tables below are made from Studio's own lists, so they always match this version.
)";

// Placeholders are replaced one line at a time, so each has to stand whole on its line. That is
// why a sentence may wrap before {key:Use Active File as Entry} but never inside it: without a
// closing brace on the same line it would be printed as it stands.
constexpr std::string_view projects = R"(## 4. Projects and targets

### Creating one

{key:New Project…} asks for a name, a folder and a template.

### Opening one

{key:Open Project…} opens any folder holding a `tamlore-project.json`; a project can also be named on the
command line.

### What a target is

A target names a machine, a language, a toolchain, an entry file and where to run the result.

### Many mains, one project

A project can hold several targets; {key:Switch Target} moves between them and
{key:Use Active File as Entry} makes the open file the active target's entry.

### Editing targets

The Target page of {key:Settings…} edits the active target and writes the project file.

### The command line

`tamlore-corvana FOLDER` opens that project; `tamlore-corvana --discover` prints what tool discovery finds.

### Amiga run arguments

An Amiga target can pass arguments to the program it runs; they are written into the start-up sequence.

### The project file

`tamlore-project.json` is plain JSON: keep it under version control with the sources.

### The Explorer panel

The Explorer lists the project folder and the folders you attach beside it. {key:Show Files} shows it;
{key:Rename…} and {key:Delete…} work on the selected entry. Pin files and folders you use often: they
stay at the top of the panel.

### Folders beside the project

Attached folders show under the project in the Explorer and are searched by Search in Files.
)";

// Names may hold spaces, slashes and arrows, as {key:Reset → C64 Mode} does, since only the
// closing brace ends them. The terminal section sits between not-windows markers with its heading
// inside, so heading and body are kept or dropped together. The closing marker matters only within
// this chapter, because render_chapter starts each one with keeping switched on.
constexpr std::string_view build_run = R"(## 5. Build, Run, Deploy

### What a build produces

{key:Build} saves every modified file first, then runs the target's toolchain; the program lands in the
project's `build` folder.

### Reading errors

Errors and warnings fill the Build tab; {key:Next Diagnostic} jumps to each in turn.

### Run: emulators

{key:Run} starts the target's emulator on the last program built.

### Create a distribution image

A C64 or MEGA65 target can make a D64 or D81 disk image holding the program and its sources.

### Create an empty disk image

The File Manager makes empty D64, D71 and D81 images.

### Run: real hardware

A target whose run target is a C64 Ultimate, a MEGA65 or an Apollo sends the program over the network.

### The C64 Ultimate remote

{key:Reset}, {key:Reboot}, {key:Menu Button}, {key:Pause} and {key:Power Off…} act on the C64 Ultimate
of the active target.

### The MEGA65 remote

{key:Reset → C64 Mode} and {key:Clean Start} act on the MEGA65 of the active target.

### When Studio says no

A refused command says why in the status line, in one sentence, and changes nothing.

<!-- not-windows -->
### The terminal

{key:Show Terminal} opens a shell in the project folder; {key:Focus Terminal} moves the keyboard to it
and {key:Focus Editor} back.
<!-- /not-windows -->
)";

// The chords shown here do not follow a later change of keyboard profile: page() builds the manual
// once, on its first call, and returns that same text from then on.
constexpr std::string_view the_editor = R"(## 6. The editor

### File Manager in the workbench

The File Manager opens in a tab of its own; what it changes in the project shows in the editor at once.

### Two keyboard profiles

Standard keys, or Vim's modes and commands: Settings switches between them.

### What "Vim" means here

Normal, insert and visual modes, counts, registers, marks and the common `:` commands.

### Tabs, panes and groups

{key:Next Tab} and {key:Previous Tab} move between tabs; {key:Split Left/Right} and
{key:Split Top/Bottom} divide the editor.

### Folding

Code between labels and blocks folds away and opens again from the gutter.

### Finding things

{key:Find…} searches the open file; {key:Set Mark…} and {key:Jump to Mark…} remember places.

### What the editor knows about your machine

The editor knows the machine's registers, its memory map and the assembler's directives, and completes
them with {key:Complete Word}.

### Line numbers, handled for you

BASIC programs get their line numbers when they are built, not while you write them.

### Search in Files

{key:Search in Files…} searches the project, its attached folders and its include paths.

### Go to Definition

Go to Definition finds where a label or symbol is defined, in every file of the project.

### Git, without leaving

The Source Control tab stages, commits, pulls and pushes; {key:Next Change}, {key:Previous Change} and
{key:Revert Change} work on the changes of the open file.

### Read-only views

Files Studio makes itself, and files it cannot write, open read-only.

### Saving and reloading

{key:Save} saves the file and {key:Undo} takes back the last change; a file changed on disk reloads when
it has no unsaved edits.
)";

// The chapter is only a heading and a sentence; the shortcuts it promises come from
// keyboard_tables, which the array below pairs with this text. Without that pairing the sentence
// would introduce nothing.
constexpr std::string_view keyboard = R"(## 7. Keyboard shortcuts

Every shortcut below is read from the program itself, so it is the one this version uses.
)";

// Only the chords here come from the program. That themes are TOML files in a folder is fixed text
// and has to be kept true by hand.
constexpr std::string_view docs_themes = R"(## 8. Docs, themes and zoom

### The Docs panel

{key:Show Docs} lists the reference pages for the active target. Type in its field to search every page;
a hit opens the page at the matching section.

### Themes

{key:Cycle Theme} moves through the themes; your own themes are TOML files in the themes folder.

### Zoom

{key:Zoom In}, {key:Zoom Out} and {key:Reset Zoom} change the size of all text.
)";

// The macOS block is left out, and the blank lines around it both stay, which Markdown shows as
// one break. The double quotes in the headings do not end the raw string, since none of them
// directly follows a closing bracket. The folders under "Where things are" are typed in, not read
// from the settings code.
constexpr std::string_view trouble = R"(## 9. When something goes wrong

### "a tool is missing"

Run the machine's wizard again, or set the tool's path in {key:Settings…}.

### The wizard found it, the build still fails

Read the Build tab: the tool's own messages are there, with the command Studio ran.

### "nothing happens" when I press a key

Another program may hold the chord; the menus show the chords Studio uses.

### The program built but does not run on the real machine

Check the run target and the machine's address in {key:Settings…}.

### The MEGA65 is not reached

The MEGA65 must be on the same network, with its Ethernet loader running.

<!-- macos -->
### Studio stopped seeing a tool after I rebuilt or re-signed something

Run the wizard again so Studio records the tool's new signature.
<!-- /macos -->

### Where things are

Settings are in `~/.config/tamlore-corvana`, the shared set-up in `~/.config/tamlore-labs` and installed
tools in `~/.local/share/tamlore-labs`.

### Reporting a bug

Help ▸ Report a Problem gathers the facts about this computer and the tools into a mail draft you can
read before sending.
)";

// Fits keymap_tables to the shape build_page calls, which passes the output string alone. Words is
// also the style used for the studio's chords in the chapter text, so tables and prose spell them
// alike. The string passed in is the whole manual so far, so a generator may only add to its end.
void keyboard_tables(std::string& out) {
    keymap_tables(out, shortcuts::LabelStyle::Words);
}

// The order here is the order in the page, but the chapter numbers are typed into the headings, so
// moving or inserting a row means renumbering the texts. A row with text alone has no generator,
// and build_page tests for that before calling. The 9 must follow the number of rows: one row too
// many does not compile, while a missing one leaves an empty chapter that still adds blank lines.
constexpr std::array<Chapter, 9> manual_chapters{{
    {what_studio_is},
    {first_run},
    {setting_up, configuration_tables},
    {projects},
    {build_run},
    {the_editor},
    {keyboard, keyboard_tables},
    {docs_themes},
    {trouble},
}};

} // namespace

// The span points at the constant array above, so it stays valid for the whole run and no text is
// copied until render_chapter builds its output.
std::span<const Chapter> chapters() {
    return manual_chapters;
}

} // namespace studio::docs::manual

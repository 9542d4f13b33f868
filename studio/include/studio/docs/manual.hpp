#pragma once

// The User's Manual of the Docs panel: nine chapters carried in the program, kept or dropped by platform
// blocks, with the real key chords put in for their placeholders, and tables made from the program's own
// data (the tools each machine needs, every adapter setting, every shortcut).

#include <studio/build/contract.hpp>
#include <studio/shortcuts/registry.hpp>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace studio::docs::manual {

// The manual, built on first use and the same text for the rest of the run.
const std::string& page();
// The manual built afresh.
std::string build_page();

// One chapter's text as the manual holds it: platform blocks filtered, placeholders replaced, each kept
// line ended by a line feed.
std::string render_chapter(std::string_view chapter);

// Appends the studio's and the editor's shortcut tables, chords written in `style`.
void keymap_tables(std::string& out, shortcuts::LabelStyle style);

// Appends the tools of each machine, their downloads and the table of every adapter setting.
void configuration_tables(std::string& out);

struct AdapterSchema {
    std::string_view id;
    std::span<const build::SettingField> fields;
};

// Every adapter's settings: the toolchains, then the run adapters.
std::vector<AdapterSchema> all_adapter_schemas();

// Text as a Markdown code span; text holding a grave accent, which the Docs panel's spans cannot carry,
// stays plain.
std::string code_span(std::string_view text);

} // namespace studio::docs::manual

#pragma once

// The Outline panel's tree, read from the active document off the interface thread.

#include <studio/app/update.hpp>

#include <text/lang/language.hpp>
#include <text/rope.hpp>
#include <text/text_buffer.hpp>

namespace studio::app::sidebar {

// The outline of one revision of a document: Markdown headings, or what its language offers.
OutlineResult outline_of(std::uint64_t document, std::uint64_t revision, const text::Rope& text,
                         const text::lang::Language* language, bool markdown);

OutlineResult outline_of_buffer(std::uint64_t document, std::uint64_t revision, const text::TextBuffer& buffer,
                                const text::lang::Language* language, bool markdown);

// While the Outline panel shows, asks for the active document's outline when it changed.
Task sync_outline(StudioApp& app);

} // namespace studio::app::sidebar

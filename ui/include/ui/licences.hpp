#pragma once

// The licence page of everything the tools are built with, shared by every tool.

#include <string>
#include <string_view>

namespace ui::licences {

// The page as Markdown, generated once when the program is built from what it links and ships; its
// introduction names the tool as "@PRODUCT@".
std::string_view generated_page();

// The page with the named tool in its introduction.
std::string page(std::string_view product);

} // namespace ui::licences

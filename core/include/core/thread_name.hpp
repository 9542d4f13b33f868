#pragma once

#include <string>
#include <string_view>

namespace core {

// Names the calling thread: the program keeps the whole name, the system (which holds 15 characters)
// gets its first 15. Naming is a courtesy to debuggers and process lists; a failure is ignored.
void name_this_thread(std::string_view name);

// The calling thread's whole name, empty when it was never named.
const std::string& this_thread_name();

} // namespace core

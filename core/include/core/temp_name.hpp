#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// Names for temporaries that stand beside what they become: a file written under a name of its own and
// renamed onto its target once complete, so no half-written file ever stands at the final name. The names
// are this process's own ("<pid>-<n>", n fresh on every call); making the file without taking over one
// already there (O_EXCL) is the caller's part, as `core::TemporaryFile::create` does.
namespace core::temp {

// "<lead><target's name><tag><pid>-<n><tail>"; `stamped` adds the clock's nanoseconds before n, for
// names in a place that processes of other machines share.
struct Sibling {
    std::string lead;          // "." hides the temporary
    std::string tag = ".tmp-"; // what marks it as a temporary, between the target's name and the pid
    std::string tail;          // after the number, such as a suffix the tools look for
    bool stamped = false;
};

// The name beside a target named `target_name` (which may be empty, for a name of the tag alone).
std::string sibling_name(std::string_view target_name, const Sibling& shape);

// A fresh `sibling_name` on every call, as `core::TemporaryFile::create` asks for one.
std::function<std::string()> sibling_namer(std::string target_name, Sibling shape);

// "<prefix>" and six random letters or digits, then "<suffix>": the shape mkstemp makes, for names
// shown to or read by other programs.
std::string random_name(std::string_view prefix, std::string_view suffix = {});

} // namespace core::temp

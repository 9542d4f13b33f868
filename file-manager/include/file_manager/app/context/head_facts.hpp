#pragma once

// What a background look at a right-clicked file decided. Everything here may wait on the disk, a
// network mount, the shared set-up's file or the keychain, so none of it is worked out while the menu
// is built on the interface thread.

#include <optional>
#include <string>

namespace file_manager::app::context {

// Why the system opener may not have a file, none when it may.
using OpenerRefusal = std::optional<std::string>;

// The run rows' words for a classified file.
struct RunFacts {
    // The emulator the emulator row names ("VICE", "Amiberry", …); none for kinds without one.
    std::optional<std::string> emulator;
    std::optional<std::string> emulator_hint;
    std::optional<std::string> machine_hint;
    friend bool operator==(const RunFacts&, const RunFacts&) = default;
};

struct HeadFacts {
    OpenerRefusal never_open;
    // Decided at all: false while the entry has no path on this computer.
    bool opener_checked = false;
    bool opens_in_editor = false;
    RunFacts run;
    friend bool operator==(const HeadFacts&, const HeadFacts&) = default;
};

} // namespace file_manager::app::context

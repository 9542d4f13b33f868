#pragma once

// A shared library opened the first time one of its functions is needed. The Secret Service and the Trash
// go through GLib's stack (libsecret, GIO and what they load), which most sessions never use: linking it
// would load it at every start.

#include <dlfcn.h>

#include <optional>

namespace core::platform {

class OnDemandLibrary {
  public:
    explicit OnDemandLibrary(const char* soname) : handle_(::dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {}
    // Stays loaded for the rest of the process: GLib keeps threads and types that outlive any one call.
    ~OnDemandLibrary() = default;
    OnDemandLibrary(const OnDemandLibrary&) = delete;
    OnDemandLibrary& operator=(const OnDemandLibrary&) = delete;

    // Points `slot` at the function of that name, found in the library or in what it loads; false when there is
    // none.
    template <class Function> bool bind(Function*& slot, const char* name) const {
        slot = handle_ == nullptr ? nullptr : reinterpret_cast<Function*>(::dlsym(handle_, name));
        return slot != nullptr;
    }

  private:
    void* handle_;
};

// The table of functions that `bind_all(library, table)` fills from the library `soname`, opened and bound on the
// first call and kept; null when the library or one of the functions is missing. Each caller passes a lambda of
// its own, so each has its own table.
template <class Table, class BindAll> const Table* on_demand_functions(const char* soname, BindAll bind_all) {
    static const std::optional<Table> loaded = [&]() -> std::optional<Table> {
        static const OnDemandLibrary library(soname);
        Table table;
        return bind_all(library, table) ? std::optional(table) : std::nullopt;
    }();
    return loaded ? &*loaded : nullptr;
}

} // namespace core::platform

/*
 * Changes one environment variable for a scope: the constructor saves the old value before
 * changing it, and the destructor puts it back, or unsets the variable if it had none. Guards on
 * the same name must end in reverse order.
 */
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace core::testing {

// Sets (or unsets) an environment variable for the life of the guard.
class EnvGuard {
  public:
    EnvGuard(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;
    ~EnvGuard() {
        if (old_) {
            ::setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }

  private:
    std::string name_;
    std::optional<std::string> old_;
};

} // namespace core::testing

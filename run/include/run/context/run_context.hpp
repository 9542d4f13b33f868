#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace run::context {

// An optional setting, or a one-sentence error.
using Answer = std::expected<std::optional<std::string>, std::string>;

// What a planner may ask its caller: tool paths, machine settings, passwords and where a setting is changed.
class RunContext {
  public:
    virtual ~RunContext() = default;

    virtual Answer tool(std::string_view id, std::string_view key) const = 0;
    virtual Answer machine_setting(std::string_view destination, std::string_view key) const = 0;
    virtual Answer password(std::string_view destination) const = 0;
    virtual Answer machine_setting_for(std::string_view destination, std::string_view key,
                                       const std::optional<std::string>& machine) const {
        (void)machine;
        return machine_setting(destination, key);
    }
    virtual Answer password_for(std::string_view destination, const std::optional<std::string>& machine) const {
        (void)machine;
        return password(destination);
    }
    // The Settings page where the user changes that setting.
    virtual std::string setting_page(std::string_view id, std::string_view key) const = 0;
};

// The context a planner receives: forwards to the caller's context with the request's machine, which always
// wins.
class RequestContext final : public RunContext {
  public:
    RequestContext(const RunContext& inner, const std::optional<std::string>& machine)
        : inner_(inner), machine_(machine) {}

    Answer tool(std::string_view id, std::string_view key) const override { return inner_.tool(id, key); }
    Answer machine_setting(std::string_view destination, std::string_view key) const override {
        return inner_.machine_setting_for(destination, key, machine_);
    }
    Answer password(std::string_view destination) const override { return inner_.password_for(destination, machine_); }
    std::string setting_page(std::string_view id, std::string_view key) const override {
        return inner_.setting_page(id, key);
    }

  private:
    const RunContext& inner_;
    const std::optional<std::string>& machine_;
};

// The configured value when it is not blank (as given); else the installed value when its path still exists;
// else none.
Answer pick_tool(std::string_view id, const std::optional<std::string>& configured,
                 const std::optional<std::string>& installed, std::string_view page);

} // namespace run::context

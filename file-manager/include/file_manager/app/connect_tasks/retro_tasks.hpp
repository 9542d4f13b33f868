#pragma once

// Connecting a network machine (C64 Ultimate, Apollo, MEGA65 SD card) as a background task. The
// provider is registered with the router only after its root listed: a machine that answers but cannot
// be browsed leaves nothing behind.

#include <file_manager/pane/pane_id.hpp>
#include <file_manager/pane/pane_tasks.hpp>

#include <gui/task.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace file_manager {

// A machine that answered and listed its root; the application keeps the first four fields as the
// machine's connected target.
struct RetroConnection {
    std::string id;    // the provider id: "ultimate:{host}", "apollo:{host}", "mega65:{address}", "mega65:discovered"
    std::string host;  // as typed, trimmed; for the MEGA65 the provider's title
    std::string label; // what the machine says it is
    Location root;     // where browsing starts
    std::vector<Entry> entries; // of the root
    friend bool operator==(const RetroConnection&, const RetroConnection&) = default;
};

struct UltimateConnected {
    PaneId pane = PaneId::Left;
    bool save = false;
    Result<RetroConnection> result;
};
struct ApolloConnected {
    PaneId pane = PaneId::Left;
    bool save = false;
    Result<RetroConnection> result;
};
struct Mega65Connected {
    PaneId pane = PaneId::Left;
    bool save = false;
    Result<RetroConnection> result;
};

gui::Task<UltimateConnected> ultimate_connect_task(PaneId pane, SharedRouter router, std::string host, bool save);
gui::Task<ApolloConnected> apollo_connect_task(PaneId pane, SharedRouter router, std::string host, bool save);
gui::Task<Mega65Connected> mega65_connect_task(PaneId pane, bool save, std::filesystem::path tool,
                                               std::optional<std::string> address, SharedRouter router);

namespace connect_work {
// A provider that has just answered, with how its machine is shown (`entries` still empty).
struct Answered {
    std::shared_ptr<Provider> provider;
    RetroConnection connection;
};
// Lists the root through the provider, then registers it; an error anywhere registers nothing.
Result<RetroConnection> finish_retro(ProviderRouter& router, Result<Answered> answered);
// The ports exist for tests; the device listens on 21 and 80.
Result<RetroConnection> ultimate(ProviderRouter& router, const std::string& host, std::uint16_t ftp_port = 21,
                                 std::optional<std::uint16_t> http_port = 80);
Result<RetroConnection> apollo(ProviderRouter& router, const std::string& host);
Result<RetroConnection> mega65(ProviderRouter& router, const std::filesystem::path& tool,
                               const std::optional<std::string>& address);
} // namespace connect_work

} // namespace file_manager

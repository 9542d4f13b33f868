/*
 * Connects to an Ultimate, an Apollo or a MEGA65 card away from the caller and reports the outcome
 * as a message for one pane. Each task wraps its connect function in retro_task, which runs it
 * through gui::blocking. The connect function opens a provider, describes it as a RetroConnection
 * and passes both to finish_retro, which lists the root and registers the provider with the
 * router. An error at any step comes back inside the message's Result.
 */
#include <file_manager/app/connect_tasks/retro_tasks.hpp>

#include <file_manager/apollo_volume/apollo_volume_provider.hpp>
#include <file_manager/mega65_card/mega65_card_provider.hpp>
#include <file_manager/ultimate/ultimate_provider.hpp>

#include <run/text.hpp>
#include <core/try.hpp>

namespace file_manager {

namespace connect_work {

Result<RetroConnection> finish_retro(ProviderRouter& router, Result<Answered> answered) {
    Answered found = TAMLORE_TRY(std::move(answered));
    // The root is listed before the provider is registered, so a device that connects but cannot
    // be listed leaves the router as it was.
    auto entries = TAMLORE_TRY(found.provider->list(found.connection.root.id));
    router.register_provider(found.provider);
    found.connection.entries = std::move(entries);
    return std::move(found.connection);
}

Result<RetroConnection> ultimate(ProviderRouter& router, const std::string& host, std::uint16_t ftp_port,
                                 std::optional<std::uint16_t> http_port) {
    auto connected = TAMLORE_TRY(UltimateProvider::connect(host, ftp_port, http_port));
    std::shared_ptr<UltimateProvider> provider = std::move(connected);
    RetroConnection target{
        provider->id().text(), std::string(run::text::trim(host)), provider->label(), provider->location("/"), {}};
    return finish_retro(router, Answered{provider, std::move(target)});
}

Result<RetroConnection> apollo(ProviderRouter& router, const std::string& host) {
    auto connected = TAMLORE_TRY(ApolloVolumeProvider::connect(host));
    std::shared_ptr<ApolloVolumeProvider> provider = std::move(connected);
    RetroConnection target{
        provider->id().text(), std::string(run::text::trim(host)), provider->version(), provider->location(""), {}};
    return finish_retro(router, Answered{provider, std::move(target)});
}

Result<RetroConnection> mega65(ProviderRouter& router, const std::filesystem::path& tool,
                               const std::optional<std::string>& address) {
    auto connected = TAMLORE_TRY(Mega65CardProvider::connect(tool, transfer::mega65ftp::Ethernet{address}));
    std::shared_ptr<Mega65CardProvider> provider = std::move(connected);
    // The label fills the second field too, where the other two connect functions put the trimmed
    // host; the address is optional here and may be absent.
    RetroConnection target{provider->id().text(), provider->label(), provider->label(), provider->location("/"), {}};
    return finish_retro(router, Answered{provider, std::move(target)});
}

} // namespace connect_work

namespace {

// Both callbacks build the same Message type, so the receiver handles a returned error and a
// failure of the job itself in one place. They carry pane and save through unchanged, which lets
// the answer be matched to its request.
template <class Message>
gui::Task<Message> retro_task(PaneId pane, bool save, std::function<Result<RetroConnection>()> job) {
    return gui::blocking(
        std::move(job),
        [pane, save](Result<RetroConnection> result) {
            return Message{pane, save, std::move(result)};
        },
        [pane, save](std::string failure) {
            return Message{pane, save, std::unexpected(join_error(failure))};
        });
}

} // namespace

gui::Task<UltimateConnected> ultimate_connect_task(PaneId pane, SharedRouter router, std::string host, bool save) {
    // The job holds its own copy of the shared router and owns the host text, because it may still
    // be running after this function has returned.
    return retro_task<UltimateConnected>(
        pane, save, [router, host = std::move(host)] { return connect_work::ultimate(*router, host); });
}

gui::Task<ApolloConnected> apollo_connect_task(PaneId pane, SharedRouter router, std::string host, bool save) {
    return retro_task<ApolloConnected>(
        pane, save, [router, host = std::move(host)] { return connect_work::apollo(*router, host); });
}

gui::Task<Mega65Connected> mega65_connect_task(PaneId pane, bool save, std::filesystem::path tool,
                                               std::optional<std::string> address, SharedRouter router) {
    return retro_task<Mega65Connected>(pane, save, [router, tool = std::move(tool), address = std::move(address)] {
        return connect_work::mega65(*router, tool, address);
    });
}

} // namespace file_manager

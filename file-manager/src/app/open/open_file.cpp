#include <file_manager/app/app.hpp>
#include <file_manager/app/context/head_job.hpp>
#include <file_manager/app/open_files.hpp>
#include <file_manager/emulators/classify.hpp>
#include <file_manager/emulators/head.hpp>
#include <file_manager/pane/filesystem_work.hpp>

#include <fmt/format.h>

namespace file_manager::app {

namespace {

using HeadResult = std::expected<std::pair<std::filesystem::path, std::vector<std::uint8_t>>, std::string>;

Message read_for_opening(const SharedRouter& router, const EntryId& entry, std::string name, std::filesystem::path path,
                         std::size_t cap, OpenMode mode) {
    run_msg::HeadRead read{std::move(name), std::unexpected(std::string()), mode, {}};
    auto place = router->location_context(entry.location);
    if (!place) {
        read.result = std::unexpected(place.error().message);
        return msg::Run{std::move(read)};
    }
    const auto& [kind, label] = *place;
    auto head =
        filesystem_work<std::vector<std::uint8_t>>(kind, label, [&path, cap]() -> Result<std::vector<std::uint8_t>> {
            auto bytes = emulators::read_head_len(path, cap);
            if (!bytes) {
                return std::unexpected(ProviderError{ProviderErrorKind::Other, bytes.error().message()});
            }
            return std::move(*bytes);
        });
    if (!head) {
        read.result = std::unexpected(head.error().message);
        return msg::Run{std::move(read)};
    }
    if (mode == OpenMode::Open) {
        auto refusal = filesystem_work<context::OpenerRefusal>(
            kind, label, [&path]() -> Result<context::OpenerRefusal> { return context::never_open(path); });
        read.facts.never_open = refusal ? *refusal : context::OpenerRefusal(std::string(unreadable_permissions_reason));
        read.facts.opener_checked = true;
        read.facts.opens_in_editor = opening::text_opens_in_editor(path, *head, read.facts.never_open);
    }
    read.result = std::pair{std::move(path), std::move(*head)};
    return msg::Run{std::move(read)};
}

} // namespace

App::OpenAnswer App::open_file(PaneId side, const EntryId& id, OpenMode mode) {
    const PaneState& pane = this->pane(side);
    const Entry* entry = pane.entry(id);
    if (entry == nullptr) {
        return {true, Task::none()};
    }
    const bool runs = mode != OpenMode::Open;
    if (entry->kind != EntryKind::File && !(entry->kind == EntryKind::DiskImage && runs)) {
        return {true, Task::none()};
    }
    auto local = entry_local_path(*router, entry->id);
    if (!local) {
        const bool machine = mode == OpenMode::RunOnMachine;
        notify(
            attention(fmt::format("Did not {} {}: it is stored on {}. Only a file stored on this computer {} so far.",
                                  machine ? "send" : "open", entry->name, pane.location.name,
                                  machine ? "can be sent to a machine" : "can be opened or run")));
        return {false, Task::none()};
    }
    // Four bytes hold every signature the run flow looks at; the larger head decides on the editor.
    const std::size_t cap = runs ? 4 : context::head_cap;
    return {false, gui::blocking([router = router, id = entry->id, name = entry->name, path = std::move(*local), cap,
                                  mode]() { return read_for_opening(router, id, name, path, cap, mode); },
                                 [](Message message) { return message; })};
}

Task App::check_cursor_opener() {
    const PaneState& pane = this->pane(active);
    // Runs after every update, ticks included: the common case compares one id and looks nothing up.
    if (pane.cursor && cursor_opener && cursor_opener->first == *pane.cursor) {
        return Task::none();
    }
    const Entry* entry = pane.cursor ? pane.entry(*pane.cursor) : nullptr;
    if (entry == nullptr) {
        cursor_opener.reset();
        return Task::none();
    }
    cursor_opener.emplace(entry->id, std::nullopt);
    auto local = entry_local_path(*router, entry->id);
    if (!local) {
        return Task::none();
    }
    if (entry->kind == EntryKind::Folder) {
        cursor_opener->second = context::never_open_by_name(*local);
        return Task::none();
    }
    return gui::blocking([router = router, id = entry->id,
                          path = std::move(*local)]() { return context::run_opener_check(router, id, path); },
                         [](Message message) { return message; });
}

} // namespace file_manager::app

#include <file_manager/app/app.hpp>
#include <file_manager/app/session.hpp>

#include <file_manager/pane/pane_tasks.hpp>

#include <fmt/format.h>

namespace file_manager::app {

core::json::Value session_value(const FileManagerSession& session) {
    // The writer's text always reads back as a tree.
    auto tree = core::json::from_text<core::json::Value>(core::json::to_text(session, core::json::Layout::Compact));
    return tree ? std::move(*tree) : core::json::Value{};
}

std::expected<FileManagerSession, std::string> session_from_value(const core::json::Value& value) {
    auto session = core::json::from_value<FileManagerSession>(value);
    if (!session)
        return std::unexpected(session.error().text());
    return std::move(*session);
}

// Saved places are described by their providers off the interface thread, through the same go-to a
// pane's navigation uses: a dead mount or a broken image then costs that pane its place, never the
// window its frames.
Task App::restore_session(const FileManagerSession& session) {
    std::vector<Task> tasks;
    auto restore_side = [&](PaneId side, const std::optional<Place>& place) {
        if (!place)
            return;
        const std::uint64_t next = ++serial(side);
        // A source that is not connected is named by its error; otherwise the folder is, since the source's own
        // error ("No such file or directory") names nothing.
        const LocationId location = place->location_id();
        std::optional<std::string> folder;
        if (router->is_registered(location.provider))
            folder = place->path;
        tasks.push_back(goto_task(side, router, location, next).map([folder = std::move(folder)](Listed listed) {
            if (!listed.result) {
                auto& message = listed.result.error().message;
                message = fmt::format("Could not restore folder: {}",
                                      folder ? fmt::format("{}: {}", *folder, message) : message);
            }
            return Message(std::move(listed));
        }));
    };
    restore_side(PaneId::Left, session.left);
    restore_side(PaneId::Right, session.right);
    active = session.active_right ? PaneId::Right : PaneId::Left;
    config.places.bookmarks = session.bookmarks;
    return Task::batch(std::move(tasks));
}

FileManagerSession App::capture_session() const {
    FileManagerSession session;
    session.left = Place::from_location(left.location.id);
    session.right = Place::from_location(right.location.id);
    session.active_right = active == PaneId::Right;
    session.bookmarks = config.places.bookmarks;
    return session;
}

} // namespace file_manager::app

const core::json::Record<file_manager::app::FileManagerSession>&
core::json::Schema<file_manager::app::FileManagerSession>::record() {
    using file_manager::app::FileManagerSession;
    static const Record<FileManagerSession> r{"FileManagerSession",
                                              {
                                                  optional("left", &FileManagerSession::left),
                                                  optional("right", &FileManagerSession::right),
                                                  required("active_right", &FileManagerSession::active_right),
                                                  required("bookmarks", &FileManagerSession::bookmarks),
                                              }};
    return r;
}

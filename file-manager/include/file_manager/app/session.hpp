#pragma once

// What the host keeps per project so the embedded file manager reopens where it was left: the place of
// each pane, which pane was active, and the project's bookmarks. Stored inside the host's settings as
// an object with the keys "left", "right", "active_right" and "bookmarks" (a list of the four values in
// that order reads too).

#include <file_manager/config/config.hpp>
#include <file_manager/places/places.hpp>

#include <core/json/codec.hpp>
#include <core/json/record.hpp>
#include <core/json/value.hpp>

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace file_manager::app {

struct FileManagerSession {
    std::optional<Place> left;
    std::optional<Place> right;
    bool active_right = false;
    std::vector<Place> bookmarks;
    friend bool operator==(const FileManagerSession&, const FileManagerSession&) = default;
};

// The session as the host stores it, and back; a record that does not read gives the reader's sentence.
core::json::Value session_value(const FileManagerSession& session);
std::expected<FileManagerSession, std::string> session_from_value(const core::json::Value& value);

} // namespace file_manager::app

template <> struct core::json::Schema<file_manager::app::FileManagerSession> {
    static const Record<file_manager::app::FileManagerSession>& record();
};

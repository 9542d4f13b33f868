/*
 * Defines how StudioConfig and ProjectConfig are read from and written to JSON. Each record ties
 * JSON keys to members; plain members use optional entries, while maps and the file manager
 * session go through the helper functions above the records. Those helpers refuse a key that
 * appears twice in one object instead of letting one value win silently. StudioConfig reads its
 * projects through the ProjectConfig record, so the session rules apply inside each project too.
 */
#include <studio/app/settings/file/studio_config.hpp>

#include <editor/workspace/bookmark_store.hpp>

#include <file_manager/app/session.hpp>

#include <core/try.hpp>

namespace studio::settings {

using core::json::Reader;
using core::json::Status;
using core::json::Value;

// Calls itself for the items of objects and arrays, so the duplicate check holds at every depth:
// in {"a":{"b":1,"b":2}} the inner call fails on the second "b" and the error is handed up through
// the outer one. For a container, `out` is assigned only once the whole of it has been read, so a
// failure part way leaves `out` as it was.
Status read_strict_value(Reader& r, Value& out) {
    const auto next = r.peek_token();
    if (next == '{') {
        Value::Object object;
        Status read = r.read_object("a map", [&](std::string_view key) -> Status {
            // Checked before the value is read, so a repeated key is reported without parsing what
            // follows it.
            if (object.contains(key)) {
                return std::unexpected(core::json::duplicate_field(key));
            }
            // The callback is entered with the colon still unread, so it has to take it before
            // reading the value.
            if (auto c = r.colon(); !c) {
                return c;
            }
            Value item;
            if (auto s = read_strict_value(r, item); !s) {
                return s;
            }
            object.emplace(std::string(key), std::move(item));
            return {};
        });
        // Carries both errors in the object's own syntax and errors returned by the callback; the
        // partly filled object is dropped with the return.
        if (!read) {
            return read;
        }
        out = Value(std::move(object));
        return {};
    }
    if (next == '[') {
        Value::Array array;
        Status read = r.read_array("a sequence", [&]() -> Status {
            Value item;
            if (auto s = read_strict_value(r, item); !s) {
                return s;
            }
            array.push_back(std::move(item));
            return {};
        });
        if (!read) {
            return read;
        }
        out = Value(std::move(array));
        return {};
    }
    // Whatever starts with neither bracket ends the recursion here, including a malformed token,
    // for which read_value supplies the error.
    out = TAMLORE_TRY(r.read_value());
    return {};
}

namespace {

// Reads an object into a map whose item type is known, with read_item reading each value. Entries
// go straight into `out`, which is emptied first, so unlike read_strict_value a failure part way
// leaves the entries read so far in the map.
template <class Map, class ReadItem> Status read_unique_map(Reader& r, Map& out, ReadItem read_item) {
    out.clear();
    return r.read_object("a map", [&](std::string_view key) -> Status {
        if (out.contains(key)) {
            return std::unexpected(core::json::duplicate_field(key));
        }
        if (auto c = r.colon(); !c) {
            return c;
        }
        // Each item starts value-initialised, so nothing carries over from the entry before it.
        typename Map::mapped_type item{};
        if (auto s = read_item(r, item); !s) {
            return s;
        }
        out.emplace(std::string(key), std::move(item));
        return {};
    });
}

// Entries are written in the map's own iteration order, so the order in the file follows from the
// map type.
template <class Map, class WriteItem> void write_map(core::json::Writer& w, const Map& map, WriteItem write_item) {
    w.begin_object();
    for (const auto& [key, item] : map) {
        w.key(key);
        write_item(w, item);
    }
    w.end_object();
}

// A null in the file becomes an empty optional rather than a Value that holds null, so the rest of
// the code has one form for "no session".
Status read_file_manager_session(Reader& r, std::optional<Value>& out) {
    if (TAMLORE_TRY(r.read_null_if_present())) {
        out.reset();
        return {};
    }
    // Read into a local first, so that a failed read does not disturb the session already in
    // `out`.
    Value value;
    if (auto s = read_strict_value(r, value); !s) {
        return s;
    }
    out = std::move(value);
    return {};
}

// The session is kept as a tree, whose objects hold their keys sorted; a record that reads as a session is written
// in the session's own order ("left", "right", "active_right", "bookmarks"; a place's "provider" before its
// "path"), and one that does not is kept as it was read.
void write_file_manager_session(core::json::Writer& w, const std::optional<Value>& session) {
    if (session) {
        if (auto read = file_manager::app::session_from_value(*session)) {
            core::json::Codec<file_manager::app::FileManagerSession>::write(w, *read);
            return;
        }
    }
    // Reached in two cases: there is no session at all, or session_from_value did not accept the
    // tree, which is then written unchanged so that its content is not lost.
    core::json::Codec<std::optional<Value>>::write(w, session);
}

} // namespace
} // namespace studio::settings

namespace core::json {

using studio::settings::ProjectConfig;
using studio::settings::StudioConfig;

// The record is built on the first call and shared by later ones; the returned reference stays
// valid for the rest of the program.
const Record<ProjectConfig>& Schema<ProjectConfig>::record() {
    static const Record<ProjectConfig> r{
        "ProjectConfig",
        {
            optional("active_target", &ProjectConfig::active_target),
            optional("editor_session", &ProjectConfig::editor_session),
            custom<ProjectConfig>(
                "file_manager_session", false,
                [](Reader& reader, ProjectConfig& p) {
                    return studio::settings::read_file_manager_session(reader, p.file_manager_session);
                },
                [](Writer& w, const ProjectConfig& p) {
                    studio::settings::write_file_manager_session(w, p.file_manager_session);
                }),
            optional("bookmarks", &ProjectConfig::bookmarks),
            optional("compare_repository", &ProjectConfig::compare_repository),
        }};
    return r;
}

const Record<StudioConfig>& Schema<StudioConfig>::record() {
    static const Record<StudioConfig> r{
        "StudioConfig",
        {
            optional("window_width", &StudioConfig::window_width),
            optional("window_height", &StudioConfig::window_height),
            optional("focus", &StudioConfig::focus),
            optional("last_project", &StudioConfig::last_project),
            custom<StudioConfig>(
                "projects", false,
                [](Reader& reader, StudioConfig& c) {
                    // read_unique_map checks the project keys, while the codec checks the fields
                    // inside each project.
                    return studio::settings::read_unique_map(reader, c.projects, [](Reader& rr, ProjectConfig& p) {
                        return Codec<ProjectConfig>::read(rr, p);
                    });
                },
                [](Writer& w, const StudioConfig& c) {
                    studio::settings::write_map(
                        w, c.projects, [](Writer& ww, const ProjectConfig& p) { Codec<ProjectConfig>::write(ww, p); });
                }),
            optional("sidebar_visible", &StudioConfig::sidebar_visible),
            optional("terminal_visible", &StudioConfig::terminal_visible),
            optional("terminal_manager_visible", &StudioConfig::terminal_manager_visible),
            optional("output_visible", &StudioConfig::output_visible),
            optional("bottom_tab", &StudioConfig::bottom_tab),
            optional("sidebar_panel", &StudioConfig::sidebar_panel),
            custom<StudioConfig>(
                "tools", false,
                [](Reader& reader, StudioConfig& c) {
                    // Tool values have no fixed shape, so they are kept as trees. read_unique_map
                    // refuses a repeated tool name and read_strict_value refuses repeats anywhere
                    // below it.
                    return studio::settings::read_unique_map(reader, c.tools, studio::settings::read_strict_value);
                },
                [](Writer& w, const StudioConfig& c) {
                    studio::settings::write_map(w, c.tools, [](Writer& ww, const Value& v) { ww.value(v); });
                },
                [](const StudioConfig& c) { return c.tools.empty(); }),
            optional("recent_projects", &StudioConfig::recent_projects),
            optional("theme", &StudioConfig::theme),
            optional("sidebar_width", &StudioConfig::sidebar_width),
            optional("tool_rows", &StudioConfig::tool_rows),
            optional("tool_rows_before_maximize", &StudioConfig::tool_rows_before_maximize),
            optional("output_body_height", &StudioConfig::output_body_height),
            optional("settings_page", &StudioConfig::settings_page),
            optional("projects_dir", &StudioConfig::projects_dir),
            optional("check_for_updates", &StudioConfig::check_for_updates),
            optional("offer_betas", &StudioConfig::offer_betas),
        }};
    return r;
}

} // namespace core::json

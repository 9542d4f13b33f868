#pragma once

// Places the file manager remembers across runs: pinned bookmarks, recently shown places and the place
// each pane showed last. A `Place` is the storable form of a location: two texts instead of an id.

#include <file_manager/sources/provider.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace file_manager {

struct Place {
    std::string provider;
    std::string path; // the location's path bytes, valid UTF-8

    // None when the location's path is not UTF-8: such a place cannot be stored.
    static std::optional<Place> from_location(const LocationId& location);
    LocationId location_id() const { return LocationId::make(ProviderId::make(provider), path); }
    friend bool operator==(const Place&, const Place&) = default;
};

struct PickerRow {
    Place place;
    bool bookmarked = false;
    friend bool operator==(const PickerRow&, const PickerRow&) = default;
};

struct Places {
    static constexpr std::size_t recent_limit = 20;

    std::vector<Place> bookmarks; // in the order they were added
    std::vector<Place> recents;   // newest first
    std::optional<Place> last_left;
    std::optional<Place> last_right;

    void record_recent(Place place);
    void remember_pane(bool right, std::optional<Place> place);
    // True when the place was a bookmark and is no longer; false when it has just become one.
    bool toggle_bookmark(Place place);
    // Matching bookmarks, then matching recent places that are not bookmarks.
    std::vector<PickerRow> picker_rows(std::string_view filter) const;
    friend bool operator==(const Places&, const Places&) = default;
};

} // namespace file_manager

/*
 * Keeps the bookmarks, the recent places and the last place of each side, and builds the rows of
 * the place picker from them. A place is a provider name and a path, and comparing places by value
 * is what keeps the lists free of repeats.
 */
#include <file_manager/places/places.hpp>

#include <core/utf8.hpp>
#include <run/text.hpp>

#include <algorithm>

namespace file_manager {

std::optional<Place> Place::from_location(const LocationId& location) {
    // The path is kept as text, so a location whose bytes are not valid UTF-8 gives no place.
    if (!core::utf8::is_valid(location.opaque)) {
        return std::nullopt;
    }
    return Place{location.provider.text(), location.opaque};
}

void Places::record_recent(Place place) {
    // Erasing first moves a repeated place to the front instead of listing it twice; the cut below
    // then drops the oldest.
    std::erase(recents, place);
    recents.insert(recents.begin(), std::move(place));
    if (recents.size() > recent_limit) {
        recents.resize(recent_limit);
    }
}

void Places::remember_pane(bool right, std::optional<Place> place) {
    (right ? last_right : last_left) = std::move(place);
}

bool Places::toggle_bookmark(Place place) {
    if (auto found = std::ranges::find(bookmarks, place); found != bookmarks.end()) {
        bookmarks.erase(found);
        return true;
    }
    bookmarks.push_back(std::move(place));
    return false;
}

std::vector<PickerRow> Places::picker_rows(std::string_view filter) const {
    const std::string query = run::text::lower(core::utf8::trim(filter));
    auto matches = [&](const Place& place) {
        return query.empty() || run::text::lower(place.path).find(query) != std::string::npos ||
               run::text::lower(place.provider).find(query) != std::string::npos;
    };
    // Bookmarks come first in their own order, then recents that are not bookmarked.
    std::vector<PickerRow> out;
    for (const Place& place : bookmarks) {
        if (matches(place)) {
            out.push_back(PickerRow{place, true});
        }
    }
    for (const Place& place : recents) {
        if (std::ranges::find(bookmarks, place) == bookmarks.end() && matches(place)) {
            out.push_back(PickerRow{place, false});
        }
    }
    return out;
}

} // namespace file_manager

/*
 * Holds the column widths and decides which columns are shown. Widths are stored through a clamp,
 * so set never leaves one below the minimum or non-finite.
 */
#include <file_manager/columns/file_settings.hpp>

#include <cmath>

namespace file_manager {

float ColumnWidths::clamped(float width) {
    // NaN compares false with everything, so it would slip past the test below; infinity would
    // too.
    if (!std::isfinite(width)) {
        return minimum;
    }
    return width < minimum ? minimum : width;
}

void ColumnWidths::set(FileColumn column, float width) {
    const float value = clamped(width);
    switch (column) {
    case FileColumn::Name:
        name = value;
        break;
    case FileColumn::Size:
        size = value;
        break;
    case FileColumn::Modified:
        modified = value;
        break;
    case FileColumn::Permissions:
        permissions = value;
        break;
    case FileColumn::Type:
        type = value;
        break;
    }
}

float ColumnWidths::of(FileColumn column) const {
    switch (column) {
    case FileColumn::Name:
        return name;
    case FileColumn::Size:
        return size;
    case FileColumn::Modified:
        return modified;
    case FileColumn::Permissions:
        return permissions;
    case FileColumn::Type:
        return type;
    }
    // Reached only for a value outside the enumerators; set ignores such a value.
    return name;
}

std::vector<FileColumn> FileSettings::visible_columns() const {
    // Name has no switch and comes first, so the result is never empty. The order here is the
    // column order.
    std::vector<FileColumn> out{FileColumn::Name};
    if (show_size) {
        out.push_back(FileColumn::Size);
    }
    if (show_modified) {
        out.push_back(FileColumn::Modified);
    }
    if (show_permissions) {
        out.push_back(FileColumn::Permissions);
    }
    if (show_type) {
        out.push_back(FileColumn::Type);
    }
    return out;
}

} // namespace file_manager

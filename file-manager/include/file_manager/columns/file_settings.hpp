#pragma once

// The list column preferences shared by both panes: which columns show, how sizes are written and how
// wide each column is (layout units before the text-size scaling of the views).

#include <vector>

namespace file_manager {

// Also the left-to-right order of the columns.
enum class FileColumn { Name, Size, Modified, Permissions, Type };

struct ColumnWidths {
    static constexpr float minimum = 56.0f;

    float name = 300.0f;
    float size = 96.0f;
    float modified = 176.0f;
    float permissions = 120.0f;
    float type = 104.0f;

    // Never below `minimum`, never infinite or not a number.
    static float clamped(float width);
    void set(FileColumn column, float width);
    float of(FileColumn column) const;
    friend bool operator==(const ColumnWidths&, const ColumnWidths&) = default;
};

struct FileSettings {
    bool show_size = true;
    bool show_modified = true;
    bool show_permissions = false;
    bool show_type = false;
    bool exact_size = false;
    ColumnWidths widths;

    // Widths compared exactly: a dragged width that happens to be 300.0001 is not the default.
    bool is_default() const { return *this == FileSettings{}; }
    // `Name` first and always, then each column whose switch is on.
    std::vector<FileColumn> visible_columns() const;
    friend bool operator==(const FileSettings&, const FileSettings&) = default;
};

} // namespace file_manager

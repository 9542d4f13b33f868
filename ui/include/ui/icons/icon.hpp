#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace ui::icons {

// The fifty shared line icons; the value indexes the table of SVG texts.
enum class Icon : std::uint8_t {
    ArrowLeft,
    ArrowRight,
    ArrowUp,
    Eye,
    EyeOff,
    List,
    Bookmark,
    BookmarkCheck,
    Network,
    ArrowRightLeft,
    FilePlus,
    FolderPlus,
    FileInput,
    FileOutput,
    MoveRight,
    MoveLeft,
    FilePen,
    Trash,
    RefreshCw,
    FolderInput,
    FolderMinus,
    SquarePlus,
    ChevronRight,
    ChevronDown,
    Folder,
    FolderOpen,
    FileCode,
    ListOrdered,
    Braces,
    Binary,
    Save,
    Microchip,
    Cassette,
    Music,
    Image,
    FileText,
    FileCog,
    Terminal,
    File,
    Joystick,
    Crosshair,
    MoveUp,
    MoveDown,
    Plus,
    Pencil,
    X,
    CircleStop,
    Circle,
    CircleCheck,
    CircleAlert,
};

inline constexpr std::size_t icon_count = 50;

// The icon's SVG text, stored in the program.
std::string_view svg_text(Icon icon);

// The icon for a file, from the extension of its name only (the file is never looked at).
Icon for_path(const std::filesystem::path& path);

} // namespace ui::icons

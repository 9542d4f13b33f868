#pragma once

// The project folders opened most recently (newest first, at most ten) and the studio's start page,
// which offers them with the sample projects while no project is open.

#include <ui/start_page_content.hpp>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace studio::recent {

inline constexpr std::size_t max_recent_projects = 10;

// Moves (or adds) the folder to the front, dropping its other copies and anything beyond the tenth.
void push_recent(std::vector<std::filesystem::path>& recent, const std::filesystem::path& folder);

// Whether the folder holds the project file as a regular file (links followed).
bool holds_project_file(const std::filesystem::path& folder);

// The entries that can be opened now: not the open project, and still holding their project file.
std::vector<std::filesystem::path> openable_recent_projects(const std::vector<std::filesystem::path>& recent,
                                                            const std::optional<std::filesystem::path>& open_project);

// The openable entry at the dialog's index, lowered to the last one when the list got shorter.
std::optional<std::filesystem::path> recent_selection(const std::vector<std::filesystem::path>& recent,
                                                      const std::optional<std::filesystem::path>& open_project,
                                                      std::size_t index);

// The label of a start-page entry: the folder's last component, or the whole path without one.
std::string recent_label(const std::filesystem::path& folder);

struct SampleEntry {
    std::string id;
    std::string label;
    std::string lesson;
};

struct StartTexts {
    std::string recent_empty;
    std::string getting_started;
    std::string footer;
};

// The page's texts with the chords the shortcut registry holds.
StartTexts start_texts();

// `openable` holds the recent projects that can be opened (checked beforehand, off the window's thread).
template <class Message, class OpenRecent, class OpenSample>
ui::StartPage<Message> start_page_content(const std::vector<std::filesystem::path>& openable,
                                          const std::vector<SampleEntry>& samples, Message new_project,
                                          OpenRecent open_recent, OpenSample open_sample) {
    StartTexts texts = start_texts();
    ui::StartPage<Message> page;
    page.title = "TAMLORE CORVANA";
    page.version = "v1.5.0-beta.7";
    page.tagline = "The integrated IDE for retro development.";
    page.recent_heading = "Recent projects";
    page.recent.emplace_back("＋ New project", std::move(new_project));
    for (const auto& folder : openable) {
        page.recent.emplace_back(recent_label(folder), open_recent(folder));
    }
    page.recent_empty = std::move(texts.recent_empty);
    page.samples_heading = "Sample projects";
    for (const SampleEntry& sample : samples) {
        page.samples.emplace_back(sample.label + " — " + sample.lesson, open_sample(sample.id));
    }
    page.notes_heading = "Getting started";
    page.notes = std::move(texts.getting_started);
    page.footer = std::move(texts.footer);
    return page;
}

} // namespace studio::recent

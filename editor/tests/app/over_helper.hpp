#pragma once

// A headless editor over the real read helper and save agent, with the host's carrying of requests.

#include "app/app_fixtures.hpp"
#include "app/io_fixtures.hpp"
#include "support/processes.hpp"
#include "support/temp_folder.hpp"

#include <editor/io/editor_io.hpp>

#include <gtest/gtest.h>

#include <string>

namespace editor::testing {

class OverHelper : public ::testing::Test {
  protected:
    OverHelper() : io_(TAMLORE_CORVANA_EXE), editor_(fresh_editor()) {}

    // Carries requests to the helper and the save agent until the editor waits for nothing.
    void settle() { ASSERT_TRUE(settle_io(io_, editor_)) << "requests still pending"; }

    void message(app::Message m) {
        send(editor_, std::move(m));
        settle();
    }

    void open(const std::string& path) {
        editor_.open_file_nailed(path);
        settle();
    }

    std::string text_of(app::DocumentId id) const {
        const auto* text = editor_.documents.at(id).text();
        return text ? text->buffer().text().to_string() : std::string();
    }
    std::string active_text() const { return text_of(editor_.active_pane().document); }
    std::string status_text() const { return editor_.status ? editor_.status->text : std::string(); }

    TempFolder folder_;
    io::EditorIo io_;
    app::EditorApp editor_;
};

} // namespace editor::testing

#pragma once

#include <editor/app/editor_app.hpp>

#include <gtest/gtest.h>

#include <any>
#include <string>
#include <string_view>
#include <vector>

namespace editor::testing {

inline app::EditorApp fresh_editor() {
    return app::EditorApp::with_document(text::TextDocument(), std::nullopt);
}

inline io::LoadedDocument loaded_text(std::string_view content, std::optional<std::string> path = std::nullopt) {
    auto doc = text::TextDocument::from_text(content);
    EXPECT_TRUE(doc.has_value());
    return io::LoadedDocument{std::move(*doc), std::move(path), std::nullopt, io::load::Loaded{}, std::nullopt};
}

inline void type_into_active(app::EditorApp& editor, std::string_view typed) {
    auto* text = editor.active_document_mut().text();
    ASSERT_NE(text, nullptr);
    auto end = text::CharOffset(text->buffer().len_chars());
    ASSERT_TRUE(text->replace(text::CharRange::empty_at(end), typed).has_value());
}

// Runs the background jobs of a task at once and gives the messages they produce.
inline std::vector<app::Message> run_jobs(const app::Task& task) {
    std::vector<app::Message> out;
    for (const auto& action : task.actions())
        if (auto* job = std::get_if<gui::TaskAction::Blocking>(&action.kind))
            out.push_back(std::any_cast<app::Message>(job->job(job->token)));
    return out;
}

// Sends a message and then runs the background jobs it starts, feeding their answers back in.
inline void send(app::EditorApp& editor, app::Message message) {
    std::vector<app::Message> queue{std::move(message)};
    while (!queue.empty()) {
        app::Message next = std::move(queue.front());
        queue.erase(queue.begin());
        for (auto& produced : run_jobs(app::update(editor, std::move(next))))
            queue.push_back(std::move(produced));
    }
}

} // namespace editor::testing

#pragma once

// The texts a headless view shows, with where each lies (before any scrolling).

#include <gui/headless.hpp>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace file_manager::chrome::testing {

using PlacedTexts = std::vector<std::pair<QRectF, std::string>>;

// `ui` is a gui::Headless of any state and message.
template <class Ui> PlacedTexts texts_in(Ui& ui) {
    struct Finder : gui::Operation {
        PlacedTexts texts;
        void text(const std::optional<gui::Id>&, const QRectF& bounds, std::string_view t) override {
            texts.emplace_back(bounds, t);
        }
    };
    auto finder = std::make_shared<Finder>();
    ui->runtime().run_task({gui::TaskAction{gui::TaskAction::Operate{finder}, {}}});
    return std::move(finder->texts);
}

template <class Ui> std::vector<std::string> plain_texts_in(Ui& ui) {
    std::vector<std::string> texts;
    for (auto& [bounds, text] : texts_in(ui))
        texts.push_back(std::move(text));
    return texts;
}

template <class Ui> bool shows(Ui& ui, std::string_view wanted) {
    for (const auto& [bounds, text] : texts_in(ui))
        if (text == wanted)
            return true;
    return false;
}

} // namespace file_manager::chrome::testing

#pragma once

// The texts a headless studio draws, with where each lies, so that a test can read what the user sees and
// point at it.

#include <gui/headless.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace studio::app::testing {

using DrawnTexts = std::vector<std::pair<QRectF, std::string>>;

// `ui` is a gui::Headless of any state and message, laid out by its last render.
template <class Ui> DrawnTexts drawn_texts(Ui& ui) {
    struct Finder : gui::Operation {
        DrawnTexts texts;
        void text(const std::optional<gui::Id>&, const QRectF& bounds, std::string_view t) override {
            texts.emplace_back(bounds, t);
        }
    };
    auto finder = std::make_shared<Finder>();
    ui->runtime().run_task({gui::TaskAction{gui::TaskAction::Operate{finder}, {}}});
    return std::move(finder->texts);
}

// Where the last drawn text equal to `wanted` lies (overlays are drawn after what they cover).
template <class Ui> std::optional<QRectF> drawn_text(Ui& ui, std::string_view wanted) {
    std::optional<QRectF> found;
    for (const auto& [bounds, text] : drawn_texts(ui))
        if (text == wanted)
            found = bounds;
    return found;
}

} // namespace studio::app::testing

/*
 * Draws the file manager as two panes side by side and turns what their controls send into studio
 * messages. content reads the file manager's state and gives each pane half the width; pane builds
 * the view and maps its messages; pane_action picks the file manager message for each. The result
 * travels with the instance number, which says which file manager it was drawn from.
 */
#include <studio/app/file_manager_tab.hpp>
#include <studio/app/studio_app.hpp>

#include <file_manager/app/app.hpp>
#include <file_manager/app/chrome/pane_view.hpp>

#include <gui/gui.hpp>

namespace studio::app::file_manager_tab {

namespace {

namespace fm = ::file_manager::app;
namespace pm = ::file_manager::chrome::pane_message;
using ::file_manager::PaneId;

// What a pane's own controls ask, as the file manager's messages; controls without one do nothing yet.
std::optional<fm::Message> pane_action(::file_manager::chrome::PaneMessage message) {
    // The visitor is compiled once for each message type, and if constexpr drops the branches that
    // do not match. With a plain if, m.entry would have to exist on messages that carry only a
    // pane, and this would not compile.
    return std::visit(
        [](auto& m) -> std::optional<fm::Message> {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, pm::Back>)
                return fm::msg::GoBack{m.pane};
            else if constexpr (std::is_same_v<M, pm::Forward>)
                return fm::msg::GoForward{m.pane};
            else if constexpr (std::is_same_v<M, pm::ParentFolder>)
                return fm::msg::GoParent{m.pane};
            else if constexpr (std::is_same_v<M, pm::ToggleDotfiles>)
                return fm::msg::ToggleHidden{m.pane};
            else if constexpr (std::is_same_v<M, pm::OpenPicker>)
                return fm::msg::OpenPicker{m.pane};
            else if constexpr (std::is_same_v<M, pm::ToggleBookmark>)
                return fm::msg::ToggleBookmark{m.pane};
            else if constexpr (std::is_same_v<M, pm::PaneFocus>)
                return fm::msg::FocusPane{m.pane};
            else if constexpr (std::is_same_v<M, pm::RowPress>)
                return fm::msg::RowClicked{m.pane, m.entry};
            else if constexpr (std::is_same_v<M, pm::OpenEntry>)
                return fm::msg::OpenEntry{m.pane, m.entry};
            else if constexpr (std::is_same_v<M, pm::RowHover>)
                return fm::msg::HoverRow{m.pane, m.entry};
            else if constexpr (std::is_same_v<M, pm::ToggleExpanded>)
                return fm::msg::ToggleExpand{m.pane, m.entry};
            else if constexpr (std::is_same_v<M, pm::PaneScrolled>)
                return fm::msg::Scrolled{m.pane};
            else
                return std::nullopt;
        },
        message);
}

// Both sides share this function, and side alone decides whose state, activity and scroll time are
// read.
gui::Element<Message> pane(const fm::App& fm_app, std::uint64_t instance, PaneId side, float width) {
    const ::file_manager::PaneState& state = fm_app.pane(side);
    // The opposite pane is needed only for what its location can do: for Left this is Right, and
    // for Right it is Left.
    const ::file_manager::PaneState& other = fm_app.pane(side == PaneId::Left ? PaneId::Right : PaneId::Left);
    // The width is this pane's share, but the height is the whole window's. scrolled_at is indexed
    // by the number behind side, so the PaneId values must stay within its bounds.
    const auto view = ::file_manager::chrome::pane_view({.theme = fm_app.theme,
                                                          .text_size = fm_app.text_size,
                                                          .side = side,
                                                          .active = fm_app.active == side,
                                                          .pane = state,
                                                          .other_capabilities = other.location.capabilities,
                                                          .bookmarks = fm_app.config.places.bookmarks,
                                                          .files = fm_app.config.file,
                                                          .width = width,
                                                          .window_height = fm_app.window_bounds.height,
                                                          .last_scroll = fm_app.scrolled_at[static_cast<std::size_t>(side)],
                                                          .now = gui::Clock::now()});
    // The mapping has to return some studio message, so a control without an action becomes Noop.
    // The action is moved into a shared pointer to const, so copies of the studio message share
    // one file manager message.
    return view.map([instance](::file_manager::chrome::PaneMessage m) {
        auto action = pane_action(std::move(m));
        if (!action)
            return Message(msg::Noop{});
        return Message(msg::FileManager{instance, std::make_shared<const fm::Message>(std::move(*action))});
    });
}

} // namespace

gui::Element<Message> content(const StudioApp& app) {
    const fm::App* fm_app = app.file_manager.app.get();
    if (!fm_app)
        return gui::Element<Message>(gui::Space{gui::Length::fill(), gui::Length::fill()});
    // A width of 1280 gives each pane 640; a width of 0 gives 1, so a pane is not laid out with
    // zero or negative width.
    const float half = std::max(fm_app->window_bounds.width / 2.0f, 1.0f);
    const std::uint64_t instance = app.file_manager.instance;
    return gui::row<Message>({pane(*fm_app, instance, PaneId::Left, half), pane(*fm_app, instance, PaneId::Right, half)})
        .width(gui::Length::fill())
        .height(gui::Length::fill());
}

} // namespace studio::app::file_manager_tab

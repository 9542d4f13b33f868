/*
 * Draws the whole file manager window inside the studio, or an empty filling space while there is
 * none, and wraps what its widgets send as studio messages.
 */
#include <studio/app/file_manager_tab/file_manager_tab.hpp>
#include <studio/app/studio_app.hpp>

#include <file_manager/app/app.hpp>
#include <file_manager/app/chrome/window_view.hpp>

#include <gui/gui.hpp>

namespace studio::app::file_manager_tab {

gui::Element<Message> content(const StudioApp& app) {
    const ::file_manager::app::App* fm_app = app.file_manager.app.get();
    if (!fm_app)
        return gui::Element<Message>(gui::Space{gui::Length::fill(), gui::Length::fill()});
    // Copied into the closure, so each message carries the instance it was drawn for, whatever app
    // holds when it arrives.
    const std::uint64_t instance = app.file_manager.instance;
    const auto frame = ::file_manager::chrome::frame_of(*fm_app, gui::Clock::now());
    return ::file_manager::chrome::window_view(*fm_app, frame).map([instance](::file_manager::app::Message m) {
        return Message(msg::FileManager{instance, std::make_shared<const ::file_manager::app::Message>(std::move(m))});
    });
}

} // namespace studio::app::file_manager_tab

/*
 * Runs a view inside a headless gui runtime whose whole state is that view and a log of strings,
 * so a test can send input and then compare the log, in order, with what it expects.
 */
#pragma once

// A host for view tests: the view is a function the test gives, and every message is recorded.

#include <gui/headless.hpp>

#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace ui_test {

struct Said {
    std::string what;
    bool operator==(const Said&) const = default;
};
using Message = std::variant<Said>;
using Element = gui::Element<Message>;

// The view is handed the host itself, so what it draws can depend on what was said so far.
struct Host {
    std::function<Element(const Host&)> view;
    std::vector<std::string> said;
};

inline gui::Application<Host, Message> app() {
    gui::Application<Host, Message> application;
    application.update = [](Host& host, Message message) -> gui::Task<Message> {
        host.said.push_back(std::get<Said>(message).what);
        return {};
    };
    application.view = [](const Host& host) { return host.view(host); };
    return application;
}

using Ui = gui::Headless<Host, Message>;

inline Ui make(std::function<Element(const Host&)> view, QSize size = {600, 400}) {
    return Ui(Host{std::move(view), {}}, app(), size);
}

inline Message said(std::string what) {
    return Said{std::move(what)};
}

} // namespace ui_test

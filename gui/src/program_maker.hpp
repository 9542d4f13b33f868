#pragma once

#include "gui/runtime.hpp"

#include <exception>
#include <functional>
#include <optional>
#include <thread>

namespace gui {

// Makes a window's program on a thread of its own, started before the application object, so that reading
// settings, opening projects and starting processes overlap Qt's start (loading the platform plugin,
// connecting to the display). Made on the thread that will run the event loop.
class ProgramMaker {
  public:
    explicit ProgramMaker(std::function<Runtime::Program()> make);
    ProgramMaker(const ProgramMaker&) = delete;
    ProgramMaker& operator=(const ProgramMaker&) = delete;

    // Waits for the program; a failure of the making is thrown again here.
    Runtime::Program take();

  private:
    std::optional<Runtime::Program> program_;
    std::exception_ptr failure_;
    std::jthread thread_;
};

} // namespace gui

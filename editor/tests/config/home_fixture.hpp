/*
 * Points HOME at a temporary folder before the test body runs and restores a previously set value
 * afterwards. The config folder is created but no file is put in it, so a test that never calls
 * write starts without saved preferences.
 */
#pragma once

// A test whose HOME is a fresh folder, so the editor's preferences file is the test's own.

#include "../support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace editor::testing {

class OwnHome : public ::testing::Test {
  protected:
    OwnHome() {
        if (const char* home = std::getenv("HOME"))
            old_home_ = home;
        ::setenv("HOME", home_.path().c_str(), 1);
        std::filesystem::create_directories(home_ / ".config/tamlore-editor");
    }
    ~OwnHome() override {
        if (old_home_)
            ::setenv("HOME", old_home_->c_str(), 1);
    }
    std::string file() const { return home_ / ".config/tamlore-editor/config.json"; }
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the editor loads it.
    void write(const std::string& text) const { std::ofstream(file(), std::ios::binary) << text; }
    std::string read() const {
        std::ifstream in(file(), std::ios::binary);
        std::stringstream out;
        out << in.rdbuf();
        return out.str();
    }

    TempFolder home_;
    std::optional<std::string> old_home_;
};

} // namespace editor::testing

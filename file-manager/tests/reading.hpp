#pragma once

#include <file_manager/sources/provider.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace file_manager::test_support {

// Every byte a reader gives until its end; a failure is reported through `failure`, or fails the test.
inline std::string read_all(ByteReader& reader, std::optional<ProviderError>* failure = nullptr) {
    std::string out;
    std::uint8_t buffer[7000];
    while (true) {
        auto got = reader.read(buffer);
        if (!got) {
            if (failure != nullptr) {
                *failure = got.error();
            } else {
                ADD_FAILURE() << got.error().message;
            }
            return out;
        }
        if (*got == 0) {
            return out;
        }
        out.append(reinterpret_cast<const char*>(buffer), *got);
    }
}

inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

} // namespace file_manager::test_support

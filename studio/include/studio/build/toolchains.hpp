#pragma once

#include <studio/build/build_context.hpp>

#include <filesystem>

// Output paths the toolchain adapters share with their neighbours.
namespace studio::build::kickassembler {
// <project>/build/<entry stem>.prg; the ACME adapter names its output the same way.
std::filesystem::path output_path(const BuildContext& context);
} // namespace studio::build::kickassembler

namespace studio::build::vasm {
// <project>/build/<entry stem>, the executable without an extension.
std::filesystem::path output_path(const BuildContext& context);
} // namespace studio::build::vasm

namespace studio::build::petcat {
std::filesystem::path output_path(const BuildContext& context);
} // namespace studio::build::petcat

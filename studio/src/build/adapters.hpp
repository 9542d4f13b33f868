#pragma once

#include <studio/build/toolchain.hpp>

// The one instance of each toolchain adapter.
namespace studio::build {

const ToolchainAdapter& kickassembler_adapter();
const ToolchainAdapter& petcat_adapter();
const ToolchainAdapter& acme_adapter();
const ToolchainAdapter& vasm_adapter();
const ToolchainAdapter& vbcc_adapter();

} // namespace studio::build

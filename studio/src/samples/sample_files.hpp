#pragma once

#include <string_view>

namespace studio::samples {

// The bytes of a file under studio/samples/ by its path there ("c64-basic-hello/main.bas"), compiled in
// by tamlore_embed_files.
std::string_view sample_file(std::string_view path);

} // namespace studio::samples

#include <studio/product.hpp>

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    std::printf("%.*s\n", static_cast<int>(studio::window_title.size()), studio::window_title.data());
    return 0;
}

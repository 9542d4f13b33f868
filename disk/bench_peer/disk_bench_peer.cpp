// The project's side of the image-building race against cc1541, run as a process of its own so that it is
// timed as cc1541 is, start and exit included:
//   disk_bench_peer IMAGE DISK-NAME ID [NAME SOURCE]...
// builds IMAGE (D64 or D81, by its extension) from the SOURCE files under their NAMEs, replacing it.
// Exit status 0 on success.
#include <disk/cbm/build.hpp>

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
    if (argc < 4 || (argc - 4) % 2 != 0) {
        std::fprintf(stderr, "usage: disk_bench_peer IMAGE DISK-NAME ID [NAME SOURCE]...\n");
        return 2;
    }
    using namespace disk::cbm;
    const std::string_view image = argv[1];
    BuildSpec spec{argv[2], argv[3], {}, image.ends_with(".d64") ? Format::D64 : Format::D81};
    for (int i = 4; i + 1 < argc; i += 2)
        spec.files.push_back({argv[i + 1], argv[i], FileType::Prg});
    auto built = build_atomic(spec, image);
    if (!built) {
        std::fprintf(stderr, "%s\n", built.error().to_string().c_str());
        return 1;
    }
    return 0;
}

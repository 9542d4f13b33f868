// Leak suppressions built into the test binary, so the runs stay clean whether or not the test
// runner passes LSAN_OPTIONS through: the leaks named here belong to system libraries.

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n"
           "leak:libglib-2.0\n"
           "leak:libgobject-2.0\n"
           "leak:libgio-2.0\n"
           "leak:libdbus-1\n"
           "leak:libQt6Core\n"
           "leak:libQt6Gui\n"
           "leak:libQt6Widgets\n"
           "leak:libQt6Svg\n"
           "leak:libfreetype\n";
}

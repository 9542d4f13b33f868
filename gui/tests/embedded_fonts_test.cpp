/*
 * Compares the bytes hack_face returns for three faces with the Hack files under
 * /usr/share/fonts/truetype/hack, so it passes only where identical files are installed.
 */
#include "gui/embedded_fonts.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A file that cannot be opened gives an empty vector, not an error.
std::vector<unsigned char> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(EmbeddedFonts, EachFaceIsTheInstalledFileByteForByte) {
    const struct {
        gui::HackFace face;
        const char* file;
    } cases[] = {
        {gui::HackFace::Regular, "Hack-Regular.ttf"},
        {gui::HackFace::Bold, "Hack-Bold.ttf"},
        {gui::HackFace::Italic, "Hack-Italic.ttf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto expected = read_file(std::string("/usr/share/fonts/truetype/hack/") + c.file);
        // Stops here when the font file is missing or unreadable.
        ASSERT_FALSE(expected.empty());
        const auto bytes = gui::hack_face(c.face);
        // Must come before std::equal, which takes no end for the second range and would read past
        // a shorter file.
        ASSERT_EQ(bytes.size(), expected.size());
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), expected.begin()));
    }
}

} // namespace

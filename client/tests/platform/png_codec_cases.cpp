// The PNG codec on its own: what it writes is what it reads, with straight
// alpha (or without alpha in the RGB form), the side limit holds, and a
// decode of the top rows gives the image's first rows, and a file is read
// only when it is a regular one and closed however its read ends. Files
// from an independent encoder are read in the editor's image-file tests.

#include "platform/png_codec.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/odd_files.h"
#include "support/temporary_folder.h"

namespace vobu {
namespace {

std::vector<uint8_t> randomPixels(uint32_t width, uint32_t height, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    for (auto& byte : rgba) byte = uint8_t(random());
    // Colour under zero alpha must survive: a premultiplying codec loses it.
    for (size_t i = 3; i < rgba.size(); i += 64) rgba[i] = 0;
    return rgba;
}

TEST(PngCodec, RoundTripKeepsStraightAlpha) {
    for (auto [w, h] : {std::pair{1u, 1u}, {7u, 3u}, {128u, 128u}, {300u, 2u}}) {
        const auto rgba = randomPixels(w, h, w * 31 + h);
        std::vector<uint8_t> png;
        ASSERT_TRUE(encodePng(rgba.data(), w, h, png));
        ASSERT_GT(png.size(), 33u);
        EXPECT_EQ(png[24], 8);  // bit depth
        EXPECT_EQ(png[25], 6);  // colour type: RGBA
        PngPixels back;
        ASSERT_TRUE(decodePng(png.data(), png.size(), 4096, back));
        EXPECT_EQ(back.width, w);
        EXPECT_EQ(back.height, h);
        EXPECT_EQ(back.rgba, rgba);
    }
}

TEST(PngCodec, SideLimitIsCheckedOnBothSides) {
    const auto rgba = randomPixels(100, 50, 1);
    std::vector<uint8_t> png;
    ASSERT_TRUE(encodePng(rgba.data(), 100, 50, png));
    PngPixels out;
    EXPECT_TRUE(decodePng(png.data(), png.size(), 100, out));
    EXPECT_FALSE(decodePng(png.data(), png.size(), 99, out));
    EXPECT_TRUE(out.rgba.empty());
    EXPECT_EQ(out.width, 0u);

    const auto tall = randomPixels(50, 100, 2);
    ASSERT_TRUE(encodePng(tall.data(), 50, 100, png));
    EXPECT_FALSE(decodePng(png.data(), png.size(), 99, out));
}

TEST(PngCodec, RefusesNothingAndDamage) {
    PngPixels out;
    EXPECT_FALSE(decodePng(nullptr, 0, 4096, out));
    const uint8_t signatureOnly[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    EXPECT_FALSE(decodePng(signatureOnly, sizeof signatureOnly, 4096, out));
    EXPECT_FALSE(decodePngFile("/nonexistent/vobu/skin.png", 4096, out));

    const auto rgba = randomPixels(16, 16, 3);
    std::vector<uint8_t> png;
    ASSERT_TRUE(encodePng(rgba.data(), 16, 16, png));
    // Cuts inside the image data (a file short of only its IEND still holds every pixel).
    for (size_t cut : {size_t(20), png.size() / 2, png.size() - 40}) {
        EXPECT_FALSE(decodePng(png.data(), cut, 4096, out)) << cut;
    }
    std::vector<uint8_t> flipped = png;
    flipped[png.size() / 2] ^= 0x40;  // inside the image data: its CRC no longer matches
    EXPECT_FALSE(decodePng(flipped.data(), flipped.size(), 4096, out));

    EXPECT_FALSE(encodePng(rgba.data(), 0, 16, png));
    EXPECT_FALSE(encodePng(nullptr, 16, 16, png));
}

TEST(PngCodec, RgbFormDropsTheAlpha) {
    const auto rgba = randomPixels(9, 4, 4);
    std::vector<uint8_t> png;
    ASSERT_TRUE(encodePngRgb(rgba.data(), 9, 4, png));
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png[24], 8);  // bit depth
    EXPECT_EQ(png[25], 2);  // colour type: RGB
    PngPixels back;
    ASSERT_TRUE(decodePng(png.data(), png.size(), 4096, back));
    std::vector<uint8_t> opaque = rgba;
    for (size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
    EXPECT_EQ(back.rgba, opaque);
    EXPECT_FALSE(encodePngRgb(rgba.data(), 9, 0, png));
    EXPECT_FALSE(encodePngRgb(nullptr, 9, 4, png));
}

TEST(PngCodec, TopRowsAreTheImagesFirstRows) {
    const auto rgba = randomPixels(70, 40, 5);
    std::vector<uint8_t> png;
    ASSERT_TRUE(encodePng(rgba.data(), 70, 40, png));
    struct Case {
        uint32_t maxRows;
        uint32_t rows;
    } const cases[] = {{1, 1}, {39, 39}, {40, 40}, {64, 40}, {UINT32_MAX, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxRows);
        PngPixels top;
        ASSERT_TRUE(decodePngTop(png.data(), png.size(), 4096, c.maxRows, 0, top));
        EXPECT_EQ(top.width, 70u);
        EXPECT_EQ(top.height, c.rows);
        EXPECT_EQ(top.rgba, std::vector<uint8_t>(rgba.begin(), rgba.begin() + 70 * 4 * c.rows));
    }
    PngPixels out;
    EXPECT_FALSE(decodePngTop(png.data(), png.size(), 4096, 0, 0, out));
    // The header's sides are checked as for a whole decode, however few rows are wanted.
    EXPECT_FALSE(decodePngTop(png.data(), png.size(), 69, 1, 0, out));
    EXPECT_TRUE(out.rgba.empty());
    // Rows the data does not hold fail even when they are not wanted whole.
    EXPECT_FALSE(decodePngTop(png.data(), 60, 4096, 40, 0, out));
}

// A folder of its own for each test, removed with everything in it.
using PngFile = testing::TemporaryFolder;

// Whatever the player chooses to import, only a regular file is read: a
// FIFO is not waited on and a device not read without end, each refused at
// once with the reason in the log.
TEST_F(PngFile, IsReadOnlyWhenItIsARegularFile) {
    const auto rgba = randomPixels(5, 7, 6);
    std::vector<uint8_t> png;
    ASSERT_TRUE(encodePng(rgba.data(), 5, 7, png));
    { std::ofstream(at("skin.png"), std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size()); }
    ASSERT_EQ(::symlink("skin.png", at("to-skin.png").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/zero", at("zero.png").c_str()), 0);
    ASSERT_EQ(::mkdir(at("folder.png").c_str(), 0755), 0);
    // One byte past the limit for 1 x 1 images: 9 bytes of rows and the
    // 64 MiB of other chunks. Sparse, so it takes no room on the disk.
    { std::ofstream(at("large.png"), std::ios::binary); }
    ASSERT_EQ(::truncate(at("large.png").c_str(), (64 << 20) + 10), 0);
    testing::Fifo fifo(at("fifo.png"));
    ASSERT_TRUE(fifo.made());
    struct Case {
        const char* name;
        uint32_t maxSide;
        const char* refusal;  // what the log says after the path; none when it decodes
    };
    const Case cases[] = {
        {"skin.png", 4096, nullptr},
        {"to-skin.png", 4096, nullptr},
        {"fifo.png", 4096, "is no regular file"},
        {"zero.png", 4096, "is no regular file"},
        {"folder.png", 4096, "is no regular file"},
        {"missing.png", 4096, "cannot be opened (No such file or directory)"},
        {"large.png", 1, "is larger than 67108873 bytes"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        testing::LogCapture log;
        PngPixels out;
        EXPECT_EQ(decodePngFile(at(k.name), k.maxSide, out), k.refusal == nullptr);
        if (k.refusal == nullptr) {
            EXPECT_EQ(out.rgba, rgba);
            EXPECT_TRUE(log.lines.empty());
        } else {
            EXPECT_TRUE(out.rgba.empty());
            EXPECT_EQ(log.lines, std::vector<std::string>{at(k.name) + " is not read as PNG: it " + k.refusal});
        }
    }
    EXPECT_FALSE(fifo.waitedOn()) << "the read waited for a writer";
}

size_t openDescriptors() {
    return size_t(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

// However a file read ends, the file is closed again: one left open would
// stay open, and hold the file, for the rest of the session.
TEST_F(PngFile, IsClosedHoweverTheReadEnds) {
    const auto rgba = randomPixels(5, 7, 7);
    std::vector<uint8_t> png;
    ASSERT_TRUE(encodePng(rgba.data(), 5, 7, png));
    const std::string bytes(png.begin(), png.end());
    testing::put(at("skin.png"), bytes);
    testing::put(at("cut.png"), bytes.substr(0, bytes.size() / 2));
    testing::put(at("text.png"), "This is a text file with a .png name.\n");
    testing::put(at("large.png"), bytes);
    ASSERT_EQ(::truncate(at("large.png").c_str(), (64 << 20) + 10), 0);  // past the limit for 1 x 1
    struct Case {
        const char* name;
        uint32_t maxSide;
        bool decodes;
    };
    for (const Case& k : {Case{"skin.png", 4096, true},
                          {"skin.png", 4, false},
                          {"cut.png", 4096, false},
                          {"text.png", 4096, false},
                          {"large.png", 1, false},
                          {"missing.png", 4096, false}}) {
        SCOPED_TRACE(k.name);
        testing::LogCapture quiet;
        const size_t before = openDescriptors();
        PngPixels out;
        EXPECT_EQ(decodePngFile(at(k.name), k.maxSide, out), k.decodes);
        EXPECT_EQ(openDescriptors(), before);
    }
}

}  // namespace
}  // namespace vobu

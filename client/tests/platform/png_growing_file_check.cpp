// A file that another program extends while Import reads it must end at
// the size limit, just as one that was too large at the open does: a file
// of skipped chunks over holes, which cost no disk, would otherwise keep
// the window reading for as long as the file system lets it grow. This
// executable replaces read(2) with a wrapper that grows the watched file on
// the first read of it, after the decoder opened it and checked its size
// but before a byte of it is read, and counts what is read of it. It cannot
// run under the sanitizers, which replace read themselves.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "platform/png_codec.h"
#include "support/log_capture.h"
#include "support/temporary_folder.h"

namespace {

// The file watched, by device and inode; none while st_ino is 0.
struct stat watched {};
std::function<void()> growOnFirstRead;
uint64_t bytesReadOfWatched = 0;

bool isWatched(int fd) {
    struct stat info {};
    return watched.st_ino != 0 && ::fstat(fd, &info) == 0 && info.st_dev == watched.st_dev &&
           info.st_ino == watched.st_ino;
}

}  // namespace

extern "C" ssize_t read(int fd, void* data, size_t length) {
    const bool ofWatched = isWatched(fd);
    if (ofWatched && growOnFirstRead) {
        const std::function<void()> grow = std::move(growOnFirstRead);
        growOnFirstRead = nullptr;
        grow();
    }
    const ssize_t got = ::syscall(SYS_read, fd, data, length);
    if (ofWatched && got > 0) bytesReadOfWatched += uint64_t(got);
    return got;
}

namespace vobu {
namespace {

std::string bigEndian(uint32_t value) {
    std::string bytes;
    for (int shift = 24; shift >= 0; shift -= 8) bytes += char((value >> shift) & 0xFF);
    return bytes;
}

// Appends to `fd` `count` private chunks of `length` zero bytes, each whole
// with its CRC, so that a decoder skips one after another; only their
// headers and CRCs are written, the data stays holes.
void appendSkippedChunks(int fd, uint32_t length, int count) {
    const std::string type = "vbJk";
    const std::vector<Bytef> zeros(length, 0);
    uLong crc = ::crc32(0, reinterpret_cast<const Bytef*>(type.data()), uInt(type.size()));
    crc = ::crc32(crc, zeros.data(), uInt(zeros.size()));
    const std::string start = bigEndian(length) + type;
    const std::string end = bigEndian(uint32_t(crc));
    for (int i = 0; i < count; ++i) {
        const off_t at = ::lseek(fd, 0, SEEK_END);
        ASSERT_EQ(::pwrite(fd, start.data(), start.size(), at), ssize_t(start.size()));
        ASSERT_EQ(::pwrite(fd, end.data(), end.size(), at + off_t(start.size()) + length), ssize_t(end.size()));
    }
}

using PngGrowingFile = testing::TemporaryFolder;

TEST_F(PngGrowingFile, IsReadNoFurtherThanTheLimit) {
    // For 64 x 64 images: 64 rows of a filter byte and 512 bytes, a 64th
    // more, and the 64 MiB that other chunks may take.
    constexpr uint64_t kLimit = 64 * 513 + 64 * 513 / 64 + (64u << 20);
    constexpr uint32_t kChunk = 1u << 20;
    // The signature and the header chunk of a 64 x 64 image, as Pillow
    // wrote them, then one skipped chunk: far below the limit at the open.
    const std::string header =
        testing::slurp(std::string(VOBU_SOURCE_DIR) + "/client/tests/editor/fixtures/png/rgba_64x64.png").substr(0, 33);
    ASSERT_EQ(header.size(), 33u);
    const std::string path = at("growing.png");
    testing::put(path, header);
    const int writer = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    appendSkippedChunks(writer, kChunk, 1);
    ASSERT_EQ(::stat(path.c_str(), &watched), 0);
    ASSERT_LT(uint64_t(watched.st_size), kLimit);
    // Once open, it grows to twice the limit: chunk after chunk to skip.
    bool grown = false;
    growOnFirstRead = [&] {
        appendSkippedChunks(writer, kChunk, 2 * int(kLimit / (kChunk + 12)));
        grown = true;
    };
    bytesReadOfWatched = 0;

    testing::LogCapture log;
    PngPixels out;
    EXPECT_FALSE(decodePngFile(path, 64, out));
    watched = {};
    growOnFirstRead = nullptr;
    ::close(writer);

    ASSERT_TRUE(grown) << "the file was not read, or not through read(2)";
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    ASSERT_GT(uint64_t(after.st_size), 2 * kLimit - (kChunk + 12));
    EXPECT_LE(bytesReadOfWatched, kLimit);
    EXPECT_GT(bytesReadOfWatched, kLimit - (kChunk + 12)) << "it stopped before the limit, for another reason";
    EXPECT_TRUE(out.rgba.empty());
    EXPECT_EQ(log.lines, std::vector<std::string>{path + " is not read as PNG: it grew past " + std::to_string(kLimit) +
                                                  " bytes while it was read"});
}

}  // namespace
}  // namespace vobu

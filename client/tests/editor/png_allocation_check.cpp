// A file whose header claims 60000 x 60000 pixels (14.4 GB decoded) must be
// refused from its header, before any large allocation; a large file that is
// no image must be refused without being held in memory; and an import that
// runs out of memory must be refused, not end the game. This executable
// replaces malloc with a wrapper that notes the largest single request and
// can make large requests fail, so the tests see what the decoder and
// libspng ask for and what they do without it. It cannot run under the
// sanitizers, which replace malloc themselves.

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "editor/png_files.h"
#include "support/log_capture.h"
#include "support/temporary_folder.h"

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void __libc_free(void* pointer);
}

namespace {

std::atomic<size_t> largestRequest{0};
// Requests above this many bytes fail, as they do when memory runs out.
std::atomic<size_t> refusedAbove{SIZE_MAX};

// Notes the request; false when it is to fail.
bool granted(size_t size) {
    size_t seen = largestRequest.load(std::memory_order_relaxed);
    while (size > seen && !largestRequest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {}
    if (size > refusedAbove.load(std::memory_order_relaxed)) {
        errno = ENOMEM;
        return false;
    }
    return true;
}

}  // namespace

extern "C" {
void* malloc(size_t size) { return granted(size) ? __libc_malloc(size) : nullptr; }
void* calloc(size_t count, size_t size) {
    const size_t total = size != 0 && count > SIZE_MAX / size ? SIZE_MAX : count * size;
    return granted(total) ? __libc_calloc(count, size) : nullptr;
}
void* realloc(void* pointer, size_t size) { return granted(size) ? __libc_realloc(pointer, size) : nullptr; }
void free(void* pointer) { __libc_free(pointer); }
}

namespace vobu {
namespace {

std::string fixture(const char* name) {
    return std::string(VOBU_SOURCE_DIR) + "/client/tests/editor/fixtures/png/" + name;
}

size_t largestDuringRead(const std::string& path, bool& read) {
    const ImageFileCalls calls = systemImageFileCalls();
    largestRequest = 0;
    RgbaImage image;
    read = readImageFile(path, image, calls);
    return largestRequest.load();
}

TEST(PngAllocation, HugeHeaderIsRefusedBeforeAnyLargeAllocation) {
    bool read = true;
    const size_t largest = largestDuringRead(fixture("huge_header_60000.png"), read);
    EXPECT_FALSE(read);
    EXPECT_LT(largest, size_t(1) << 20) << "a 60000-pixel row alone is 240 KB; the image 14.4 GB";
}

TEST(PngAllocation, TheWrapperSeesTheDecodersAllocations) {
    bool read = false;
    // 5000 x 10 is refused too, by its width.
    EXPECT_LT(largestDuringRead(fixture("wide_5000x10.png"), read), size_t(1) << 20);
    EXPECT_FALSE(read);
    // A 64 x 64 image needs its 16 KiB of pixels: the wrapper must notice.
    EXPECT_GE(largestDuringRead(fixture("rgba_64x64.png"), read), size_t(64 * 64 * 4));
    EXPECT_TRUE(read);
}

// A chunk's length and type, as a file holds them before the chunk's data.
std::string chunkStart(uint32_t length, const char* type) {
    std::string bytes;
    for (int shift = 24; shift >= 0; shift -= 8) bytes += char((length >> shift) & 0xFF);
    return bytes + type;
}

using PngAllocationFile = testing::TemporaryFolder;

// The decoder reads a file as it goes, so a large file that is no image is
// never held in memory: one that is no PNG, or whose chunks go wrong after a
// sound header, is refused after its first bytes, a chunk longer than
// libspng keeps is refused by its length, one it skips is read through a
// small buffer, and a file larger than any 4096 x 4096 PNG is refused before
// it is read. Each is 200 MB or more, made of holes past its first bytes so
// that it takes no room on the disk.
TEST_F(PngAllocationFile, LargeFilesThatAreNoImageAreNeverHeld) {
    // The signature and the header chunk of a 64 x 64 image, as Pillow wrote them.
    const std::string header = testing::slurp(fixture("rgba_64x64.png")).substr(0, 33);
    struct Case {
        const char* name;
        std::string start;
        off_t size;
    };
    const Case cases[] = {
        {"holes.png", "", 200'000'000},
        {"text.png", "This is a text file with a .png name.\n", 200'000'000},
        {"header-then-holes.png", header, 200'000'000},
        {"header-then-junk.png", header + std::string(100'000, 'Z'), 200'000'000},
        {"header-then-long-text.png", header + chunkStart(199'000'000, "tEXt"), 200'000'000},
        {"header-then-long-data.png", header + chunkStart(199'000'000, "IDAT"), 200'000'000},
        {"header-then-skipped-chunk.png", header + chunkStart(199'000'000, "vbJk"), 200'000'000},
        {"larger-than-any-image.png", header, 300'000'000},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        testing::put(at(k.name), k.start);
        ASSERT_EQ(::truncate(at(k.name).c_str(), k.size), 0);
        bool read = true;
        EXPECT_LT(largestDuringRead(at(k.name), read), size_t(1) << 20) << "the file was held in memory";
        EXPECT_FALSE(read);
    }
}

// Memory runs out above `bytes` while this lives.
class MemoryShortAbove {
public:
    explicit MemoryShortAbove(size_t bytes) { refusedAbove = bytes; }
    ~MemoryShortAbove() { refusedAbove = SIZE_MAX; }
    MemoryShortAbove(const MemoryShortAbove&) = delete;
    MemoryShortAbove& operator=(const MemoryShortAbove&) = delete;
};

// Loads `file` through the Import's open dialog and takes the result.
std::string importStatus(const std::string& file) {
    ImageFileCalls calls = systemImageFileCalls();
    calls.dialog = [file](const FileDialogRequest&, std::string& path) {
        path = file;
        return true;
    };
    startImageSupportWith(std::move(calls));
    loadPngFile();
    RgbaImage image;
    std::string status = "nothing taken";
    takeLoadedPng(image, status);
    startImageSupportWith(ImageFileCalls{});
    return status;
}

// An import there is no memory for is refused as a file that cannot be
// read, with why in the log; the exception of a failed allocation would end
// the game and lose the character being edited. Each image has 4 MiB of
// pixels, one read row by row and one interlaced and decoded whole; what
// libspng needs besides stays far below the 1 MiB left.
TEST(PngAllocation, AnImportThereIsNoMemoryForIsRefusedAndLogged) {
    for (const char* name : {"plain_1024x1024.png", "interlaced_1024x1024.png"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(importStatus(fixture(name)), "") << "with memory to spare it is read";
        testing::LogCapture log;
        std::string status;
        {
            MemoryShortAbove shortage(size_t(1) << 20);
            status = importStatus(fixture(name));
        }
        EXPECT_EQ(status, kPngCannotRead);
        EXPECT_EQ(log.lines,
                  std::vector<std::string>{fixture(name) + " is not read as PNG: there is not enough memory for its "
                                                           "1024 x 1024 pixels"});
    }
}

}  // namespace
}  // namespace vobu

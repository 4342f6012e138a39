#include "platform/png_codec.h"

#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include <spng.h>

#include "platform/atomic_file.h"

namespace vobu {
namespace {

// Ancillary chunks (text, colour profiles) are kept in memory while the
// image is read; a few MiB covers every real file. The total must not be
// below the single-chunk limit.
constexpr size_t kMaxChunkBytes = 16u << 20;
constexpr size_t kMaxCachedChunkBytes = 64u << 20;

struct ContextFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Context = std::unique_ptr<spng_ctx, ContextFree>;

// The largest file read for an image of at most maxSide x maxSide pixels.
// The decoder reads the file as it goes and libspng's chunk limits bound
// what it keeps, so this bounds time, not memory: a file of skipped chunks
// could otherwise hold the window for as long as it takes to read terabytes
// (of holes, which cost no disk). Its image data is largest as 16-bit RGBA
// stored without compression: a filter byte and 8 bytes a pixel on every
// row. Deflate's stored blocks add 5 bytes in 65535 and every chunk 12
// bytes, so a 64th more covers any encoder that writes chunks of 1 KiB or
// more (they write 8 KiB and up); the other chunks may add as much as the
// decoder keeps of them. For 4096 x 4096 that is 128 + 2 + 64 MiB, about
// 194 MiB. A side above 2^24 pixels reads as far as one of 2^24 (2 PiB, more
// than any memory holds), which keeps the figure within 64 bits. The limit
// holds for what is read, not only for the size at the open: another
// program may extend the file while the decoder reads it.
uint64_t maxFileBytes(uint32_t maxSide) {
    const uint64_t side = std::min<uint64_t>(maxSide, 1u << 24);
    const uint64_t rows = side * (1 + side * 8);
    return rows + rows / 64 + kMaxCachedChunkBytes;
}

// Why a file could not be opened, for the log. The name is looked at once
// more for it, so a file changed in between is described as it is now.
std::string unopenedReason(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::string("cannot be opened (") + std::strerror(errno) + ")";
    }
    return S_ISREG(info.st_mode) ? "cannot be read" : "is no regular file";
}

void logUnread(const std::string& path, const std::string& reason) {
    SDL_Log("%s is not read as PNG: it %s", path.c_str(), reason.c_str());
}

// libspng asks a file for a few bytes at a time (a chunk's header, its CRC);
// through a buffer of this size a large image takes a sixteenth of the
// reads that a 4 KiB buffer would.
constexpr size_t kFileBufferBytes = 64u << 10;

// A file as the decoder reads it: through a buffer, and never more than
// `limit` bytes in all. The size was checked at the open, but another
// program may go on writing to the file while it is read; counted here, a
// file that grows past the limit ends there like one that was too large at
// the open, and neither holds the window.
class LimitedFileReader {
public:
    // Takes the open descriptor `fd` and closes it when done. Without a
    // buffer (there was no memory for one) each request reads on its own.
    LimitedFileReader(int fd, uint64_t limit, std::unique_ptr<uint8_t[]> buffer)
        : fd_(fd), limit_(limit), buffer_(std::move(buffer)), capacity_(buffer_ ? kFileBufferBytes : 0) {}
    ~LimitedFileReader() { ::close(fd_); }
    LimitedFileReader(const LimitedFileReader&) = delete;
    LimitedFileReader& operator=(const LimitedFileReader&) = delete;

    // libspng's read callback: all `length` bytes, or SPNG_IO_EOF at the
    // file's end, or SPNG_IO_ERROR when the read fails or would pass the limit.
    static int read(spng_ctx*, void* reader, void* dest, size_t length) {
        return static_cast<LimitedFileReader*>(reader)->take(static_cast<uint8_t*>(dest), length);
    }

    // The decoder asked for more than the limit.
    bool ranPastLimit() const { return ranPastLimit_; }

private:
    int take(uint8_t* dest, size_t length) {
        if (length > limit_ - taken_) {
            return pastTheLimit();
        }
        taken_ += length;
        while (length > 0) {
            if (begin_ == end_) {
                // A request the buffer cannot hold goes straight to its place.
                if (length >= capacity_) {
                    return readExactly(dest, length);
                }
                const int filled = refill();
                if (filled != 0) {
                    return filled;
                }
            }
            const size_t part = std::min(length, end_ - begin_);
            std::memcpy(dest, buffer_.get() + begin_, part);
            begin_ += part;
            dest += part;
            length -= part;
        }
        return 0;
    }

    // A file no larger than the limit simply ends first; only one that grew
    // past it since the open is cut off there.
    int pastTheLimit() {
        struct stat info {};
        if (::fstat(fd_, &info) == 0 && uint64_t(info.st_size) <= limit_) {
            return SPNG_IO_EOF;
        }
        ranPastLimit_ = true;
        return SPNG_IO_ERROR;
    }

    // Never reads past the limit: whatever the decoder asks for within it
    // lies before it, so what is read ahead for the buffer stops there.
    int refill() {
        const size_t most = size_t(std::min<uint64_t>(capacity_, limit_ - fromFile_));
        begin_ = 0;
        end_ = 0;
        return readSome(buffer_.get(), most, end_);
    }

    int readExactly(uint8_t* dest, size_t length) {
        while (length > 0) {
            size_t got = 0;
            const int result = readSome(dest, length, got);
            if (result != 0) {
                return result;
            }
            dest += got;
            length -= got;
        }
        return 0;
    }

    // One read of at most `most` (at least 1) bytes, retried when interrupted.
    int readSome(uint8_t* into, size_t most, size_t& got) {
        for (;;) {
            const ssize_t read = ::read(fd_, into, most);
            if (read > 0) {
                got = size_t(read);
                fromFile_ += got;
                return 0;
            }
            if (read == 0) {
                return SPNG_IO_EOF;
            }
            if (errno != EINTR) {
                return SPNG_IO_ERROR;
            }
        }
    }

    int fd_;
    uint64_t limit_;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t capacity_;
    // Bytes handed to the decoder, and bytes read from the file: the
    // difference waits in the buffer between begin_ and end_.
    uint64_t taken_ = 0;
    uint64_t fromFile_ = 0;
    size_t begin_ = 0;
    size_t end_ = 0;
    bool ranPastLimit_ = false;
};

// The regular file `path` opened for the decoder, or -1, with why in the
// log. Its size is known from the open, so a file larger than any image
// within the limit is refused without a byte read.
int openForDecoding(const std::string& path, uint64_t limit) {
    FileIdentity opened;
    const int fd = openRegularFileForReading(path, opened);
    if (fd < 0) {
        logUnread(path, unopenedReason(path));
    } else if (opened.size > limit) {
        ::close(fd);
        logUnread(path, "is larger than " + std::to_string(limit) + " bytes");
        return -1;
    }
    return fd;
}

Context decoderFor(uint32_t maxSide) {
    Context ctx(spng_ctx_new(0));
    if (ctx && (spng_set_image_limits(ctx.get(), maxSide, maxSide) != 0 ||
                spng_set_chunk_limits(ctx.get(), kMaxChunkBytes, kMaxCachedChunkBytes) != 0)) {
        ctx.reset();
    }
    return ctx;
}

// What a decode may keep, and what its log lines call the image.
struct DecodeRequest {
    uint32_t maxSide = 0;
    uint32_t maxRows = 0;
    uint64_t maxInterlacedBytes = 0;
    const char* source = "";
};

// An image that does not fit in the memory left is refused like any other
// that cannot be read, whether libspng or the pixels ran short: the game
// goes on, and the log says why a file that looked fine was not read.
void logIfOutOfMemory(int result, const DecodeRequest& request, const spng_ihdr& header) {
    if (result != SPNG_EMEM) {
        return;
    }
    if (header.width == 0) {
        SDL_Log("%s is not read as PNG: there is not enough memory", request.source);
        return;
    }
    SDL_Log("%s is not read as PNG: there is not enough memory for its %u x %u pixels", request.source, header.width,
            header.height);
}

int decodeWhole(spng_ctx* ctx, size_t bytes, std::vector<uint8_t>& rgba) {
    rgba.resize(bytes);
    return spng_decode_image(ctx, rgba.data(), rgba.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
}

// Row by row through a small buffer that stays in the cache, appended to
// the image: the image's memory is written once instead of being zeroed
// first, a sixth of a large import. Only the first `rows` of the `height`
// rows are decoded.
int decodeRows(spng_ctx* ctx, uint32_t width, uint32_t height, uint32_t rows, std::vector<uint8_t>& rgba) {
    const int started = spng_decode_image(ctx, nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE);
    if (started != 0) {
        return started;
    }
    std::vector<uint8_t> row(size_t(width) * 4);
    rgba.reserve(row.size() * rows);
    for (uint32_t y = 0; y < rows; ++y) {
        const int result = spng_decode_row(ctx, row.data(), row.size());
        // The last row ends the image; an end any earlier is a short image.
        const bool last = y + 1 == height;
        if (result != 0 && !(last && result == SPNG_EOI)) {
            return result;
        }
        rgba.insert(rgba.end(), row.begin(), row.end());
    }
    return 0;
}

// The pixels are the one large allocation of a decode.
int decodePixels(spng_ctx* ctx, const spng_ihdr& header, uint32_t rows, std::vector<uint8_t>& rgba) {
    try {
        return header.interlace_method != SPNG_INTERLACE_NONE
                   ? decodeWhole(ctx, size_t(header.width) * header.height * 4, rgba)
                   : decodeRows(ctx, header.width, header.height, rows, rgba);
    } catch (const std::bad_alloc&) {
        return SPNG_EMEM;
    }
}

// The header, read and checked against the request before any pixel memory
// is taken.
bool readHeader(spng_ctx* ctx, const DecodeRequest& request, spng_ihdr& header) {
    const int result = spng_get_ihdr(ctx, &header);
    if (result != 0) {
        logIfOutOfMemory(result, request, header);
        return false;
    }
    if (header.width < 1 || header.width > request.maxSide || header.height < 1 || header.height > request.maxSide) {
        return false;
    }
    const uint64_t bytes = uint64_t(header.width) * header.height * 4;
    size_t decodedBytes = 0;
    if (spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &decodedBytes) != 0 || decodedBytes != bytes) {
        return false;
    }
    const bool interlaced = header.interlace_method != SPNG_INTERLACE_NONE;
    return !interlaced || bytes <= request.maxInterlacedBytes;
}

// The source is already attached to the context. At most `maxRows` rows
// are kept; an interlaced image is decoded whole first, within
// `maxInterlacedBytes`. Nothing is thrown: a lack of memory is a refusal.
bool decodeFrom(spng_ctx* ctx, const DecodeRequest& request, PngPixels& out) {
    spng_ihdr header{};
    if (!readHeader(ctx, request, header)) {
        return false;
    }
    const uint32_t rows = std::min(header.height, request.maxRows);
    std::vector<uint8_t> rgba;
    const int result = decodePixels(ctx, header, rows, rgba);
    if (result != 0) {
        logIfOutOfMemory(result, request, header);
        return false;
    }
    rgba.resize(size_t(header.width) * rows * 4);  // fewer rows: never allocates
    out.width = header.width;
    out.height = rows;
    out.rgba = std::move(rgba);
    return true;
}

bool encode(const uint8_t* pixels, uint32_t width, uint32_t height, uint8_t colorType, size_t bytes,
            std::vector<uint8_t>& png) {
    Context ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx || spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1) != 0) {
        return false;
    }
    spng_ihdr header{};
    header.width = width;
    header.height = height;
    header.bit_depth = 8;
    header.color_type = colorType;
    if (spng_set_ihdr(ctx.get(), &header) != 0 ||
        spng_encode_image(ctx.get(), pixels, bytes, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0) {
        return false;
    }
    size_t length = 0;
    int error = 0;
    std::unique_ptr<void, decltype(&std::free)> buffer(spng_get_png_buffer(ctx.get(), &length, &error), &std::free);
    if (!buffer || error != 0) {
        return false;
    }
    const auto* begin = static_cast<const uint8_t*>(buffer.get());
    png.assign(begin, begin + length);
    return true;
}

}  // namespace

bool decodePng(const uint8_t* data, size_t size, uint32_t maxSide, PngPixels& out) {
    return decodePngTop(data, size, maxSide, UINT32_MAX, UINT64_MAX, out);
}

bool decodePngTop(const uint8_t* data, size_t size, uint32_t maxSide, uint32_t maxRows, uint64_t maxInterlacedBytes,
                  PngPixels& out) {
    out = PngPixels{};
    Context ctx = decoderFor(maxSide);
    if (!ctx || data == nullptr || maxRows == 0 || spng_set_png_buffer(ctx.get(), data, size) != 0) {
        return false;
    }
    return decodeFrom(ctx.get(), {maxSide, maxRows, maxInterlacedBytes, "The image data"}, out);
}

// Read as the client's own files are: the player may have chosen a FIFO, a
// device or a folder, and waiting on one or reading one without end would
// freeze the window. Only a regular file (behind a link, its target) is
// opened, and the open never waits. The decoder then reads it as it goes, so
// a file that is no PNG, or whose chunks are broken, ends after its first
// bytes, and nothing holds the file's bytes beside the image; one that grows
// while it is read ends at the limit.
bool decodePngFile(const std::string& path, uint32_t maxSide, PngPixels& out) {
    out = PngPixels{};
    const uint64_t limit = maxFileBytes(maxSide);
    const int fd = openForDecoding(path, limit);
    if (fd < 0) {
        return false;
    }
    // Made before the decoder, which reads from it but does not own it, so
    // that it is closed after the decoder is freed.
    LimitedFileReader reader(fd, limit, std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[kFileBufferBytes]));
    const Context ctx = decoderFor(maxSide);
    if (!ctx || spng_set_png_stream(ctx.get(), LimitedFileReader::read, &reader) != 0) {
        return false;
    }
    const bool decoded = decodeFrom(ctx.get(), {maxSide, UINT32_MAX, UINT64_MAX, path.c_str()}, out);
    if (reader.ranPastLimit()) {
        out = PngPixels{};
        logUnread(path, "grew past " + std::to_string(limit) + " bytes while it was read");
        return false;
    }
    return decoded;
}

bool encodePng(const uint8_t* rgba, uint32_t width, uint32_t height, std::vector<uint8_t>& png) {
    png.clear();
    if (rgba == nullptr || width == 0 || height == 0) {
        return false;
    }
    return encode(rgba, width, height, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, size_t(width) * height * 4, png);
}

bool encodePngRgb(const uint8_t* rgba, uint32_t width, uint32_t height, std::vector<uint8_t>& png) {
    png.clear();
    if (rgba == nullptr || width == 0 || height == 0) {
        return false;
    }
    const size_t pixels = size_t(width) * height;
    std::vector<uint8_t> rgb(pixels * 3);
    for (size_t i = 0; i < pixels; ++i) {
        std::copy_n(rgba + i * 4, 3, rgb.data() + i * 3);
    }
    return encode(rgb.data(), width, height, SPNG_COLOR_TYPE_TRUECOLOR, rgb.size(), png);
}

}  // namespace vobu

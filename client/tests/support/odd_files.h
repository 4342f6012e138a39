#pragma once
// What a user's folder may hold besides plain files, for the tests of the
// code that reads and keeps the client's own files: a FIFO that catches a
// reader or a writer waiting on it, the table of odd entries at a name, a
// file system without hard links, a disk that fills up part of the way
// through a write, and flushes or closes that fail.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/atomic_file.h"
#include "support/temporary_folder.h"

namespace vobu::testing {

// A FIFO under `path` for the test's lifetime. A reader or a writer that
// opens it waits for the other end; after a few seconds of that the
// watchdog comes as the other end and lets it go, and `waitedOn` tells the
// test, so that the fault fails the test by name instead of hanging it. A
// writer it let go finds its bytes read, never a broken pipe.
class Fifo {
public:
    explicit Fifo(std::string path) : path_(std::move(path)) {
        made_ = ::mkfifo(path_.c_str(), 0644) == 0;
        watchdog_ = std::thread([this] { watch(); });
    }
    ~Fifo() {
        done_ = true;
        watchdog_.join();
    }
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;

    bool made() const { return made_; }
    bool waitedOn() const { return waited_; }

private:
    void watch() {
        using namespace std::chrono;
        const auto patience = steady_clock::now() + seconds(3);
        int drained = -1;  // the read end held for a writer that was let go
        while (!done_) {
            std::this_thread::sleep_for(milliseconds(20));
            if (drained >= 0) {
                char sink[4096];
                while (::read(drained, sink, sizeof sink) > 0) {}
                continue;
            }
            if (steady_clock::now() < patience) continue;
            // Each end opens without waiting only while the other end is
            // there; the FIFO may be gone or kept under another name by
            // then, which is no one waiting.
            int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                waited_ = true;
                ::close(fd);
                continue;
            }
            fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) continue;
            char first = 0;
            // No writer gives the end of the file; a writer that has not
            // written yet gives EAGAIN.
            if (::read(fd, &first, 1) != 0) {
                waited_ = true;
                drained = fd;
            } else {
                ::close(fd);
            }
        }
        if (drained >= 0) ::close(drained);
    }

    std::string path_;
    bool made_ = false;
    std::atomic<bool> done_{false};
    std::atomic<bool> waited_{false};
    std::thread watchdog_;
};

// What may have a name where the client looks for or makes a file of its
// own: the tests of every such name go through this one table, so that
// none of them misses a kind.
enum class OddEntry {
    Leftover,       // a regular file, longer than anything written there
    Fifo,           // a reader or a writer opening it would wait for good
    LinkToAFile,    // a file outside the folder, which must stay as it is
    DanglingLink,   // pointing to a name nothing has, which must stay unmade
    LinkToDevNull,  // a device
    Folder,         // not empty, so it cannot be removed or renamed over
};
inline constexpr OddEntry kOddEntries[] = {OddEntry::Leftover,     OddEntry::Fifo,          OddEntry::LinkToAFile,
                                           OddEntry::DanglingLink, OddEntry::LinkToDevNull, OddEntry::Folder};

inline const char* describe(OddEntry kind) {
    static const char* const names[] = {"a leftover",          "a FIFO",  "a link to a file outside", "a dangling link",
                                        "a link to /dev/null", "a folder"};
    return names[int(kind)];
}

// One odd entry at `path` for the object's lifetime. Links point at
// `outside`: LinkToAFile at that file, which the object makes, and
// DanglingLink at `outside` + ".made", which nothing may make.
class OddEntryAt {
public:
    OddEntryAt(OddEntry kind, std::string path, std::string outside)
        : kind_(kind), path_(std::move(path)), outside_(std::move(outside)) {
        switch (kind_) {
            case OddEntry::Leftover:
                put(path_, std::string(5000, 'l'));
                made_ = there();
                break;
            case OddEntry::Fifo:
                fifo_ = std::make_unique<Fifo>(path_);
                break;
            case OddEntry::LinkToAFile:
                put(outside_, kOutsideBytes);
                made_ = ::symlink(outside_.c_str(), path_.c_str()) == 0;
                break;
            case OddEntry::DanglingLink:
                made_ = ::symlink((outside_ + ".made").c_str(), path_.c_str()) == 0;
                break;
            case OddEntry::LinkToDevNull:
                made_ = ::symlink("/dev/null", path_.c_str()) == 0;
                break;
            case OddEntry::Folder:
                made_ = std::filesystem::create_directories(path_ + "/in-the-way");
                break;
        }
        if (fifo_) made_ = fifo_->made();
    }
    ~OddEntryAt() {
        fifo_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
        std::filesystem::remove(outside_, ignored);
    }
    OddEntryAt(const OddEntryAt&) = delete;
    OddEntryAt& operator=(const OddEntryAt&) = delete;

    bool made() const { return made_; }
    std::string what() const { return std::string(describe(kind_)) + " at " + path_; }
    // Nothing was done through it: no FIFO waited on, no link followed.
    bool untouched() const {
        if (fifo_ && fifo_->waitedOn()) return false;
        std::error_code ignored;
        if (std::filesystem::exists(std::filesystem::symlink_status(outside_ + ".made", ignored))) return false;
        return kind_ != OddEntry::LinkToAFile || slurp(outside_) == kOutsideBytes;
    }
    // It still has its name.
    bool there() const {
        struct stat info {};
        return ::lstat(path_.c_str(), &info) == 0;
    }

private:
    static constexpr const char* kOutsideBytes = "not the client's";

    OddEntry kind_;
    std::string path_;
    std::string outside_;
    bool made_ = false;
    std::unique_ptr<Fifo> fifo_;
};

inline bool isFifo(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

inline bool isSymlinkTo(const std::string& path, const std::string& target) {
    char buffer[256];
    ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer);
    return length >= 0 && std::string(buffer, size_t(length)) == target;
}

// The calls of a file system that refuses hard links (vfat, exFAT, many FUSE
// mounts) as the kernel's protected_hardlinks does: EPERM.
inline FileCalls withoutHardLinks() {
    FileCalls calls = systemFileCalls();
    calls.link = [](const std::string&, const std::string&) {
        errno = EPERM;
        return false;
    };
    return calls;
}

// A disk that fills up once `room` bytes have been written through these
// calls: the write that would pass that point writes what still fits, and
// every later one fails with ENOSPC, as write(2) does on a full disk.
inline FileCalls diskFullAfter(size_t room) {
    FileCalls calls = systemFileCalls();
    auto left = std::make_shared<size_t>(room);
    calls.write = [left](int fd, const char* data, size_t length) -> long {
        if (*left == 0) {
            errno = ENOSPC;
            return -1;
        }
        long written = long(::write(fd, data, std::min(length, *left)));
        if (written > 0) *left -= size_t(written);
        return written;
    };
    return calls;
}

inline bool isFolder(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}

// fsync(2) fails with EIO, as on a disk that reports a write error late:
// for files or, with `folders`, for folders only.
inline FileCalls failingFlush(bool folders) {
    FileCalls calls = systemFileCalls();
    calls.fsync = [folders](int fd) {
        if (isFolder(fd) != folders) return ::fsync(fd);
        errno = EIO;
        return -1;
    };
    return calls;
}

// close(2) of a file reports EIO (as NFS does for a write it could not
// send); the descriptor is closed all the same.
inline FileCalls failingClose() {
    FileCalls calls = systemFileCalls();
    calls.close = [](int fd) {
        const bool folder = isFolder(fd);
        const int closed = ::close(fd);
        if (folder) return closed;
        errno = EIO;
        return -1;
    };
    return calls;
}

}  // namespace vobu::testing

#include "platform/file_lock.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/folder_owner.h"
#include "platform/path_names.h"

namespace vobu {
namespace {

double monotonicMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

void sleepMs(long ms) {
    timespec pause{0, ms * 1000000L};
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {}
}

constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// flock(2) works on a file opened either way. Opened for writing where it
// can be, so that file systems which carry flock over to record locks (NFS)
// take it too; read-only where it cannot, for a lock file that another user
// made (a start under sudo) or that was made read-only. Never through a
// link, and O_NONBLOCK so that a FIFO under the name is not waited on.
// Readable by all: the per-user folder (0700) already keeps others out.
int openLockFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | kOpenFlags, 0644);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS || errno == EISDIR)) {
        fd = ::open(path.c_str(), O_RDONLY | kOpenFlags);
    }
    return fd;
}

// A regular file that this user may not even read: root's own, left by a
// window an older version ran under sudo.
bool shutsOut(const std::string& path, int openError) {
    struct stat info {};
    return openError == EACCES && ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Whether the folder that holds `path` is this user's own. Only there is a
// lock file that shuts this user out a leftover to replace: in a folder of
// another user's (root's, even one anyone may write) it is that user's lock,
// which one of their windows may hold that moment.
bool inOwnFolder(const std::string& path) {
    struct stat folder {};
    return ::stat(folderOf(path).c_str(), &folder) == 0 && folder.st_uid == ::geteuid();
}

// To be called under the folder's lock: opens the lock file, or, while it
// still shuts this user out and the folder is theirs, puts a new one of
// theirs in its place. -1 with errno set when neither can be done. The new
// one is opened like any lock file, not made exclusively: a window that
// found no file at all in the moment between may have made it already, and
// then both open that one.
int openOrReplace(const std::string& path) {
    const int fd = openLockFile(path);
    const int error = errno;
    if (fd >= 0 || !shutsOut(path, error) || !inOwnFolder(path)) {
        errno = error;
        return fd;
    }
    return ::unlink(path.c_str()) == 0 ? openLockFile(path) : -1;
}

// A window run as another user in this folder (root, under sudo) gives the
// lock file to the folder's owner, whose windows must always open it. Best
// effort: only root may give a file away, and the mode lets the owner read
// one that cannot be given.
void giveToFolderOwner(int fd, const std::string& path) {
    const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        giveToOwnerOfOpenFolder(fd, folder);
        ::close(folder);
    }
}

// Waits until `deadline` for an exclusive flock on `fd`: 0 once it is held,
// else the errno that stopped it, EWOULDBLOCK when the wait ran out.
int lockBefore(int fd, double deadline) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return 0;
        }
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        if (error != EWOULDBLOCK || monotonicMs() >= deadline) {
            return error;
        }
        sleepMs(2);
    }
}

// A lock on a file that another window replaced meanwhile keeps nobody out.
bool stillNamed(int fd, const std::string& path) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

}  // namespace

FileLock FileLock::acquire(const std::string& path, int waitMs) {
    // The name comes to stand for another file only when a window replaced
    // one that shut it out; the one it put there stays, so a second try
    // finds it. A name that keeps changing is no lock.
    constexpr int kTries = 3;
    // Whoever holds it is replacing a small file and lets go within
    // milliseconds; a holder that stopped (a debugger, SIGSTOP) must not
    // stop this window for ever, so the wait has an end.
    const double deadline = monotonicMs() + waitMs;
    FileLock lock;
    if (path.empty()) {
        lock.giveUp("no lock file is named");
        return lock;
    }
    for (int tries = 1;; ++tries) {
        if (!lock.open(path, deadline)) {
            return lock;
        }
        struct stat info {};
        if (::fstat(lock.fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
            lock.giveUp(path + " is no regular file");
            return lock;
        }
        giveToFolderOwner(lock.fd_, path);
        const int error = lockBefore(lock.fd_, deadline);
        if (error == EWOULDBLOCK) {
            lock.release();
            lock.state_ = State::Busy;
            return lock;
        }
        if (error != 0) {
            // ENOLCK, EINVAL, EOPNOTSUPP: no locks on this file system;
            // EBADF: none on a file opened read-only (NFS).
            lock.giveUp(path + " cannot be locked (" + std::strerror(error) + ")");
            return lock;
        }
        if (stillNamed(lock.fd_, path)) {
            lock.state_ = State::Held;
            return lock;
        }
        if (tries == kTries) {
            lock.giveUp(path + " is replaced as fast as it is locked");
            return lock;
        }
        lock.release();
    }
}

// Opens the lock file. Where another window may be replacing it that
// moment (it shuts this user out, or its name was gone between the two
// opens), it is opened again under the folder's lock, where no replacement
// is half done. False, with the state set, when there is none to lock.
bool FileLock::open(const std::string& path, double deadline) {
    fd_ = openLockFile(path);
    const int error = errno;
    if (fd_ < 0 && (error == EACCES || error == ENOENT)) {
        return openUnderFolderLock(path, deadline);
    }
    if (fd_ < 0) {
        giveUp(path + " cannot be opened (" + std::strerror(error) + ")");
        return false;
    }
    return true;
}

// A lock file this user cannot open would leave all of their windows without
// a lock for good. Two windows that both find it must not each make a new
// one and each hold a lock on their own: the name is replaced only under a
// lock on the folder, and only while it still shuts this user out, so the
// later one finds and opens the file the first one made.
bool FileLock::openUnderFolderLock(const std::string& path, double deadline) {
    const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int locked = folder < 0 ? errno : lockBefore(folder, deadline);
    if (locked == 0) {
        fd_ = openOrReplace(path);
    }
    const int error = errno;
    if (folder >= 0) {
        ::close(folder);  // lets the folder's lock go
    }
    if (locked == EWOULDBLOCK) {
        state_ = State::Busy;  // another window is replacing it
        return false;
    }
    if (locked != 0) {
        giveUp(path + " cannot be opened, nor its folder locked (" + std::strerror(locked) + ")");
        return false;
    }
    if (fd_ < 0 && error == EACCES && !inOwnFolder(path)) {
        giveUp(path + " cannot be opened, and is replaced only in a folder of this user's own");
        return false;
    }
    if (fd_ < 0) {
        giveUp(path + " can be neither opened nor replaced (" + std::strerror(error) + ")");
        return false;
    }
    return true;
}

void FileLock::giveUp(std::string why) {
    release();
    state_ = State::Unavailable;
    why_ = std::move(why);
}

FileLock::~FileLock() { release(); }

FileLock::FileLock(FileLock&& other) noexcept : fd_(other.fd_), state_(other.state_), why_(std::move(other.why_)) {
    other.fd_ = -1;
    other.state_ = State::Unavailable;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = other.fd_;
        state_ = other.state_;
        why_ = std::move(other.why_);
        other.fd_ = -1;
        other.state_ = State::Unavailable;
    }
    return *this;
}

void FileLock::release() {
    if (fd_ >= 0) {
        ::close(fd_);  // lets the lock go with the last descriptor of it
    }
    fd_ = -1;
    if (state_ == State::Held) {
        state_ = State::Unavailable;
    }
}

}  // namespace vobu

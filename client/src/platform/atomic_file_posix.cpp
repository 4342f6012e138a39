#include "platform/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/folder_owner.h"
#include "platform/path_names.h"

namespace vobu {
namespace {

// A rename is durable only once the folder entry that names the file has
// been flushed too.
bool syncFolderOf(const std::string& path, const FileCalls& calls) {
    int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool synced = calls.fsync(fd) == 0;
    calls.close(fd);
    return synced;
}

bool writeAll(const FileCalls& calls, int fd, const char* data, size_t length) {
    size_t done = 0;
    while (done < length) {
        long written = calls.write(fd, data + done, length - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (written == 0) {
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

// Reads what is there, retrying interrupted reads; -1 on an error.
ssize_t readSome(int fd, char* data, size_t length) {
    for (;;) {
        ssize_t got = ::read(fd, data, length);
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

FileIdentity identityOf(const struct stat& info) {
    FileIdentity identity;
    identity.exists = true;
    identity.device = static_cast<uint64_t>(info.st_dev);
    identity.inode = static_cast<uint64_t>(info.st_ino);
    identity.size = static_cast<uint64_t>(info.st_size);
    identity.modifiedSeconds = static_cast<int64_t>(info.st_mtim.tv_sec);
    identity.modifiedNanoseconds = static_cast<int64_t>(info.st_mtim.tv_nsec);
    identity.changedSeconds = static_cast<int64_t>(info.st_ctim.tv_sec);
    identity.changedNanoseconds = static_cast<int64_t>(info.st_ctim.tv_nsec);
    return identity;
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Opens a regular file for reading, or gives -1. A FIFO opened for reading
// would wait for a writer and a device could have no end, so neither is
// opened at all; and since the name may change between the look and the
// open, the open itself does not wait either and is looked at again.
int openRegularForReading(const std::string& path, struct stat& info) {
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return -1;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    // Reads of a regular file then block as usual, on every file system.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The answer for the file `identity` that `name` names now. A file that is
// moved or given a second name has a new change time, so the name is looked
// at again.
FileWrite madeIn(const std::string& name, const FileIdentity& identity, const FileCalls& calls) {
    FileWrite result;
    result.made = true;
    result.flushed = syncFolderOf(name, calls);
    const FileIdentity now = identifyEntry(name);
    result.identity = now.sameFileAs(identity) ? now : identity;
    return result;
}

// Makes `path` for writing, with `mode` as the umask leaves it; -1 with
// errno set when it cannot. O_EXCL: nothing that has the name already, not
// even a dangling link or a FIFO, is opened, followed or waited on.
//
// Made in a folder of another user's (a window started under sudo with the
// player's HOME), the file is given to that user before a byte is written
// or it takes its final name; root's, and under umask 077 readable by root
// alone, it would shut the player's windows out of their own file. The
// folder is opened first, so the owner is that of the very folder the file
// is made in.
int createNewFile(const std::string& path, mode_t mode) {
    const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return -1;
    }
    const int fd = ::openat(folder, fileNameOf(path).c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
    const int error = errno;
    if (fd >= 0) {
        giveToOwnerOfOpenFolder(fd, folder);
    }
    ::close(folder);
    errno = error;
    return fd;
}

FileWrite copyRegularFileWithoutReplacing(const std::string& from, const std::string& to, const FileCalls& calls) {
    struct stat info {};
    Descriptor in(openRegularForReading(from, info));
    if (in.get() < 0) {
        return {};
    }
    // An existing name, even a dangling link, always wins.
    int out = createNewFile(to, info.st_mode & 0666);
    if (out < 0) {
        return {};
    }
    constexpr size_t kChunk = 65536;
    std::string buffer(kChunk, '\0');
    bool ok = true;
    for (;;) {
        ssize_t got = readSome(in.get(), buffer.data(), kChunk);
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        if (!writeAll(calls, out, buffer.data(), static_cast<size_t>(got))) {
            ok = false;
            break;
        }
    }
    ok = ok && calls.fsync(out) == 0;
    ok = ok && ::fstat(out, &info) == 0;
    bool closed = calls.close(out) == 0;
    if (!(ok && closed)) {
        ::unlink(to.c_str());  // made above, so nobody else's file
        return {};
    }
    return madeIn(to, identityOf(info), calls);
}

// Writes, flushes and closes the new file `fd` made under `path`, and
// removes it again when any of that fails. The folder is not flushed yet.
bool finishNewFile(int fd, const std::string& path, const std::string& bytes, FileIdentity& written,
                   const FileCalls& calls) {
    if (fd < 0) {
        return false;  // nothing was made: whatever has the name is left alone
    }
    bool ok = writeAll(calls, fd, bytes.data(), bytes.size());
    // The data must be on the disk before a rename can make it the file's
    // content; otherwise a crash could leave a renamed but empty file.
    ok = ok && calls.fsync(fd) == 0;
    struct stat info {};
    ok = ok && ::fstat(fd, &info) == 0;
    bool closed = calls.close(fd) == 0;
    if (!(ok && closed)) {
        ::unlink(path.c_str());
        return false;
    }
    written = identityOf(info);
    return true;
}

// How many names of its own a process tries before it gives up.
constexpr int kOwnTemporaryNames = 100;

// The number `text` spells, 0 unless it is written as std::to_string writes
// a positive number below `limit`: no sign, no leading zero.
long positiveNumber(const std::string& text, long limit) {
    if (text.empty() || text.size() > 9 || text[0] == '0' ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    const long number = std::stol(text);
    return number < limit ? number : 0;
}

// The process id in `entry` when it is a name temporaryNameFor gives a write
// to the file `base` ("<base>.<pid>-<n>.tmp", n from 1 to
// kOwnTemporaryNames), else 0. Nothing this client never writes is taken for
// a leftover of its own.
pid_t writerOfTemporaryName(const std::string& entry, const std::string& base) {
    const std::string prefix = base + ".";
    const std::string suffix = ".tmp";
    if (entry.size() <= prefix.size() + suffix.size() || !entry.starts_with(prefix) || !entry.ends_with(suffix)) {
        return 0;
    }
    const std::string middle = entry.substr(prefix.size(), entry.size() - prefix.size() - suffix.size());
    const size_t dash = middle.find('-');
    if (dash == std::string::npos || positiveNumber(middle.substr(dash + 1), kOwnTemporaryNames + 1) == 0) {
        return 0;
    }
    return static_cast<pid_t>(positiveNumber(middle.substr(0, dash), 1000000000));
}

// A write that never finished (its process was killed) leaves its
// temporary file, and only that process could still move it in place: once
// it is gone the file is nobody's. A running process of another user
// answers EPERM and keeps its file.
void removeLeftoversOf(const std::string& target) {
    DIR* folder = ::opendir(folderOf(target).c_str());
    if (!folder) {
        return;
    }
    const std::string base = fileNameOf(target);
    while (const dirent* entry = ::readdir(folder)) {
        const pid_t writer = writerOfTemporaryName(entry->d_name, base);
        if (writer > 0 && writer != ::getpid() && ::kill(writer, 0) != 0 && errno == ESRCH) {
            ::unlinkat(::dirfd(folder), entry->d_name, 0);
        }
    }
    ::closedir(folder);
}

// Writes `bytes` to a temporary file of this process's own for `target`
// and gives its name in `made`.
bool writeTemporaryFile(const std::string& target, const std::string& bytes, std::string& made, FileIdentity& identity,
                        const FileCalls& calls) {
    removeLeftoversOf(target);
    for (int n = 1; n <= kOwnTemporaryNames; ++n) {
        made = temporaryNameFor(target, n);
        int fd = createNewFile(made, 0644);
        if (fd >= 0 || errno != EEXIST) {
            return finishNewFile(fd, made, bytes, identity, calls);
        }
    }
    return false;
}

}  // namespace

FileIdentity identifyFile(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) {
        return {};
    }
    return identityOf(info);
}

FileRead readRegularFile(const std::string& path, size_t chunk, uint64_t limit) {
    FileRead read;
    struct stat info {};
    if (path.empty() || chunk == 0) {
        return read;
    }
    if (::stat(path.c_str(), &info) != 0) {
        read.whole = errno == ENOENT;  // nothing there, nothing to lose
        return read;
    }
    read.identity = identityOf(info);
    Descriptor fd(openRegularForReading(path, info));
    if (fd.get() < 0) {
        return read;
    }
    read.identity = identityOf(info);
    // One byte past the limit tells whether anything lies beyond it.
    std::string buffer(chunk, '\0');
    uint64_t total = 0;
    for (;;) {
        uint64_t room = limit - total;
        size_t want = room < chunk ? static_cast<size_t>(room) + 1 : chunk;
        ssize_t got = readSome(fd.get(), buffer.data(), want);
        if (got < 0) {
            return read;
        }
        if (got == 0) {
            read.whole = true;
            return read;
        }
        total += static_cast<uint64_t>(got);
        if (total > limit) {
            read.bytes.append(buffer.data(), static_cast<size_t>(got) - 1);
            return read;
        }
        read.bytes.append(buffer.data(), static_cast<size_t>(got));
    }
}

int openRegularFileForReading(const std::string& path, FileIdentity& opened) {
    struct stat info {};
    const int fd = path.empty() ? -1 : openRegularForReading(path, info);
    opened = fd < 0 ? FileIdentity{} : identityOf(info);
    return fd;
}

FileIdentity identifyEntry(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::lstat(path.c_str(), &info) != 0) {
        return {};
    }
    return identityOf(info);
}

FileWrite writeNewFileDurably(const std::string& path, const std::string& bytes, const FileCalls& calls) {
    FileIdentity identity;
    if (path.empty() || !finishNewFile(createNewFile(path, 0644), path, bytes, identity, calls)) {
        return {};
    }
    return madeIn(path, identity, calls);
}

std::string temporaryNameFor(const std::string& target, int n) {
    return target + "." + std::to_string(::getpid()) + "-" + std::to_string(n) + ".tmp";
}

FileWrite replaceFileAtomically(const std::string& target, const std::string& bytes, const FileCalls& calls) {
    std::string made;
    FileIdentity identity;
    if (target.empty() || !writeTemporaryFile(target, bytes, made, identity, calls)) {
        return {};
    }
    if (::rename(made.c_str(), target.c_str()) != 0) {
        ::unlink(made.c_str());  // made above under a name no one else writes
        return {};
    }
    return madeIn(target, identity, calls);
}

FileWrite createFileAtomically(const std::string& target, const std::string& bytes, const FileCalls& calls) {
    std::string made;
    FileIdentity identity;
    if (target.empty() || !writeTemporaryFile(target, bytes, made, identity, calls)) {
        return {};
    }
    FileWrite moved = moveFileWithoutReplacing(made, target, calls);
    if (!moved.made) {
        ::unlink(made.c_str());  // whatever has the name meanwhile wins
    }
    return moved;
}

FileWrite moveFileWithoutReplacing(const std::string& from, const std::string& to, const FileCalls& calls) {
    const FileIdentity moving = identifyEntry(from);
    if (to.empty() || !moving.exists) {
        return {};
    }
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS) {
            return {};  // EEXIST among them: the existing file wins
        }
        // The file system cannot rename without replacing: a hard link
        // refuses an existing name just the same.
        if (::link(from.c_str(), to.c_str()) != 0) {
            return {};
        }
        ::unlink(from.c_str());
    }
    return madeIn(to, moving, calls);
}

FileCalls systemFileCalls() {
    FileCalls calls;
    calls.link = [](const std::string& from, const std::string& to) { return ::link(from.c_str(), to.c_str()) == 0; };
    calls.write = [](int fd, const char* data, size_t length) { return long(::write(fd, data, length)); };
    calls.fsync = [](int fd) { return ::fsync(fd); };
    calls.close = [](int fd) { return ::close(fd); };
    return calls;
}

FileWrite keepFileWithoutReplacing(const std::string& from, const std::string& to, const FileCalls& calls) {
    const FileIdentity keeping = identifyEntry(from);
    if (to.empty() || !keeping.exists) {
        return {};
    }
    if (calls.link(from, to)) {
        return madeIn(to, keeping, calls);
    }
    // No hard links here (vfat, exFAT, many FUSE mounts), or the kernel's
    // protected_hardlinks refuses one: the bytes are kept instead. When the
    // name was taken, the copy is refused the same way.
    return copyRegularFileWithoutReplacing(from, to, calls);
}

bool pathExists(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace vobu

#pragma once
// The few files the client owns: read without ever waiting on something that
// is not a plain file, replaced whole and durably, and kept aside under a
// new name before they are replaced.
//
// Every file these make in a folder of another user's (a window started
// under sudo with the player's HOME) is given to that user before it takes
// its name; one made in this user's own folder stays theirs, and no file
// that was there before changes owner.
//
// No function throws: the callers turn a write that was not made into a
// status text of their own.

#include <cstdint>
#include <functional>
#include <string>

namespace vobu {

// What tells one version of a file from another without reading it: a file
// replaced, rewritten in place, grown or cut meanwhile differs in one of
// these. The change time is among them because no program can set it back:
// a rewrite in place at the same size that restores the modification time
// (touch -r, cp -p, rsync --inplace -t) still moves it. A name that names
// nothing has the identity with `exists` false.
struct FileIdentity {
    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
    int64_t changedSeconds = 0;
    int64_t changedNanoseconds = 0;

    bool operator==(const FileIdentity&) const = default;
    // The same file, whatever happened to it since (a second name made for
    // it changes its change time, for one).
    bool sameFileAs(const FileIdentity& other) const {
        return exists && other.exists && device == other.device && inode == other.inode;
    }
};

// The identity of what `path` names now, behind a symbolic link the target's.
FileIdentity identifyFile(const std::string& path);
// The identity of the name itself: a symbolic link's own, never its target's.
FileIdentity identifyEntry(const std::string& path);

struct FileRead {
    // The file's bytes, at most the limit; none for a file that is not read.
    std::string bytes;
    // Nothing of that name exists (a dangling link included), or a regular
    // file was read to its end within the limit without a read error.
    bool whole = false;
    // The file as it was opened; `exists` false when there is none.
    FileIdentity identity;
};

// Reads the regular file `path` in reads of `chunk` bytes until its end or
// until more than `limit` bytes are there. A FIFO, a device or a folder
// under that name (also behind a link) is never read, so nothing waits for
// a writer or reads forever: it exists but is not `whole`.
FileRead readRegularFile(const std::string& path, size_t chunk, uint64_t limit);

// Opens the regular file `path` (behind a link, its target) for reading as
// readRegularFile does, for a reader that goes through the file at its own
// pace: a FIFO, a device or a folder is never opened and the open never
// waits. The descriptor, which the caller closes, and the identity of the
// file it reads; -1 when nothing was opened.
int openRegularFileForReading(const std::string& path, FileIdentity& opened);

// The calls that writing and keeping files make, so that tests can replace
// single entries (a file system without hard links, a disk that fills up
// part of the way through a write, a flush or a close that fails).
struct FileCalls {
    // Gives the file `from` the second name `to`; false when the file system
    // or the kernel refuses, or anything has the name `to` already.
    std::function<bool(const std::string& from, const std::string& to)> link;
    // write(2): the count written, or -1 with errno set.
    std::function<long(int fd, const char* data, size_t length)> write;
    // fsync(2) of a file or a folder: 0, or -1 with errno set.
    std::function<int(int fd)> fsync;
    // close(2): 0, or -1 with errno set; the descriptor is gone either way.
    std::function<int(int fd)> close;
};

// link(2), write(2), fsync(2) and close(2).
FileCalls systemFileCalls();

// What a write did; every writer below answers in this shape.
//
// A write that is `made` counts, whether or not its folder could be flushed:
// the name holds the new file now, and that is what the caller goes on from.
// `flushed` false only says that a crash before the system writes the
// folder back could undo it; the caller logs that. Every file the client
// keeps aside or replaces lives in one folder, so the next write's flush
// carries an earlier unflushed entry to the disk with its own.
struct FileWrite {
    bool made = false;
    bool flushed = false;
    // The file the name holds now, when made.
    FileIdentity identity;
};

// Makes the file `path`, which must not exist (not even as a link or a
// FIFO: nothing that was there is ever opened), writes `bytes` to it,
// flushes them to the disk and closes it. Made only when every byte was
// written, flushed and the close succeeded. A file this made and could not
// finish is removed again: it holds nothing anyone reads and would only
// take the space a later write needs.
FileWrite writeNewFileDurably(const std::string& path, const std::string& bytes,
                              const FileCalls& calls = systemFileCalls());

// Where a write to `target` puts its bytes before they are moved in place:
// `target` + ".<process id>-<n>.tmp". Only this process writes under such a
// name, so two windows (or a lock that another window lost) never share a
// temporary file; a write tries n = 1, 2, ... until one is free. Names of
// this form whose process is gone are leftovers of a write that never
// finished, and the next write to `target` removes them.
std::string temporaryNameFor(const std::string& target, int n);

// Writes `bytes` to a new temporary file, flushed, then moves it over
// `target` in one step. `target` is never opened for writing, so it keeps
// its old content whenever this fails, and the temporary file is then
// removed.
FileWrite replaceFileAtomically(const std::string& target, const std::string& bytes,
                                const FileCalls& calls = systemFileCalls());

// Writes `bytes` to a new temporary file, flushed, then moves it to `target`
// only when nothing has that name: an existing `target` always wins and
// this is not made. The temporary file is removed whenever this fails.
FileWrite createFileAtomically(const std::string& target, const std::string& bytes,
                               const FileCalls& calls = systemFileCalls());

// Moves `from` to `to` only when nothing of that name exists: an existing
// `to` always wins and the move is not made.
FileWrite moveFileWithoutReplacing(const std::string& from, const std::string& to,
                                   const FileCalls& calls = systemFileCalls());

// Keeps the file `from` under the new name `to`, never replacing anything of
// that name. A second name (hard link) where the file system gives one
// keeps the content without reading it and whatever kind of file it is;
// elsewhere a regular file is copied byte for byte, and anything else (a
// FIFO, a device, a folder) cannot be kept.
FileWrite keepFileWithoutReplacing(const std::string& from, const std::string& to, const FileCalls& calls);

// True when anything (file, folder, link, even a dangling one) has that name.
bool pathExists(const std::string& path);

}  // namespace vobu

#include "character/user_files.h"

#include <SDL.h>

#include "platform/folder_owner.h"

namespace vobu {
namespace {

constexpr char kOrganisation[] = "VobuOrchard";
constexpr char kApplication[] = "VobuOrchard";

// The folder SDL_GetPrefPath makes on this system: under XDG_DATA_HOME, or
// without it under HOME's ".local/share"; empty when neither is set.
std::string preferenceFolder() {
    const std::string below = std::string("/") + kOrganisation + "/" + kApplication;
    if (const char* data = SDL_getenv("XDG_DATA_HOME")) {
        return data + below;
    }
    if (const char* home = SDL_getenv("HOME")) {
        return home + ("/.local/share" + below);
    }
    return {};
}

std::string serversPath() {
    std::string path = storagePath();
    return path.empty() ? path : path + ".servers";
}

// Nothing of the file, or without a per-user folder nothing to read.
std::string readUpTo(const std::string& path, size_t chunk, uint64_t limit) {
    return path.empty() ? std::string() : readRegularFile(path, chunk, limit).bytes;
}

bool replaceLocked(const std::string& path, const std::string& label, const std::string& bytes) {
    if (path.empty()) {
        return false;
    }
    FileLock lock = lockUserFolder(kUserFolderLockWaitMs);
    return mayChangeUserFiles(lock, label) && replaceFileAtomically(path, bytes).made;
}

}  // namespace

std::string storagePath() {
    // SDL makes what is missing of the folder; run as root with the
    // player's HOME, it must not leave that the player cannot enter.
    const NewFolders made = NewFolders::missingIn(preferenceFolder());
    char* folder = SDL_GetPrefPath(kOrganisation, kApplication);
    made.giveToOwners();
    if (!folder) {
        return {};
    }
    std::string path = std::string(folder) + "characters.json";
    SDL_free(folder);
    return path;
}

FileLock lockUserFolder(int waitMs) {
    std::string path = storagePath();
    return FileLock::acquire(path.empty() ? path : path + ".lock", waitMs);
}

bool mayChangeUserFiles(const FileLock& lock, const std::string& label) {
    switch (lock.state()) {
        case FileLock::State::Held:
            return true;
        case FileLock::State::Busy:
            SDL_Log("%s is not changed: the per-user folder could not be locked against other game windows",
                    label.c_str());
            return false;
        case FileLock::State::Unavailable:
            // Refusing every save for a lock file would lose more than the
            // lock protects: the change goes ahead as on a file system
            // without locks.
            SDL_Log("%s is changed without the lock against other game windows: %s", label.c_str(), lock.why().c_str());
            return true;
    }
    return false;
}

std::string unreadBackupName(const std::string& path, int n) {
    return path + (n == 1 ? std::string(".unread.bak") : ".unread-" + std::to_string(n) + ".bak");
}

std::string readCharactersFile() { return readUpTo(storagePath(), 4096, kMaxCharactersFileBytes); }

bool writeCharactersFile(const std::string& bytes) {
    return replaceLocked(storagePath(), "Saved characters: the characters file", bytes);
}

std::string readServersFile() { return readUpTo(serversPath(), 1024, kMaxServersFileBytes); }

bool writeServersFile(const std::string& text) {
    return replaceLocked(serversPath(), "Saved servers: the list file", text);
}

bool backupCharactersFile(const std::string& bytes, const FileCalls& calls) {
    std::string path = storagePath();
    if (path.empty()) {
        return false;
    }
    std::string backup = path + ".pre64.bak";
    if (pathExists(backup)) {
        return true;  // the first backup is never overwritten
    }
    // A backup that appears meanwhile wins.
    const FileWrite made = createFileAtomically(backup, bytes, calls);
    if (made.made && !made.flushed) {
        SDL_Log("Saved characters: %s is made, but its folder could not be flushed to the disk", backup.c_str());
    }
    return made.made;
}

}  // namespace vobu

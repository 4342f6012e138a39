#include "platform/folder_owner.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/path_names.h"

namespace vobu {
namespace {

// "/home/p//.local/" names the folder "/home/p/.local".
std::string plainPath(const std::string& path) {
    std::string plain;
    for (const char c : path) {
        if (c != '/' || plain.empty() || plain.back() != '/') {
            plain += c;
        }
    }
    if (plain.size() > 1 && plain.back() == '/') {
        plain.pop_back();
    }
    return plain;
}

}  // namespace

void giveToOwnerOfOpenFolder(int made, int folder) {
    struct stat outer {};
    struct stat inner {};
    if (::fstat(folder, &outer) == 0 && ::fstat(made, &inner) == 0 && inner.st_uid == ::geteuid() &&
        outer.st_uid != inner.st_uid) {
        [[maybe_unused]] const int given = ::fchown(made, outer.st_uid, outer.st_gid);
    }
}

NewFolders NewFolders::missingIn(const std::string& folder) {
    NewFolders noted;
    std::string path = plainPath(folder);
    struct stat info {};
    while (!path.empty() && path != "/" && path != "." && ::lstat(path.c_str(), &info) != 0 && errno == ENOENT) {
        noted.missing_.push_back(path);
        path = folderOf(path);
    }
    std::reverse(noted.missing_.begin(), noted.missing_.end());
    return noted;
}

// Each folder is opened in the one above it, never through a link, so what
// is given away is the very folder made there, whatever its path names by
// then.
void NewFolders::giveToOwners() const {
    if (missing_.empty()) {
        return;
    }
    int above = ::open(folderOf(missing_.front()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const std::string& folder : missing_) {
        if (above < 0) {
            return;
        }
        const int made = ::openat(above, fileNameOf(folder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (made >= 0) {
            giveToOwnerOfOpenFolder(made, above);
        }
        ::close(above);
        above = made;
    }
    if (above >= 0) {
        ::close(above);
    }
}

}  // namespace vobu

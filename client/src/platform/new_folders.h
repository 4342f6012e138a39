#pragma once
// Folders a run makes inside a folder of another user's (a start under sudo
// that keeps the player's HOME) are given to that user, as the lock file is:
// left root's and 0700, they would shut every later window of the player's
// out of their own files for good.

#include <string>
#include <vector>

namespace vobu {

class NewFolders {
public:
    // Notes which of `folder` and the folders above it are missing now.
    static NewFolders missingIn(const std::string& folder);

    // Gives each noted folder that this user has made since to the owner of
    // the folder it was made in, from the top down. A folder that was there
    // when noted, or that another user made meanwhile, keeps its owner; so
    // does one made in a folder of this user's own. Best effort: only root
    // may give a folder away.
    void giveToOwners() const;

    // The folders noted missing, the highest first.
    const std::vector<std::string>& missing() const { return missing_; }

private:
    std::vector<std::string> missing_;
};

}  // namespace vobu

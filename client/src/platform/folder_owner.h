#pragma once
// What a run makes inside a folder of another user's (a start under sudo
// that keeps the player's HOME) is given to that user: the folders of the
// per-user path, the lock file, and every file written there. Left root's
// (and, under umask 077, readable by root alone), they would shut every
// later window of the player's out of their own files for good.

#include <string>
#include <vector>

namespace vobu {

// Gives `made`, an open file or folder just made in the open folder
// `folder`, to that folder's owner when this user made it and the folder is
// another user's. Best effort: only root may give a file away.
void giveToOwnerOfOpenFolder(int made, int folder);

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

private:
    // The highest first.
    std::vector<std::string> missing_;
};

}  // namespace vobu

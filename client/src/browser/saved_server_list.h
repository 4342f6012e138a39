#pragma once
// The user's saved servers, kept in "characters.json.servers", and the one
// way they change. Another game window on the same folder may add or
// delete too: every change is made to the list as it is on disk at that
// moment, and that window's list becomes this one's on the way. What that
// brought in or dropped is reported, so that the title screen follows it
// after the change returned, not while the folder is locked against the
// other windows.

#include <functional>
#include <string>
#include <vector>

#include "character/watched_file.h"

namespace vobu {

// What one add or remove came to.
struct SavedServersChange {
    // The list is as asked: the change is in the file, or the file said so already.
    bool made = false;
    // Why not, in the words the screen shows; empty when it says nothing.
    std::string message;
    // Another window's list was taken on the way (also when the change
    // itself was then not made): its new addresses are to be asked.
    bool tookOtherList = false;
    // The addresses that other list no longer has.
    std::vector<std::string> dropped;
};

class SavedServerList {
public:
    // Replaces the list with the file's addresses.
    void load();
    // Appends the address unless the list has it. The message is "Only 16
    // servers", "Could not save" or the busy text when not made.
    SavedServersChange add(const std::string& address);
    // Takes the address out of the list. The message is the busy text when
    // another window held the folder (once it lets go, Delete works again),
    // else empty.
    SavedServersChange remove(const std::string& url);

    std::vector<std::string> servers;
    // The list file as this window last read or wrote it.
    WatchedFile file = watchedServersFile();

private:
    WatchedFile::Result change(const std::function<bool(std::vector<std::string>&)>& edit, SavedServersChange& outcome);
    bool takeListAsItIsNow(const std::string& text, SavedServersChange& outcome);
};

}  // namespace vobu

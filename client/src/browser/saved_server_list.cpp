/*
 * Keeps this window's saved-server list in step with its watched file. load fills it from the
 * file, and add and remove both run through change. Its callbacks first take over a list another
 * window wrote, then edit a copy and build a document only when that copy differs. The list takes
 * the copy only after a Written result, so a locked or failed write leaves it as before.
 */
#include "browser/saved_server_list.h"

#include <algorithm>
#include <utility>

#include "browser/saved_servers.h"

namespace vobu {
namespace {

bool contains(const std::vector<std::string>& list, const std::string& url) {
    return std::find(list.begin(), list.end(), url) != list.end();
}

}  // namespace

void SavedServerList::load() {
    const FileRead read = file.read();
    bool tookAll = false;
    servers = parseSavedServers(read.bytes, tookAll);
    // What the reader left out must not be lost to the first rewrite of the
    // addresses it took (a file not read whole is kept by the read itself).
    if (!read.bytes.empty() && !tookAll) file.keepAsideBeforeWrite();
}

// Another window changed the list since this one read it: its list is this
// one's now, so that the change at hand keeps its servers.
bool SavedServerList::takeListAsItIsNow(const std::string& text, SavedServersChange& outcome) {
    std::vector<std::string> fresh;
    // Refused unless the reader takes every element, since a thinned list would report addresses
    // as dropped that are only unreadable.
    if (!takeWholeSavedServers(text, fresh)) return false;
    for (const std::string& url : servers) {
        if (!contains(fresh, url)) outcome.dropped.push_back(url);
    }
    servers = std::move(fresh);
    outcome.tookOtherList = true;
    return true;
}

WatchedFile::Result SavedServerList::change(const std::function<bool(std::vector<std::string>&)>& edit,
                                            SavedServersChange& outcome) {
    std::vector<std::string> updated;
    const WatchedFile::Result result =
        file.apply([&](const std::string& text) { return takeListAsItIsNow(text, outcome); },
                   [&](WatchedFile::Edit& out) {
                       // Copied when the edit runs rather than before apply, so a list that
                       // another window wrote and the first callback took is what the edit starts
                       // from.
                       updated = servers;
                       if (!edit(updated)) return false;
                       // A duplicate add or a remove of an absent address leaves the copy equal,
                       // so nothing is written and the change still counts as made.
                       out.write = updated != servers;
                       return !out.write || buildSavedServersDocument(updated, out.bytes);
                   });
    if (result == WatchedFile::Result::Written) servers = std::move(updated);
    outcome.made = result == WatchedFile::Result::Written || result == WatchedFile::Result::NothingToWrite;
    return result;
}

SavedServersChange SavedServerList::add(const std::string& address) {
    SavedServersChange outcome;
    bool full = false;
    const WatchedFile::Result result = change(
        [&](std::vector<std::string>& list) {
            if (contains(list, address)) return true;
            // At 16 the add is refused; `full` keeps that reason apart from a failed write when
            // the message is chosen below.
            if (list.size() >= kMaxSavedServers) {
                full = true;
                return false;
            }
            list.push_back(address);
            return true;
        },
        outcome);
    if (outcome.made) return outcome;
    if (result == WatchedFile::Result::Locked) {
        outcome.message = kUserFilesBusyText;
    } else {
        outcome.message = full ? "Only 16 servers" : "Could not save";
    }
    return outcome;
}

SavedServersChange SavedServerList::remove(const std::string& url) {
    SavedServersChange outcome;
    const WatchedFile::Result result = change(
        [&](std::vector<std::string>& list) {
            auto found = std::find(list.begin(), list.end(), url);
            if (found != list.end()) list.erase(found);
            return true;
        },
        outcome);
    if (result == WatchedFile::Result::Locked) outcome.message = kUserFilesBusyText;
    return outcome;
}

}  // namespace vobu

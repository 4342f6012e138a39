// The saved-server list and the add-server dialog's commit.

#include <algorithm>

#include "browser/server_address_rules.h"
#include "browser/server_browser.h"

namespace vobu {

void ServerBrowser::loadSavedServers() { saved.load(); }

bool ServerBrowser::isSaved(const std::string& url) const {
    return std::find(savedServers().begin(), savedServers().end(), url) != savedServers().end();
}

// Another window's list, taken by a change, is followed here, once the
// change returned: closing a subscription or rebuilding the rows has no
// business keeping the folder locked against the other windows.
void ServerBrowser::followSavedServers(const SavedServersChange& change) {
    for (const std::string& url : change.dropped) forgetServer(url);
    if (!change.tookOtherList) return;
    queueSubscriptions();
    nextSubscriptionMs = 0;
    rebuildRows("");
}

void ServerBrowser::addServer() {
    dialogStatus.clear();
    savedServersStatus.clear();
    std::string address;
    std::string message = completeServerAddress(addressField.text, address);
    if (!message.empty()) {
        dialogStatus = message;
        dirty = true;
        return;
    }
    const SavedServersChange change = saved.add(address);
    followSavedServers(change);
    if (!change.made) {
        dialogStatus = change.message;
        dirty = true;
        return;
    }
    closeDialog();
    bool queued = std::find(subscribeQueue.begin(), subscribeQueue.end(), address) != subscribeQueue.end();
    if (!subscriptions.count(address) && !queued) subscribeQueue.push_back(address);
    // A server typed in again is asked at once, whatever it did before.
    backOff.erase(address);
    nextSubscriptionMs = 0;
    rebuildRows(address);
}

void ServerBrowser::forgetServer(const std::string& url) {
    serverInfo.erase(url);
    failedUrls.erase(url);
    backOff.erase(url);
    subscribeQueue.erase(std::remove(subscribeQueue.begin(), subscribeQueue.end(), url), subscribeQueue.end());
    auto subscription = subscriptions.find(url);
    if (subscription != subscriptions.end()) {
        subscription->second->transport->close();
        subscriptions.erase(subscription);
    }
}

void ServerBrowser::deleteSelectedServer() {
    if (!hasValidSelection()) return;
    const int deletedRow = list.selected;
    const std::string url = rows[size_t(deletedRow)].url;
    if (!isSaved(url)) return;
    // The row selected next is the deleted one's neighbour as the player saw
    // it, even when the list another window wrote comes in meanwhile.
    std::string next;
    if (size_t(deletedRow) + 1 < rows.size()) {
        next = rows[size_t(deletedRow) + 1].url;
    } else if (deletedRow > 0) {
        next = rows[size_t(deletedRow) - 1].url;
    }
    const SavedServersChange change = saved.remove(url);
    followSavedServers(change);
    savedServersStatus = change.message;
    dirty = true;
    if (!change.made) return;
    forgetServer(url);
    rebuildRows(next);
}

}  // namespace vobu

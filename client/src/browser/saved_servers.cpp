/*
 * Reads and writes the saved-server document, a JSON array of addresses, and decides when a file's
 * text can be taken whole. The writer reads its own output back, so a document it returns always
 * gives the reader the same list.
 */
#include "browser/saved_servers.h"

#include <nlohmann/json.hpp>

#include "browser/server_entry.h"

namespace vobu {
namespace {

bool isSavableAddress(const std::string& text) { return text.size() <= kMaxSavedServerBytes && isWebSocketUrl(text); }

}  // namespace

std::vector<std::string> parseSavedServers(const std::string& text) {
    bool tookAll = false;
    return parseSavedServers(text, tookAll);
}

std::vector<std::string> parseSavedServers(const std::string& text, bool& tookAll) {
    std::vector<std::string> servers;
    tookAll = false;
    // Parsing without exceptions turns malformed text into a discarded value, which the array
    // check below rejects.
    nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (!document.is_array()) {
        return servers;  // also a parse failure (discarded value)
    }
    tookAll = true;
    for (const nlohmann::json& element : document) {
        // Exactly 16 elements still count as all taken; only a seventeenth stops reading with
        // tookAll false.
        if (!element.is_string() || servers.size() == kMaxSavedServers) {
            tookAll = false;
            break;
        }
        const std::string& address = element.get_ref<const std::string&>();
        if (!isSavableAddress(address)) {
            tookAll = false;
            continue;
        }
        servers.push_back(address);
    }
    return servers;
}

bool buildSavedServersDocument(const std::vector<std::string>& servers, std::string& out, size_t maxBytes) {
    std::string document;
    try {
        // dump throws on a string that is not valid UTF-8.
        document = nlohmann::json(servers).dump();
    } catch (...) {
        return false;
    }
    // A document that the reader would cut or thin out must never replace
    // one it takes: the next start would show another list than was saved.
    if (document.size() > maxBytes || parseSavedServers(document) != servers) {
        return false;
    }
    out = std::move(document);
    return true;
}

bool takeWholeSavedServers(const std::string& text, std::vector<std::string>& servers) {
    bool tookAll = false;
    std::vector<std::string> list = parseSavedServers(text, tookAll);
    // Empty text does not parse, so it is let through here as the empty list.
    if (!tookAll && !text.empty()) {
        return false;
    }
    servers = std::move(list);
    return true;
}

}  // namespace vobu

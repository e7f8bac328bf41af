/*
 * Keeps every credential in one process-wide list of protection spaces, each with its own
 * credentials, behind a single mutex, so each method may run on any thread. Setting a credential
 * replaces the one of the same user in that space, or adds the space when it is not there yet.
 * Removal matches user and password both and drops any space left empty, so protectionSpaces()
 * lists only spaces that hold something.
 */
#include "platform/network/CredentialStorage.h"

#include <algorithm>
#include <mutex>

namespace ns {
namespace {

std::mutex storageMutex;
// Kept in insertion order; a space appears at most once, since setCredential adds an entry only
// when no equal space is found.
std::vector<std::pair<ProtectionSpace, std::vector<URLCredential>>> entries;

}  // namespace

URLCredentialStorage& URLCredentialStorage::shared() {
    // The instance holds no state; every method works on the file-level list above.
    static URLCredentialStorage storage;
    return storage;
}

void URLCredentialStorage::setCredential(const URLCredential& credential, const ProtectionSpace& space) {
    std::lock_guard<std::mutex> g(storageMutex);
    for (auto& [s, creds] : entries) {
        if (s == space) {
            std::erase_if(creds, [&](const URLCredential& c) { return c.user == credential.user; });
            creds.push_back(credential);
            return;
        }
    }
    entries.push_back({space, {credential}});
}

void URLCredentialStorage::removeCredential(const URLCredential& credential, const ProtectionSpace& space) {
    std::lock_guard<std::mutex> g(storageMutex);
    for (auto& [s, creds] : entries) {
        if (s == space) std::erase(creds, credential);
    }
    std::erase_if(entries, [](const auto& e) { return e.second.empty(); });
}

std::vector<ProtectionSpace> URLCredentialStorage::protectionSpaces() const {
    std::lock_guard<std::mutex> g(storageMutex);
    std::vector<ProtectionSpace> out;
    for (const auto& e : entries) out.push_back(e.first);
    return out;
}

std::vector<URLCredential> URLCredentialStorage::credentialsForProtectionSpace(const ProtectionSpace& space) const {
    std::lock_guard<std::mutex> g(storageMutex);
    for (const auto& [s, creds] : entries) {
        if (s == space) return creds;
    }
    return {};
}

void URLCredentialStorage::removeAllForTesting() {
    std::lock_guard<std::mutex> g(storageMutex);
    entries.clear();
}

}  // namespace ns

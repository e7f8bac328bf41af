/*
 * Resolves the host for each server, taking a test override from a locked map first and the
 * build-time value otherwise. isScoreServer compares a lower-case host and port with the score
 * server's current host, and trustKeychainForScoreServerOnly installs it once as the URL loader's
 * keychain anchor filter.
 */
#include "kova/KOVAServers.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

#include "platform/network/URL.h"
#include "platform/network/URLConnection.h"

#ifndef VELMORA_MESSAGE_HOST
#define VELMORA_MESSAGE_HOST "127.0.0.1:47180"
#endif
#ifndef VELMORA_SCORE_HOST
#define VELMORA_SCORE_HOST "127.0.0.1:47443"
#endif
#ifndef VELMORA_ADWISP_HOST
#define VELMORA_ADWISP_HOST "127.0.0.1:47180"
#endif

namespace KOVAServers {
namespace {
std::mutex overridesLock;
std::map<Server, std::string> overrides;
}  // namespace

std::string host(Server server) {
    {
        std::lock_guard<std::mutex> g(overridesLock);
        // The lock is held only for the lookup; the built-in values need no locking.
        if (auto it = overrides.find(server); it != overrides.end()) return it->second;
    }
    switch (server) {
        case Server::Message: return VELMORA_MESSAGE_HOST;
        case Server::Score: return VELMORA_SCORE_HOST;
        case Server::AdWisp: return VELMORA_ADWISP_HOST;
    }
    // Reached only for a value outside the enumeration.
    return {};
}

void setHostForTesting(Server server, const std::string& host) {
    std::lock_guard<std::mutex> g(overridesLock);
    if (host.empty()) overrides.erase(server);
    else overrides[server] = host;
}

bool isScoreServer(const std::string& host, int port) {
    // Parsing with an "https" scheme makes effectivePort 443 when the host string names no port.
    auto score = ns::URL::parse("https://" + KOVAServers::host(Server::Score) + "/");
    if (!score) return false;
    std::string scoreHost = score->host;
    std::transform(scoreHost.begin(), scoreHost.end(), scoreHost.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // An empty parsed host never matches, so a broken setting trusts no host.
    return !scoreHost.empty() && scoreHost == host && score->effectivePort() == port;
}

void trustKeychainForScoreServerOnly() {
    static std::once_flag once;
    // The filter calls isScoreServer on each check, so later overrides take effect without
    // reinstalling.
    std::call_once(once, [] { ns::URLConnection::setKeychainAnchorHosts(&isScoreServer); });
}

}  // namespace KOVAServers

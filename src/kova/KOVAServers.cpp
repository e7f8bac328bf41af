#include "kova/KOVAServers.h"

#include <map>
#include <mutex>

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
        if (auto it = overrides.find(server); it != overrides.end()) return it->second;
    }
    switch (server) {
        case Server::Message: return VELMORA_MESSAGE_HOST;
        case Server::Score: return VELMORA_SCORE_HOST;
        case Server::AdWisp: return VELMORA_ADWISP_HOST;
    }
    return {};
}

void setHostForTesting(Server server, const std::string& host) {
    std::lock_guard<std::mutex> g(overridesLock);
    if (host.empty()) overrides.erase(server);
    else overrides[server] = host;
}

}  // namespace KOVAServers

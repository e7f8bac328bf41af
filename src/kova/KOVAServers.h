// The hosts the services talk to: deployment values, fixed at build time by
// the CMake cache variables VELMORA_MESSAGE_HOST, VELMORA_SCORE_HOST and
// VELMORA_ADWISP_HOST. They default to the local test server's fixed ports
// on the loopback (plain HTTP 127.0.0.1:47180, HTTPS 127.0.0.1:47443), so a
// build as shipped contacts no one; see docs/architecture/kova.md.
#pragma once

#include <string>

namespace KOVAServers {

enum class Server { Message, Score, AdWisp };

// "host[:port]" of the server, as a request factory takes it.
std::string host(Server server);
// Tests point a server at their own local server; "" restores the built-in.
void setHostForTesting(Server server, const std::string& host);

// Whether `host` (lower case) and `port` are the score server's: its
// "host[:port]", the port 443 when none is written.
bool isScoreServer(const std::string& host, int port);
// The certificates in the keychain (the authority installed at start-up)
// vouch for the score server only: every other TLS connection trusts the
// system's authorities alone. Installs the URL loader's anchor filter;
// idempotent (every service calls it when made). The filter follows
// setHostForTesting.
void trustKeychainForScoreServerOnly();

}  // namespace KOVAServers

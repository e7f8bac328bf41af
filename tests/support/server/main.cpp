// velmora-test-server: the local test server, started by hand.
//   velmora-test-server [--http-port N] [--https-port N] [--untrusted-port N]
// Defaults are the ports the game is built to use (47180 and 47443). Runs
// until interrupted; prints one line per request.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "TestServer.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }
}  // namespace

int main(int argc, char** argv) {
    velmora::test::TestServer::Options options;
    options.httpPort = 47180;
    options.httpsPort = 47443;
    options.untrustedHttpsPort = 47444;
    for (int i = 1; i + 1 < argc; i += 2) {
        int port = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--http-port")) options.httpPort = port;
        else if (!std::strcmp(argv[i], "--https-port")) options.httpsPort = port;
        else if (!std::strcmp(argv[i], "--untrusted-port")) options.untrustedHttpsPort = port;
        else {
            std::fprintf(stderr, "usage: %s [--http-port N] [--https-port N] [--untrusted-port N]\n", argv[0]);
            return 2;
        }
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    velmora::test::TestServer server(options);
    std::printf("HTTP on 127.0.0.1:%d, HTTPS on 127.0.0.1:%d (untrusted certificate on %d); Ctrl-C ends\n",
                server.httpPort(), server.httpsPort(), server.untrustedHttpsPort());
    std::fflush(stdout);
    std::size_t shown = 0;
    while (!stopRequested) {
        server.waitForRequests(shown + 1, 0.2);
        auto log = server.requests();
        for (; shown < log.size(); ++shown)
            std::printf("%s %s %s\n", log[shown].secure ? "https" : "http", log[shown].method.c_str(),
                        log[shown].target.c_str());
        std::fflush(stdout);
    }
    server.stop();
    return 0;
}

// velmora-test-server: the local test server, started by hand.
//   velmora-test-server [--http-port N] [--https-port N] [--untrusted-port N]
//                       [--message FILE] [--ad FILE]
// Defaults are the ports the game is built to use (47180 and 47443). The
// message server's paths are served (MessageRoutes.h); with --message the
// message check answers FILE (the XML of one message), else 204. The score
// server's paths are served too (ScoreRoutes.h). Runs until
// interrupted; prints one line per request and what the statistics check
// decided. The ad network's paths are served too (AdRoutes.h); with --ad the
// ad request answers FILE (the JSON of one ad), else "" (no ad). The
// promoter's pages are served too (PromoRoutes.h): the game's more games.
// A search ad's suggestions and help page too (AdSearchRoutes.h).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <fstream>
#include <iterator>
#include <optional>

#include "AdRoutes.h"
#include "AdSearchRoutes.h"
#include "MessageRoutes.h"
#include "PromoRoutes.h"
#include "ScoreRoutes.h"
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
    std::optional<std::string> message;
    std::string ad;
    for (int i = 1; i + 1 < argc; i += 2) {
        int port = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--http-port")) options.httpPort = port;
        else if (!std::strcmp(argv[i], "--https-port")) options.httpsPort = port;
        else if (!std::strcmp(argv[i], "--untrusted-port")) options.untrustedHttpsPort = port;
        else if (!std::strcmp(argv[i], "--ad")) {
            std::ifstream in(argv[i + 1], std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "cannot read %s\n", argv[i + 1]);
                return 2;
            }
            ad = std::string(std::istreambuf_iterator<char>(in), {});
        } else if (!std::strcmp(argv[i], "--message")) {
            std::ifstream in(argv[i + 1], std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "cannot read %s\n", argv[i + 1]);
                return 2;
            }
            message = std::string(std::istreambuf_iterator<char>(in), {});
        } else {
            std::fprintf(
                stderr,
                "usage: %s [--http-port N] [--https-port N] [--untrusted-port N] [--message FILE] [--ad FILE]\n",
                argv[0]);
            return 2;
        }
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    velmora::test::TestServer server(options);
    velmora::test::MessageRoutes routes(server, [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    });
    routes.setMessage(message);
    velmora::test::AdRoutes adRoutes(server);
    adRoutes.setAdReply(ad);
    velmora::test::AdSearchRoutes searchRoutes(server);
    velmora::test::ScoreRoutes scoreRoutes(server);
    velmora::test::PromoRoutes promoRoutes(server);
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

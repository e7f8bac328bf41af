// velmora-test-server: the local test server, started by hand.
//   velmora-test-server [--http-port N] [--https-port N] [--untrusted-port N]
//                       [--message FILE] [--ad FILE]
//   velmora-test-server --help
// An unknown option or a bad value prints the usage and exits 2; a port it
// cannot listen on (one in use) prints one line naming it and exits 1.
// Defaults are the ports the game is built to use (47180 and 47443). The
// message server's paths are served (MessageRoutes.h); with --message the
// message check answers FILE (the XML of one message), else 204. The score
// server's paths are served too (ScoreRoutes.h). Runs until
// interrupted; prints one line per request and what the statistics check
// decided. The ad network's paths are served too (AdRoutes.h); with --ad the
// ad request answers FILE (the JSON of one ad), else "" (no ad). The
// promoter's pages are served too (PromoRoutes.h): the game's more games;
// and the maker's page (MakerRoutes.h): the credits' more games.
// A search ad's suggestions and help page too (AdSearchRoutes.h).
#include <cerrno>
#include <charconv>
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
#include "MakerRoutes.h"
#include "MessageRoutes.h"
#include "PromoRoutes.h"
#include "ScoreRoutes.h"
#include "TestServer.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

const char kUsage[] =
    "usage: velmora-test-server [--http-port N] [--https-port N] [--untrusted-port N]\n"
    "                           [--message FILE] [--ad FILE]\n"
    "       velmora-test-server --help\n"
    "\n"
    "Serves the score, message, ad and promotion paths and the maker's page\n"
    "on 127.0.0.1 until interrupted, printing each request.\n"
    "  --http-port N       plain HTTP (default 47180)\n"
    "  --https-port N      HTTPS with the build's certificate (default 47443)\n"
    "  --untrusted-port N  HTTPS with an unrelated certificate (default 47444)\n"
    "  --message FILE      the message check answers this message XML (else 204)\n"
    "  --ad FILE           the ad request answers this ad JSON (else no ad)\n"
    "  --help              this text\n"
    "A port of 0 is chosen by the system.\n";

int usageError(const std::string& problem) {
    std::fprintf(stderr, "velmora-test-server: %s\n%s", problem.c_str(), kUsage);
    return 2;
}

std::optional<int> portNumber(const char* text) {
    int port = 0;
    const char* end = text + std::strlen(text);
    auto [ptr, ec] = std::from_chars(text, end, port);
    if (ec != std::errc() || ptr != end || *text == '\0' || port < 0 || port > 65535) return std::nullopt;
    return port;
}

std::optional<std::string> fileText(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

int main(int argc, char** argv) {
    velmora::test::TestServer::Options options;
    options.httpPort = 47180;
    options.httpsPort = 47443;
    options.untrustedHttpsPort = 47444;
    std::optional<std::string> message;
    std::string ad;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        int* port = option == "--http-port"        ? &options.httpPort
                    : option == "--https-port"     ? &options.httpsPort
                    : option == "--untrusted-port" ? &options.untrustedHttpsPort
                                                   : nullptr;
        if (!port && option != "--message" && option != "--ad") return usageError("unknown option \"" + option + "\"");
        if (i + 1 >= argc) return usageError(option + " needs a value");
        const char* value = argv[++i];
        if (port) {
            auto number = portNumber(value);
            if (!number) return usageError(option + " takes a port from 0 to 65535, not \"" + value + "\"");
            *port = *number;
            continue;
        }
        auto text = fileText(value);
        if (!text) {
            std::fprintf(stderr, "velmora-test-server: cannot read %s\n", value);
            return 2;
        }
        if (option == "--message")
            message = std::move(text);
        else
            ad = std::move(*text);
    }
    std::optional<velmora::test::TestServer> made;
    try {
        made.emplace(options);
    } catch (const velmora::test::ListenError& e) {
        if (e.error == EADDRINUSE)
            std::fprintf(stderr, "velmora-test-server: port %d is in use\n", e.port);
        else
            std::fprintf(stderr, "velmora-test-server: cannot listen on port %d: %s\n", e.port, std::strerror(e.error));
        return 1;
    }
    velmora::test::TestServer& server = *made;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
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
    velmora::test::MakerRoutes makerRoutes(server);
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

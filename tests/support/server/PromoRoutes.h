// The promoter's paths on the local test server (plain HTTP), for the
// cross-promotion client's tests and for the more-games page by hand
// (velmora-test-server serves them on its HTTP port, the one the game is
// built to use).
//
//   "/api/v2/launch/"          the launch page: the three globals
//                              (window.bootstrapScript, bootstrapCommands,
//                              bootstrapHash), the hash made here with
//                              OpenSSL from the shared secret
//   "/api/v2/services/charts/" the charts page with a "Back To Game" button
//   "/api/v2/services/*"       any other service: the same page, its path as title
//
// The bootstrap script is the page runtime (`portalis.core`): it continues
// the client's hash chain from "hash_count" and "secret", dispatches through
// hidden frames, answers "portalis.core.notify()" by asking
// "/services/request", and acts on the answers: "bundles.load" (the loading
// screen), "error.install" / "error.load" (the error screen's code), and
// "request" (the service page in a frame over the page, whose button
// dismisses it).
//
// Controls (set by a test): a delay before the
// launch page, a stall after its headers, a wrong hash, empty globals, a
// refused service page (500), a silent launch script (never reports), a
// launch page whose body never ends.
#pragma once
#include <memory>
#include <mutex>
#include <string>

#include "TestServer.h"

namespace velmora::test {

class PromoRoutes {
public:
    struct Controls {
        double delay = 0;
        double stall = 0;
        bool wrongHash = false;
        bool emptyGlobals = false;
        bool refuseServicePage = false;
        bool silent = false;
        bool endlessLaunch = false;
    };

    explicit PromoRoutes(TestServer& server);
    void setControls(Controls controls);

    // The client's shared secret, as the promoter knows it.
    static constexpr const char* kSharedSecret = "Tz8kWq_3nHv6-JrB1cXe5o";
    // The web-safe Base64 SHA-1 of the text, no padding (OpenSSL).
    static std::string b64Sha1(std::string_view text);
    static std::string bootstrapScript(bool silent);

private:
    struct State {
        std::mutex mutex;
        Controls controls;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace velmora::test

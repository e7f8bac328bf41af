// The maker's page on the local test server (plain HTTP), the page the
// credits' More Games opens in the in-app browser: velmora-test-server
// serves it on its HTTP port, the one the game is built to use, so the
// build's address (VELMORA_MAKER_PAGE, "http://127.0.0.1:47180/games")
// shows it.
//
//   "/games"   a small page of our own about the maker, Brasko ("/games/"
//              too); GET only (405 otherwise)
#pragma once

#include "TestServer.h"

namespace velmora::test {

class MakerRoutes {
public:
    static constexpr const char* kPath = "/games";

    explicit MakerRoutes(TestServer& server);

    // The page's HTML.
    static std::string page();
};

}  // namespace velmora::test

// The search ad's paths on the local test server (plain HTTP):
//
//   "/suggest"      GET ...&query=TEXT: suggestions as {"data":[...]}: by
//                   default TEXT + " airport", TEXT + " tower", TEXT + "
//                   timetable"; a test sets the body, the status and the
//                   delay of one query (a slow "a" while "ab" is fast)
//   "/search/help"  200, the help page shown under an empty search field
//
// A search ad reply points its "suggestion_url" at "/suggest?..." (the
// client appends "&query=" and the publisher's demographic pairs) and its
// "22" at "/search/help".
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "TestServer.h"

namespace velmora::test {

class AdSearchRoutes {
public:
    explicit AdSearchRoutes(TestServer& server);
    // The answer to one query text; nullopt body: the default suggestions.
    void setReply(const std::string& query, std::optional<std::string> body, int status = 200, double delay = 0);
    // A search ad reply for this server: the tile, the placeholder, the
    // suggestion and help URLs, the click URL "/click/<id>".
    static std::string searchAdReply(const TestServer& server, const std::string& id = "search1", bool withHelp = true);

private:
    struct Reply {
        std::optional<std::string> body;
        int status = 200;
        double delay = 0;
    };
    struct State {
        std::mutex mutex;
        std::map<std::string, Reply> replies;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace velmora::test

/*
 * Serves suggestion lists for the search ad and builds the matching ad reply JSON. Per-query
 * overrides sit in a map behind a mutex in a State captured by the /suggest handler. A query
 * without an override gets a default Reply, whose empty body selects three generated suggestions.
 */
#include "AdSearchRoutes.h"

#include <cstdio>

namespace velmora::test {

namespace {

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

const char* kHelp = R"(<html><head><title>Search help</title></head>
<body style="background:#fff"><h3>Search the airport</h3><p>Type a flight, a city or a gate.</p></body></html>)";

}  // namespace

AdSearchRoutes::AdSearchRoutes(TestServer& server) {
    auto state = state_;
    server.route("/suggest", [state](const Request& r) {
        const std::string query = r.param("query");
        Reply reply;
        {
            std::lock_guard lock(state->mutex);
            // The lookup is by the exact query text, and the Reply is copied so the lock is not
            // held while the body is built.
            if (auto it = state->replies.find(query); it != state->replies.end()) reply = it->second;
        }
        // For the query "ab", the default body is {"data":["ab airport","ab tower","ab
        // timetable"]}.
        std::string body =
            reply.body.value_or("{\"data\":[" + jsonString(query + " airport") + "," + jsonString(query + " tower") +
                                "," + jsonString(query + " timetable") + "]}");
        Response response = Response::text(body, reply.status, "application/json");
        response.delay = reply.delay;
        return response;
    });
    server.route("/search/help", [](const Request&) { return Response::text(kHelp, 200, "text/html"); });
}

void AdSearchRoutes::setReply(const std::string& query, std::optional<std::string> body, int status, double delay) {
    std::lock_guard lock(state_->mutex);
    // A later call for the same query replaces the earlier reply.
    state_->replies[query] = Reply{std::move(body), status, delay};
}

std::string AdSearchRoutes::searchAdReply(const TestServer& server, const std::string& id, bool withHelp) {
    const std::string base = "http://" + server.httpHost();
    std::string reply = R"({"jsonp_url":")" + base + "/click/" + id +
                        R"(","6":"url","18":"search","20":"1","text":"Search Velmora flights","204":"/art/tile.png",)" +
                        R"("21":"Flight, city or gate","suggestion_url":")" + base + "/suggest?ad=" + id +
                        R"(","cpm_url":")" + base + "/pixel/search-cpm\"";
    // The help URL under key "22" is appended only when withHelp is set, before the closing brace
    // is added.
    if (withHelp) reply += R"(,"22":")" + base + "/search/help\"";
    return reply + "}";
}

}  // namespace velmora::test

// The local score and message servers check requests as the real servers
// do: raw requests (written byte for byte, over plain HTTP or TLS) that the
// real servers would refuse are refused, and the replies keep the real
// servers' form. The service tests rely on this to catch a client that
// drifts from what the servers take.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MessageRoutes.h"
#include "RequestCheck.h"
#include "ScoreRoutes.h"
#include "TestServer.h"
#include "kova/KOVARequestFactory.h"

namespace {

using velmora::test::MessageRoutes;
using velmora::test::RequestCheck;
using velmora::test::ScoreRoutes;
using velmora::test::TestServer;

// status stays 0 when the connection or the TLS handshake fails or the reply has no "HTTP/1.1 "
// status line; body stays empty when no blank line ends the headers.
struct Reply {
    int status = 0;
    std::string body;
};

// One request written as it stands, the reply read to the end.
Reply exchange(int port, bool tls, const std::string& request) {
    Reply reply;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return reply;
    }
    SSL_CTX* ctx = nullptr;
    SSL* ssl = nullptr;
    if (tls) {
        ctx = SSL_CTX_new(TLS_client_method());
        ssl = SSL_new(ctx);
        SSL_set_fd(ssl, fd);
        if (SSL_connect(ssl) != 1) {
            SSL_free(ssl);
            SSL_CTX_free(ctx);
            ::close(fd);
            return reply;
        }
    }
    // A write may take only part of the data, so the loop drops what was written and goes on until
    // all is out or a write fails; MSG_NOSIGNAL keeps a server that closes early from raising
    // SIGPIPE.
    std::string_view out = request;
    while (!out.empty()) {
        const long n = ssl ? SSL_write(ssl, out.data(), static_cast<int>(out.size()))
                           : ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        out.remove_prefix(static_cast<std::size_t>(n));
    }
    std::string in;
    char buf[4096];
    // Reads until end of stream or an error; this ends only because send asks for "Connection:
    // close", so the server closes after its reply.
    for (;;) {
        const long n = ssl ? SSL_read(ssl, buf, sizeof buf) : ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        in.append(buf, static_cast<std::size_t>(n));
    }
    if (ssl) SSL_free(ssl);
    if (ctx) SSL_CTX_free(ctx);
    ::close(fd);
    // The status is the number after the 9-character prefix: "HTTP/1.1 400 Bad Request" gives 400.
    if (in.starts_with("HTTP/1.1 ")) reply.status = std::atoi(in.c_str() + 9);
    // Everything after the first blank line is the body, taken as it stands on the wire.
    if (auto end = in.find("\r\n\r\n"); end != std::string::npos) reply.body = in.substr(end + 4);
    return reply;
}

// A value as the clients write it into a query.
std::string escaped(const std::string& text) { return KOVARequestFactory::escapeQueryComponent(text); }

// Parameters in order; a value is written as it stands (already encoded).
using Query = std::vector<std::pair<std::string, std::string>>;

// Joins pairs without encoding anything: {{"a","1"},{"b","x"}} gives "a=1&b=x", and an empty query
// gives "".
std::string joined(const Query& q) {
    std::string s;
    for (const auto& [k, v] : q) s += (s.empty() ? "" : "&") + k + "=" + v;
    return s;
}

// Works on a copy, so the shared constants stay unchanged. Every pair with the key gets the value,
// so duplicates all change; nullopt removes every such pair; a missing key is appended at the end.
// An empty string keeps the key with an empty value ("m="), unlike nullopt, which drops it.
Query with(Query q, const std::string& key, const std::optional<std::string>& value) {
    bool found = false;
    for (auto it = q.begin(); it != q.end();) {
        if (it->first == key) {
            found = true;
            if (!value) {
                it = q.erase(it);
                continue;
            }
            it->second = *value;
        }
        ++it;
    }
    if (!found && value) q.emplace_back(key, *value);
    return q;
}

// The same device string is the submit path's last segment, the "d" and "isu" parameters and an
// input to both check values.
const std::string kDevice = "0a1b2c3d";

// A submit whose "hash" is computed over the values as sent (decoded), so
// that what is refused is the form, not the check value.
Query submit(std::map<std::string, std::string> changes = {}) {
    // Defaults that the service tests accept; changes overwrite them, and the alias holds a blank
    // and "&", so it must be escaped.
    std::map<std::string, std::string> v = {{"score", "48210"}, {"level", "5"},        {"difficulty", "1"},
                                            {"gameMode", "1"},  {"gameId", "4"},       {"version", "1"},
                                            {"gameTime", "0"},  {"alias", "Ana & Bo"}, {"country", "NZ"}};
    // A key in changes that is not one of the nine listed is stored in v but never sent.
    for (auto& [k, x] : changes) v[k] = x;
    // Parameters are sent escaped and in a fixed order, while the hash is computed over the raw
    // values in v, so a value that decodes to something else fails the check (403) rather than the
    // form (400).
    Query q;
    for (const char* key :
         {"score", "level", "difficulty", "gameMode", "gameId", "version", "gameTime", "alias", "country"})
        q.emplace_back(key, escaped(v[key]));
    // The hash is added last, so submit(...).back().second is the check value of another submit.
    q.emplace_back("hash", ScoreRoutes::submitCheck(kDevice, v["alias"], v["score"], v["level"], v["difficulty"],
                                                    v["gameMode"], v["gameTime"], v["version"]));
    return q;
}

// A list or rank query with no score; with(kList, "score", ...) turns it into the rank of a given
// score.
const Query kList = {{"level", "5"}, {"difficulty", "1"}, {"gameMode", "1"}, {"gameId", "4"}, {"version", "1"}};
const Query kMessage = {{"d", kDevice}, {"a", "Velmora"}, {"g", "Brasko"}, {"v", "1.0"}, {"t", "0"}};
const Query kRedirect = {{"d", kDevice}, {"m", "m1"}};
const Query kAppOpen = {{"isu", kDevice}, {"site_id", "a15f07c3d29e841"}};

// checkedDevice is apart from device so that the check value can cover another string than the one
// sent, as with an empty device checked as "(null)".
Query survey(const std::string& device, const std::string& crashes, const std::string& launches,
             const std::string& checkedDevice) {
    return {{"d", device},    {"v", "1.0"},
            {"a", "Velmora"}, {"cc", crashes},
            {"lc", launches}, {"la", "de"},
            {"co", "AT"},     {"os", "Linux%206.1"},
            {"dt", "iPhone"}, {"vr", MessageRoutes::surveyCheck(checkedDevice, crashes, launches)}};
}
const Query kSurvey = survey(kDevice, "4", "10", kDevice);

// Each test gets its own TestServer; scores_ and messages_ are declared after server_ because they
// take it in their initializers and members are built in declaration order.
class StrictServers : public ::testing::Test {
protected:
    // A request is GET over TLS unless a case changes it; score() keeps TLS and message() switches
    // to plain HTTP.
    struct Sent {
        std::string method = "GET";
        bool tls = true;
        std::string path;
        Query query;
        std::string headers;  // extra header lines, each ending "\r\n"
        std::string body;
        std::string queryTail;  // written after the query as it stands
    };
    // The request is written raw, with no encoding: path "/x", query {{"a","1"}} and tail "&flag"
    // give "GET /x?a=1&flag HTTP/1.1". queryTail is appended even when the query is empty.
    Reply send(const Sent& s) {
        std::string target = s.path + (s.query.empty() ? "" : "?" + joined(s.query)) + s.queryTail;
        std::string request = s.method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: Velmora\r\n" +
                              s.headers + "Connection: close\r\n\r\n" + s.body;
        // The port follows the tls flag, so a case that flips tls reaches the other listener with
        // the same request.
        return exchange(s.tls ? server_.httpsPort() : server_.httpPort(), s.tls, request);
    }
    static Sent score(const std::string& path, Query q) {
        Sent s;
        s.path = path;
        s.query = std::move(q);
        return s;
    }
    static Sent message(const std::string& path, Query q) {
        Sent s = score(path, std::move(q));
        s.tls = false;
        return s;
    }

    // Both route sets register on this one server, so one fixture serves the score and the message
    // requests alike.
    TestServer server_;
    ScoreRoutes scores_{server_};
    MessageRoutes messages_{server_};
};

const std::string kSubmit = "/Lumo/rest/scores/submit/" + kDevice;
const std::string kTop = "/Lumo/rest/scores/top/25";
const std::string kRank = "/Lumo/rest/scores/rank/" + kDevice;

// Both an offered message with an id and one without must have been served before the action
// reports below name them; after setMessage(std::nullopt) a message check finds nothing and gets
// 204.
TEST_F(StrictServers, WhatTheClientsSendIsTaken) {
    // The action reports below name messages the server offered: one with
    // an id and one without.
    for (const char* id : {"m1", ""}) {
        MessageRoutes::Fields f;
        f.id = id;
        messages_.setMessage(MessageRoutes::messageXML(f));
        ASSERT_EQ(send(message("/app_messages/message.php", kMessage)).status, 200);
    }
    messages_.setMessage(std::nullopt);
    struct Case {
        const char* what;
        Sent sent;
        int status;
    } cases[] = {
        {"submit", score(kSubmit, submit()), 200},
        {"a negative score, an empty alias and no country",
         score(kSubmit, submit({{"score", "-7000"}, {"alias", ""}, {"country", ""}})), 200},
        {"the largest score", score(kSubmit, submit({{"score", "2147483647"}})), 200},
        {"an alias of reserved and non-ASCII characters", score(kSubmit, submit({{"alias", "Zoë (#1)! ~a.b_c-d"}})),
         200},
        {"top 25", score(kTop, kList), 200},
        {"top 1", score("/Lumo/rest/scores/top/1", kList), 200},
        {"rank of a score", score(kRank, with(kList, "score", "700")), 200},
        {"best rank", score(kRank, kList), 200},
        {"parameters in another order", score(kTop, {kList.rbegin(), kList.rend()}), 200},
        {"message check", message("/app_messages/message.php", kMessage), 204},
        {"test message check", message("/app_messages/message.php", with(kMessage, "t", "1")), 204},
        {"action report", message("/app_messages/redirect.php", kRedirect), 200},
        {"action report of a message without an id", message("/app_messages/redirect.php", with(kRedirect, "m", "")),
         200},
        {"statistics", message("/app_messages/survey.php", kSurvey), 200},
        {"statistics of a device without an identifier",
         message("/app_messages/survey.php", survey("", "0", "1", "(null)")), 200},
        {"statistics without a device identifier at all",
         message("/app_messages/survey.php", with(survey("", "0", "1", "(null)"), "d", std::nullopt)), 200},
        {"statistics without a locale", message("/app_messages/survey.php", with(with(kSurvey, "la", ""), "co", "")),
         200},
        {"app-open report", message("/f0", kAppOpen), 200},
        {"app-open report by application",
         message("/f0", with(with(kAppOpen, "site_id", std::nullopt), "app_id", "app%209")), 200},
    };
    // Each case is sent on its own connection; the reply body is printed when the status differs.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reply r = send(c.sent);
        EXPECT_EQ(r.status, c.status) << r.body;
    }
}

// Each case below changes one thing in a request the previous test accepts, so its status comes
// from that change alone.
TEST_F(StrictServers, WhatTheRealServersRefuseIsRefused) {
    // One message offered ("m1"): an action report may name it and no other.
    messages_.setMessage(MessageRoutes::messageXML(MessageRoutes::Fields{}));
    ASSERT_EQ(send(message("/app_messages/message.php", kMessage)).status, 200);
    messages_.setMessage(std::nullopt);
    // Requests whose fault lies outside the query are built here, since their method, scheme,
    // headers or body differ from what score() and message() set.
    Sent post = score(kSubmit, submit());
    post.method = "POST";
    Sent postMessage = message("/app_messages/message.php", kMessage);
    postMessage.method = "POST";
    Sent credentials = score(kSubmit, submit());
    credentials.headers = "Authorization: Basic dXNlcjpwYXNz\r\n";
    Sent appOpenCredentials = message("/f0", kAppOpen);
    appOpenCredentials.headers = "Authorization: Basic dXNlcjpwYXNz\r\n";
    Sent body = score(kTop, kList);
    // Content-Length matches the 3-byte body, so the request is well formed and is refused only
    // for having a body.
    body.headers = "Content-Length: 3\r\n";
    body.body = "a=1";
    Sent plain = score(kSubmit, submit());
    plain.tls = false;
    Sent plainList = score(kTop, kList);
    plainList.tls = false;
    Sent secureMessage = message("/app_messages/message.php", kMessage);
    secureMessage.tls = true;
    Sent secureSurvey = message("/app_messages/survey.php", kSurvey);
    secureSurvey.tls = true;
    Sent bareKey = score(kTop, kList);
    // "&flag" adds a key with no "=", and "&" below adds an empty pair after the last parameter.
    bareKey.queryTail = "&flag";
    Sent emptyPair = score(kTop, kList);
    emptyPair.queryTail = "&";

    // 400 marks a request of the wrong form; 403 marks one of the right form whose check value
    // does not match. "plus for a space" gets 403 because the hash covers "Ana Bo" while "+"
    // decodes as itself, giving "Ana+Bo". The alias cases that hash one alias and then send
    // another spelling fail only on the form.
    struct Case {
        const char* what;
        Sent sent;
        int status;
    } cases[] = {
        // numbers as "%d" writes them, and in range
        {"score 00", score(kSubmit, submit({{"score", "00"}})), 400},
        {"score +5", score(kSubmit, submit({{"score", "+5"}})), 400},
        {"score -0", score(kSubmit, submit({{"score", "-0"}})), 400},
        {"score 3000000000", score(kSubmit, submit({{"score", "3000000000"}})), 400},
        {"score with a blank", score(kSubmit, submit({{"score", " 5"}})), 400},
        {"level -1", score(kSubmit, submit({{"level", "-1"}})), 400},
        {"rank of score 1.5", score(kRank, with(kList, "score", "1.5")), 400},
        {"version 01", score(kTop, with(kList, "version", "01")), 400},
        {"launch count 010", message("/app_messages/survey.php", survey(kDevice, "4", "010", kDevice)), 400},
        // constants
        {"gameId 5", score(kSubmit, submit({{"gameId", "5"}})), 400},
        {"gameTime 1", score(kSubmit, submit({{"gameTime", "1"}})), 400},
        {"list of gameMode 2", score(kTop, with(kList, "gameMode", "2")), 400},
        {"list of gameId 3", score(kTop, with(kList, "gameId", "3")), 400},
        {"message check t=2", message("/app_messages/message.php", with(kMessage, "t", "2")), 400},
        // the game's one difficulty, mode and version, its name and its site
        {"submit of difficulty 2", score(kSubmit, submit({{"difficulty", "2"}})), 400},
        {"submit of difficulty 0", score(kSubmit, submit({{"difficulty", "0"}})), 400},
        {"submit of gameMode 2", score(kSubmit, submit({{"gameMode", "2"}})), 400},
        {"submit of version 2", score(kSubmit, submit({{"version", "2"}})), 400},
        {"top 25 of difficulty 2", score(kTop, with(kList, "difficulty", "2")), 400},
        {"top 1 of difficulty 0", score("/Lumo/rest/scores/top/1", with(kList, "difficulty", "0")), 400},
        {"rank of difficulty 2", score(kRank, with(with(kList, "difficulty", "2"), "score", "700")), 400},
        {"message check of another game", message("/app_messages/message.php", with(kMessage, "a", "Other")), 400},
        {"message check of the game's name in lower case",
         message("/app_messages/message.php", with(kMessage, "a", "velmora")), 400},
        {"statistics report of another game", message("/app_messages/survey.php", with(kSurvey, "a", "Other")), 400},
        {"app-open report of another site", message("/f0", with(kAppOpen, "site_id", "a15f07c3d29e842")), 400},
        {"action report of a message never offered", message("/app_messages/redirect.php", with(kRedirect, "m", "m2")),
         400},
        {"action report of a message without an id, none offered",
         message("/app_messages/redirect.php", with(kRedirect, "m", "")), 400},
        // codes and check values in their form
        {"country in lower case", score(kSubmit, submit({{"country", "nz"}})), 400},
        {"language in upper case", message("/app_messages/survey.php", with(kSurvey, "la", "DE")), 400},
        {"hash in upper case", score(kSubmit, with(submit(), "hash", "0123456789ABCDEF0123456789ABCDEF")), 400},
        {"hash of another score", score(kSubmit, with(submit(), "hash", submit({{"score", "1"}}).back().second)), 403},
        {"check value over an empty device",
         message("/app_messages/survey.php",
                 with(survey("", "0", "1", "(null)"), "vr", TestServer::sha1Hex("copper lanternssurvey01"))),
         403},
        {"swapped counts", message("/app_messages/survey.php", survey(kDevice, "10", "4", kDevice)), 400},
        // the parameter set
        {"submit without alias", score(kSubmit, with(submit(), "alias", std::nullopt)), 400},
        {"submit with an extra parameter", score(kSubmit, with(submit(), "gameName", "x")), 400},
        {"score twice",
         score(kSubmit,
               [] {
                   // A second "score" pair follows the hash, so the request holds the key twice.
                   auto q = submit();
                   q.emplace_back("score", "48210");
                   return q;
               }()),
         400},
        {"list without level", score(kTop, with(kList, "level", std::nullopt)), 400},
        {"list with a score", score(kTop, with(kList, "score", "5")), 400},
        {"rank without gameId", score(kRank, with(kList, "gameId", std::nullopt)), 400},
        {"message check without g", message("/app_messages/message.php", with(kMessage, "g", std::nullopt)), 400},
        {"message check with an empty device", message("/app_messages/message.php", with(kMessage, "d", "")), 400},
        {"action report without m", message("/app_messages/redirect.php", with(kRedirect, "m", std::nullopt)), 400},
        {"action report with an extra parameter", message("/app_messages/redirect.php", with(kRedirect, "x", "1")),
         400},
        {"statistics without dt", message("/app_messages/survey.php", with(kSurvey, "dt", std::nullopt)), 400},
        {"app-open with site and app", message("/f0", with(kAppOpen, "app_id", "x")), 400},
        {"app-open with neither", message("/f0", with(kAppOpen, "site_id", std::nullopt)), 400},
        {"a parameter without =", bareKey, 400},
        {"an empty pair", emptyPair, 400},
        {"device path with a second segment", score(kSubmit + "/x", submit()), 400},
        // percent-encoding
        {"%zz in a value", score(kSubmit, with(submit(), "alias", "Ana%zz")), 400},
        {"a cut escape", score(kSubmit, with(submit(), "alias", "Ana%4")), 400},
        {"a raw non-ASCII byte", score(kSubmit, with(submit({{"alias", "Zoë"}}), "alias", "Zo\xC3\xAB")), 400},
        {"a raw quote", score(kSubmit, with(submit({{"alias", "\"Jo\""}}), "alias", "\"Jo\"")), 400},
        {"lower-case hex in an escape", score(kSubmit, with(submit({{"alias", "Zoë"}}), "alias", "Zo%c3%ab")), 400},
        {"lower-case hex in one digit", score(kSubmit, with(submit({{"alias", "Zoë"}}), "alias", "Zo%C3%Ab")), 400},
        {"an escaped letter", score(kSubmit, with(submit({{"alias", "Ana"}}), "alias", "%41na")), 400},
        {"an escaped tilde", score(kSubmit, with(submit({{"alias", "~Ana"}}), "alias", "%7EAna")), 400},
        {"an escaped digit in a number", score(kTop, with(kList, "level", "%35")), 400},
        {"an escaped digit in the device path", score("/Lumo/rest/scores/submit/%30a1b2c3d", submit()), 400},
        {"a tab in the alias", score(kSubmit, submit({{"alias", "Ana\tBo"}})), 400},
        {"a line feed in the alias", score(kSubmit, submit({{"alias", "Ana\nBo"}})), 400},
        {"a delete in the alias", score(kSubmit, submit({{"alias", "Ana\x7f"}})), 400},
        // non-characters: U+FFFE may not stand in the list's XML at all
        {"U+FFFE in the alias", score(kSubmit, submit({{"alias", "Ana\uFFFE"}})), 400},
        {"U+FDD0 in the alias", score(kSubmit, submit({{"alias", "\uFDD0Ana"}})), 400},
        {"U+10FFFF in the alias", score(kSubmit, submit({{"alias", "Ana\U0010FFFF"}})), 400},
        {"an escape that is no UTF-8", score(kSubmit, with(submit(), "alias", "%C3%28")), 400},
        {"an escaped NUL", score(kSubmit, with(submit(), "alias", "Jo%00")), 400},
        {"plus for a space", score(kSubmit, with(submit({{"alias", "Ana Bo"}}), "alias", "Ana+Bo")), 403},
        // method, scheme, headers, body
        {"POST submit", post, 400},
        {"POST message check", postMessage, 400},
        {"score over plain HTTP", plain, 400},
        {"list over plain HTTP", plainList, 400},
        {"message check over HTTPS", secureMessage, 400},
        {"statistics over HTTPS", secureSurvey, 400},
        {"an Authorization header", credentials, 400},
        {"an Authorization header on the app-open report", appOpenCredentials, 400},
        {"a request body", body, 400},
    };
    // Every submit in the list is refused, so the score store must still be empty afterwards.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reply r = send(c.sent);
        EXPECT_EQ(r.status, c.status) << r.body;
    }
    // A submit refused with any status must leave no entry behind.
    EXPECT_TRUE(scores_.entries().empty()) << "a refused submit was kept";
}

// An entry added directly, not sent by kDevice, is never marked; after kDevice submits, only its
// own entry carries the marker.
TEST_F(StrictServers, ListsMarkTheRequestingDevicesOwnEntries) {
    scores_.add({"other", "Them", 90000, 5, 1, 1, "DE"});
    // No device heard from yet: nothing is marked.
    Reply before = send(score(kTop, kList));
    ASSERT_EQ(before.status, 200);
    EXPECT_EQ(before.body.find("newEntry"), std::string::npos);

    ASSERT_EQ(send(score(kSubmit, submit())).status, 200);
    Reply r = send(score(kTop, kList));
    ASSERT_EQ(r.status, 200);
    // The alias is XML-escaped in the list, so "Ana & Bo" appears as "Ana &amp; Bo".
    const auto mine = r.body.find("<alias>Ana &amp; Bo</alias>");
    const auto theirs = r.body.find("<alias>Them</alias>");
    ASSERT_NE(mine, std::string::npos) << r.body;
    ASSERT_NE(theirs, std::string::npos) << r.body;
    EXPECT_LT(theirs, mine) << "best first";
    // The marker must come after the device's own alias, and no second marker may follow it.
    const auto marked = r.body.find("<newEntry/>");
    EXPECT_GT(marked, mine);
    EXPECT_EQ(r.body.find("<newEntry/>", marked + 1), std::string::npos) << "only the device's own entry";
}

// When an alias holds U+FFFF, the server answers 500 rather than serve XML that is not well
// formed.
TEST_F(StrictServers, AListThatWouldNotBeWellFormedIsNeverServed) {
    // A submit cannot bring U+FFFF in (above); an entry a test adds itself can.
    scores_.add({"other", "Them\uFFFF", 90000, 5, 1, 1, "DE"});
    Reply r = send(score(kTop, kList));
    EXPECT_EQ(r.status, 500) << r.body;
}

// With no score of kDevice, the rank reply has no place. Once it has submitted 48210 and 50, its
// best score 48210 ranks behind 90000 and ahead of 100, giving place 2; a given score of 95000
// ranks first.
TEST_F(StrictServers, BestRankHasAPlaceOnlyWhenTheDeviceHasAScore) {
    scores_.add({"other", "Them", 90000, 5, 1, 1, "DE"});
    scores_.add({"other", "Them", 100, 5, 1, 1, "DE"});
    Reply none = send(score(kRank, kList));
    ASSERT_EQ(none.status, 200);
    EXPECT_EQ(none.body.find("<place>"), std::string::npos) << none.body;

    ASSERT_EQ(send(score(kSubmit, submit())).status, 200);                   // 48210
    ASSERT_EQ(send(score(kSubmit, submit({{"score", "50"}}))).status, 200);  // not the best
    EXPECT_EQ(send(score(kRank, kList)).body, "<rank><place>2</place></rank>");
    EXPECT_EQ(send(score(kRank, with(kList, "score", "95000"))).body, "<rank><place>1</place></rank>");
    // Another level: no score of the device there.
    EXPECT_EQ(send(score(kRank, with(kList, "level", "6"))).body.find("<place>"), std::string::npos);
}

// A canonical integer has no sign but a leading "-", no leading zeros, no blanks, no exponent and
// fits in 32 bits: "-2147483648" passes, "-0" and "01" fail.
TEST(StrictRequestReading, NumbersAndEscapes) {
    for (const char* good : {"0", "7", "-7", "2147483647", "-2147483648", "10"})
        EXPECT_TRUE(RequestCheck::isCanonicalInteger(good)) << good;
    for (const char* bad : {"", "-", "00", "01", "+5", "-0", "-01", " 5", "5 ", "5.0", "1e3", "0x10"})
        EXPECT_FALSE(RequestCheck::isCanonicalInteger(bad)) << bad;
    // Reserved characters that may stand raw in a value; "+" is among them, so "a+b" decodes as
    // itself, not with a space.
    const std::string allowed = "!$'()*+,;:@/?";
    EXPECT_EQ(RequestCheck::decode("Ana%20%26%20Bo", allowed), "Ana & Bo");
    EXPECT_EQ(RequestCheck::decode("a+b", allowed), "a+b");
    EXPECT_EQ(RequestCheck::decode("%2541", allowed), "%41");  // decoded once
    EXPECT_EQ(RequestCheck::decode("Zo%C3%AB", allowed), "Zo\xC3\xAB");
    EXPECT_EQ(RequestCheck::decode("%21%2A%2B%3A", allowed), "!*+:");  // reserved characters may be escaped
    // Refused: a bad or cut escape, a raw blank, "&", "=" or "#", a raw non-ASCII byte, UTF-8 that
    // is cut off, overlong (%C0%80), a surrogate (%ED%A0%80), above U+10FFFF (%F4%90%80%80), or a
    // NUL.
    for (const char* bad : {"%", "%4", "%g0", "a b", "a&b", "a=b", "a#b", "\xC3\xAB", "%C3", "%C0%80", "%ED%A0%80",
                            "%F4%90%80%80", "%00"})
        EXPECT_FALSE(RequestCheck::decode(bad, allowed).has_value()) << bad;
    // Escapes outside the normalised form: lower-case digits, unreserved characters.
    for (const char* bad : {"Zo%C3%ab", "%2a", "%41", "%7E", "%2D", "%5F", "%2E", "%30"})
        EXPECT_FALSE(RequestCheck::decode(bad, allowed).has_value()) << bad;
    // Given a string pointer, decode writes the reason for a refusal there.
    std::string why;
    EXPECT_FALSE(RequestCheck::decode("a%3f", allowed, &why));
    EXPECT_EQ(why, "lower-case hex digits in \"%3f\"");
    EXPECT_FALSE(RequestCheck::decode("%61", allowed, &why));
    EXPECT_EQ(why, "the unreserved \"a\" escaped");
}

}  // namespace

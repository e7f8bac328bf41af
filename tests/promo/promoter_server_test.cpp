// The local promoter server against the client's own checks: the launch
// page's hash verifies with the client's digest, its controls break what
// they should, and its bootstrap script renders with the client's engine.
#include <curl/curl.h>

#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "PromoRoutes.h"
#include "TestServer.h"
#include "promo/PTStringUtil.h"
#include "promo/PTTemplating.h"

namespace {

using velmora::test::PromoRoutes;
using velmora::test::TestServer;

// libcurl write callback: it appends each chunk of size times n bytes to the std::string given
// through CURLOPT_WRITEDATA. It returns that same count because libcurl treats any other return
// value as an error and aborts the transfer.
std::size_t append(char* p, std::size_t size, std::size_t n, void* out) {
    static_cast<std::string*>(out)->append(p, size * n);
    return size * n;
}

// GET; the status and the body.
std::pair<long, std::string> get(const std::string& url) {
    std::string body;
    // The status stays 0 whenever curl_easy_perform fails, for example on a refused connection or
    // after the 10-second timeout. A failed fetch therefore shows up as status 0 and never as a
    // leftover code.
    long status = 0;
    CURL* c = curl_easy_init();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 10L);
    if (curl_easy_perform(c) == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(c);
    return {status, body};
}

// The JavaScript string literal assigned to window.<name>, decoded.
std::string global(const std::string& page, const std::string& name) {
    std::smatch m;
    // The capture takes a double-quoted literal in which any backslash pair, including an escaped
    // quote, counts as one unit. For example, window.x="a\"b" captures a\"b.
    std::regex re("window\\." + name + "=\"((?:[^\"\\\\]|\\\\.)*)\"");
    // "?" stands for a missing global, so an absent global can never equal an expected value such
    // as the empty string.
    if (!std::regex_search(page, m, re)) return "?";
    std::string s = m[1], out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        // The backslash is skipped and the next character decides the output. n and r become
        // control characters, and u reads the next four hex digits and skips past them. Any other
        // character stands for itself, so \" gives a quote.
        char c = s[++i];
        if (c == 'n') out += '\n';
        else if (c == 'r') out += '\r';
        else if (c == 'u') {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 4), nullptr, 16));
            i += 4;
        } else out += c;
    }
    return out;
}

TEST(PromoServer, LaunchPageVerifiesWithTheClientsDigestAndControlsBreakIt) {
    TestServer server;
    PromoRoutes routes(server);
    std::string launch = server.httpURL("/api/v2/launch/?publisher=p&bundle=0");

    auto [status, page] = get(launch);
    ASSERT_EQ(status, 200);
    std::string script = global(page, "bootstrapScript"), commands = global(page, "bootstrapCommands"),
                hash = global(page, "bootstrapHash");
    EXPECT_EQ(PromoRoutes::kSharedSecret, std::string(kPTClientSecret));
    // The page's hash must equal the client's digest of the script, the commands and the client
    // secret, joined by colons. Agreement shows that the server and the client use the same secret
    // and the same field order.
    EXPECT_EQ(hash, PTStringUtil::b64DigestForString(script + ":" + commands + ":" + kPTClientSecret));
    // The client renders it: no marker left, the chain context in place.
    auto rendered = PTTemplating::renderTemplate(
        script, PTDictionary{{"hash_fn", PTValue("function(s){return s;}")}, {"secret", PTValue("S3")},
                             {"hash_count", PTValue(7)}});
    ASSERT_TRUE(rendered);
    // No "[[" left in the output means every template marker was replaced from the dictionary.
    EXPECT_EQ(rendered->find("[["), std::string::npos);
    EXPECT_NE(rendered->find("counter:7,secret:\"S3\""), std::string::npos) << *rendered;
    EXPECT_NE(rendered->find("core.dispatch('/services/loaded',{});})();"), std::string::npos);

    // Each control changes one aspect of the launch page. With wrongHash the page still loads, but
    // its hash no longer matches the digest recomputed from its own globals.
    routes.setControls({.wrongHash = true});
    page = get(launch).second;
    EXPECT_NE(global(page, "bootstrapHash"),
              PTStringUtil::b64DigestForString(global(page, "bootstrapScript") + ":" +
                                               global(page, "bootstrapCommands") + ":" + kPTClientSecret));
    routes.setControls({.emptyGlobals = true});
    page = get(launch).second;
    EXPECT_EQ(global(page, "bootstrapScript"), "");
    // With silent, the closing dispatch call is left out of the page.
    routes.setControls({.silent = true});
    EXPECT_EQ(get(launch).second.find("core.dispatch('/services/loaded',{});})"), std::string::npos);

    // Empty controls restore normal behaviour before the service page is checked.
    routes.setControls({});
    auto charts = get(server.httpURL("/api/v2/services/charts/?publisher=p"));
    EXPECT_EQ(charts.first, 200);
    EXPECT_NE(charts.second.find("id='dismiss_button'"), std::string::npos);
    EXPECT_NE(charts.second.find("Back To Game"), std::string::npos);
    routes.setControls({.refuseServicePage = true});
    // With refuseServicePage set, the same service route answers with status 500.
    EXPECT_EQ(get(server.httpURL("/api/v2/services/charts/")).first, 500);
}

}  // namespace

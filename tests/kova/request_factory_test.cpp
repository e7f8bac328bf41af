// The request factory, login credentials and Base64.
#include "ServiceTestSupport.h"

#include <openssl/evp.h>

#include <random>

#include "kova/KOVABase64.h"
#include "platform/foundation/Log.h"
#include "platform/network/CredentialStorage.h"

namespace {

// Copies the characters of s into a byte vector for the encoder.
std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(RequestFactory, BuildsGetRequestsForItsHostInLowerCase) {
    ns::AutoreleasePool pool;
    // The host is stored lower-cased with its port; the defaults are SSL on, a 20 s timeout and
    // cache policy 0.
    auto* f = ns::create<KOVARequestFactory>("Scores.Example.ORG:8443");
    EXPECT_EQ(f->host(), "scores.example.org:8443");
    EXPECT_TRUE(f->useSSL());
    EXPECT_EQ(f->timeout(), 20.0);
    EXPECT_EQ(f->cachePolicy(), 0u);
    f->setHost("MiXeD.Host");
    EXPECT_EQ(f->host(), "mixed.host");

    // With no parameters no '?' is added, and with no credentials the Authorization field is
    // empty.
    ns::URLRequest* r = f->requestWithPath("/a/b");
    EXPECT_EQ(r->url(), "https://mixed.host/a/b");
    EXPECT_EQ(r->httpMethod(), "GET");
    EXPECT_EQ(r->timeoutInterval(), 20.0);
    EXPECT_EQ(r->valueForHTTPHeaderField("Authorization"), "");
    f->setUseSSL(false);
    f->setTimeout(30.0);
    f->setCachePolicy(1);
    r = f->requestWithPath("/p", {});
    EXPECT_EQ(r->url(), "http://mixed.host/p");
    EXPECT_EQ(r->timeoutInterval(), 30.0);
    EXPECT_EQ(r->cachePolicy(), 1u);
    // Parameters are joined in the order given; true is written as 1 and a double such as 0.5 as
    // 0.5.
    EXPECT_EQ(f->requestWithPath("/p", {{"k", "v"}})->url(), "http://mixed.host/p?k=v");
    EXPECT_EQ(f->requestWithPath("/p", {{"a", 1}, {"b", true}, {"c", 0.5}, {"d", "x"}})->url(),
              "http://mixed.host/p?a=1&b=1&c=0.5&d=x");
}

TEST(RequestFactory, EscapesQueryKeysAndValuesAndOnlyUnsafeBytesOfThePath) {
    struct Case {
        std::string raw;
        std::string escaped;
    } cases[] = {
        {"plain-._~AZaz09", "plain-._~AZaz09"},
        {"Linux 4.3", "Linux%204.3"},
        {"Ana & Bo", "Ana%20%26%20Bo"},
        {"a=b", "a%3Db"},
        {"1+1", "1%2B1"},
        {"100%", "100%25"},
        {"Zoë", "Zo%C3%AB"},
        {"/?#[]", "%2F%3F%23%5B%5D"},
    };
    // Unreserved characters stay. A space becomes %20, not +, and reserved characters and each
    // UTF-8 byte of a non-ASCII letter become %XX in upper-case hex.
    for (const auto& c : cases) EXPECT_EQ(KOVARequestFactory::escapeQueryComponent(c.raw), c.escaped) << c.raw;
    EXPECT_EQ(KOVARequestFactory::escapePath("/Lumo/rest/scores/rank/0a1b"), "/Lumo/rest/scores/rank/0a1b");
    // escapePath keeps slashes and a valid escape such as %41, but escapes a % that is not
    // followed by two hex digits (%zz becomes %25zz).
    EXPECT_EQ(KOVARequestFactory::escapePath("/a b/%41/%zz/é"), "/a%20b/%41/%25zz/%C3%A9");
}

TEST_F(ServiceTest, EscapedParametersArriveIntactWhateverTheyHold) {
    ns::AutoreleasePool pool;
    // Plain HTTP to the local test server, which records each request's decoded query pairs.
    auto* f = ns::create<KOVARequestFactory>(server_->httpHost());
    f->setUseSSL(false);
    KOVAParameters params = {{"os", "Linux 4.3"},   {"alias", "Ana & Bo=1"}, {"plus", "1+1"},
                             {"pct", "100%"},       {"utf", "Zoë ✈"},       {"empty", ""},
                             {"key with space", "v"}};
    auto s = makeService();
    s->executeWithRequest(f->requestWithPath("/echo", params));
    // The request runs asynchronously; the main loop is pumped until the service reports a
    // callback.
    ASSERT_TRUE(runMainUntil([&] { return s->callbacks() > 0; }));
    ASSERT_EQ(s->finished, 1);
    const Request req = server_->requests().at(0);
    EXPECT_EQ(req.path, "/echo");
    // The pairs arrive in order and unchanged, the empty value and the key with a space included.
    ASSERT_EQ(req.query.size(), params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
        EXPECT_EQ(req.query[i].first, params[i].first);
        EXPECT_EQ(req.query[i].second, params[i].second.asString());
    }
}

TEST(RequestFactory, CredentialsAddABasicAuthorizationFieldComputedOnce) {
    ns::AutoreleasePool pool;
    auto* creds = ns::create<KOVALoginCredentials>("Aladdin", "open sesame");
    // The Basic scheme followed by the Base64 of username:password.
    EXPECT_EQ(creds->authString(), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    // authString returns a reference; getting the same address on a second call shows that the
    // text is cached rather than rebuilt.
    const std::string* first = &creds->authString();
    EXPECT_EQ(&creds->authString(), first);
    creds->setPassword("open sesame");  // unchanged: the cached text stays
    EXPECT_EQ(creds->authString(), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    creds->setUsername("ana");
    // A new username rebuilds the text.
    EXPECT_EQ(creds->authString(), "Basic " + KOVABase64::encode("ana:open sesame"));

    auto* f = ns::create<KOVARequestFactory>("host");
    f->setLoginCredentials(creds);
    // The factory puts the credentials' text into the Authorization field of each request it
    // builds.
    EXPECT_EQ(f->requestWithPath("/x", {{"a", "b"}})->valueForHTTPHeaderField("Authorization"),
              "Basic " + KOVABase64::encode("ana:open sesame"));
}

TEST(RequestFactory, EraseCredentialsRemovesOnlyThoseOfItsHost) {
    auto& storage = ns::URLCredentialStorage::shared();
    // Credential storage is process-wide, so it is emptied before and after this test.
    storage.removeAllForTesting();
    ns::ProtectionSpace mine{"scores.host", 443, "https", "realm", "basic"};
    ns::ProtectionSpace mine2{"scores.host", 80, "http", "", "basic"};
    ns::ProtectionSpace other{"other.host", 443, "https", "realm", "basic"};
    storage.setCredential({"a", "1"}, mine);
    storage.setCredential({"b", "2"}, mine);
    storage.setCredential({"c", "3"}, mine2);
    storage.setCredential({"d", "4"}, other);
    ns::AutoreleasePool pool;
    // The factory lower-cases its host, so it erases the credentials of scores.host for every port
    // and scheme, while other.host keeps its one.
    ns::create<KOVARequestFactory>("Scores.Host")->eraseCredentials();
    EXPECT_TRUE(storage.credentialsForProtectionSpace(mine).empty());
    EXPECT_TRUE(storage.credentialsForProtectionSpace(mine2).empty());
    EXPECT_EQ(storage.credentialsForProtectionSpace(other).size(), 1u);
    storage.removeAllForTesting();
}

TEST(Base64, KnownTextsDecodeAndBadOnesFail) {
    struct Case {
        std::string text;
        std::optional<std::string> bytes;
    } cases[] = {
        {"TWFu", "Man"}, {"TWE=", "Ma"}, {"TWE", "Ma"}, {"TQ", "M"}, {"TQ==", "M"},
        {"T", std::nullopt}, {"", ""}, {" T W\tF\r\nu ", "Man"}, {"T=W=F=u", "Man"},
        {"TW@u", std::nullopt}, {"TWFué", std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = KOVABase64::decode(c.text);
        // Padding is optional, and whitespace and stray '=' are skipped. A single leftover
        // character (6 bits, not a whole byte) or a character outside the alphabet makes decoding
        // fail.
        ASSERT_EQ(got.has_value(), c.bytes.has_value()) << c.text;
        if (got) {
            EXPECT_EQ(std::string(got->begin(), got->end()), *c.bytes) << c.text;
        }
    }
    ns::LogCapture log;
    EXPECT_FALSE(KOVABase64::decode("ab@c"));
    // An illegal character is logged together with its hex code; abcde fails only because one
    // character is left over, and that failure logs nothing.
    EXPECT_TRUE(log.contains("Ilegal character while decoding Base64 string: @ (0x40)"));
    log.clear();
    EXPECT_FALSE(KOVABase64::decode("abcde"));
    EXPECT_TRUE(log.lines().empty());
}

TEST(Base64, EncodingPadsAndBreaksLinesInWholeGroups) {
    EXPECT_EQ(KOVABase64::encode(bytes("")), "");
    EXPECT_EQ(KOVABase64::encode(bytes("M")), "TQ==");
    EXPECT_EQ(KOVABase64::encode(bytes("Ma")), "TWE=");
    EXPECT_EQ(KOVABase64::encode(bytes("Man")), "TWFu");
    // Six bytes at line length 4: two groups, each followed by CR LF.
    EXPECT_EQ(KOVABase64::encode(bytes("Manual"), 4), "TWFu\r\ndWFs\r\n");
    // A CR LF follows each time the line has reached the length, counted in whole four-character
    // groups: at 5 the first group (4) is still short, so the break comes after the second (8).
    EXPECT_EQ(KOVABase64::encode(bytes("Manual"), 5), "TWFudWFs\r\n");
    // At 8, the short final line IQ== gets no line break.
    EXPECT_EQ(KOVABase64::encode(bytes("Manual!"), 8), "TWFudWFs\r\nIQ==");
    EXPECT_EQ(KOVABase64::encode(bytes("Manual!!"), 12), "TWFudWFsISE=\r\n");
    EXPECT_EQ(KOVABase64::encode(bytes("Ma"), 1), "TWE=\r\n");
    // A line length of 0 is refused with invalid_argument.
    EXPECT_THROW(KOVABase64::encode(bytes("x"), 0), std::invalid_argument);
}

TEST(Base64, RandomDataRoundTripsAndMatchesOpenSSL) {
    // A constant seed makes failures repeat; the test uses 300 arrays of 0 to 199 random bytes.
    std::mt19937 rng(26);
    for (int i = 0; i < 300; ++i) {
        std::vector<std::uint8_t> data(rng() % 200);
        for (auto& b : data) b = static_cast<std::uint8_t>(rng());
        std::string ours = KOVABase64::encode(data);
        // EVP_EncodeBlock writes 4 characters for each started 3-byte group plus a NUL, and
        // returns the count without the NUL, so resize drops it.
        std::string theirs(4 * ((data.size() + 2) / 3) + 1, '\0');
        int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(theirs.data()), data.data(), static_cast<int>(data.size()));
        theirs.resize(static_cast<std::size_t>(n));
        ASSERT_EQ(ours, theirs);
        // Text broken at a random line length from 1 to 80 must decode back to the same bytes, so
        // the decoder has to skip the CR LFs.
        auto back = KOVABase64::decode(KOVABase64::encode(data, 1 + rng() % 80));
        ASSERT_TRUE(back);
        ASSERT_EQ(*back, data);
    }
}

}  // namespace

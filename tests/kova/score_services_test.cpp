// The score services against the local score server (HTTPS, certificate
// checked): submits and their check value, top lists and ranks.
#include <gtest/gtest.h>

#include "ScoreTestSupport.h"
#include "platform/bundle/Device.h"

namespace {

// The fixture is the client of all three score services at once. Each callback appends to one
// vector, so a test can wait for a count and then check which kind of reply came. The services are
// built anew for each test.
class ScoreServices : public ScoreServerTest, public PostScoreClient, public GetScoresClient, public RankingClient {
protected:
    void SetUp() override {
        ScoreServerTest::SetUp();  // the score host first: the services take it when made
        post_ = ns::adopt(ns::make<PostScoreService>());
        list_ = ns::adopt(ns::make<GetScoresService>());
        rank_ = ns::adopt(ns::make<RankingService>());
    }
    void TearDown() override {
        // Cancels whatever each service still has in flight before the score server is torn down.
        // A service that was never made is a null ref and is skipped.
        for (auto* s : {static_cast<ScoreService*>(post_.get()), static_cast<ScoreService*>(list_.get()),
                        static_cast<ScoreService*>(rank_.get())})
            if (s) s->cancel();
        ScoreServerTest::TearDown();
    }
    void scorePosted(Score* s) override { posted.emplace_back(s); }
    // A failure with no error object is recorded as 0, so code 0 in `failures` means "failed
    // without an error" (checked in the best-rank and empty-rank cases).
    void postFailed(ns::Error* e) override { failures.push_back(e ? e->code() : 0); }
    void gotScores(const ScoreList& l) override { lists.push_back(l); }
    void scoresFailed(ns::Error* e) override { failures.push_back(e ? e->code() : 0); }
    void gotRank(int r) override { ranks.push_back(r); }
    void rankingFailed(ns::Error* e) override { failures.push_back(e ? e->code() : 0); }

    // Each finished request adds exactly one entry to one of the four vectors, so tests wait on
    // this sum reaching the number of requests made so far.
    int callbacks() const { return int(posted.size() + lists.size() + ranks.size() + failures.size()); }

    ns::Ref<PostScoreService> post_;
    ns::Ref<GetScoresService> list_;
    ns::Ref<RankingService> rank_;
    std::vector<ns::Ref<Score>> posted;
    std::vector<ScoreList> lists;
    std::vector<int> ranks;
    std::vector<long long> failures;
};

TEST_F(ScoreServices, SubmitPassesTheServersCheckWithAnAwkwardAlias) {
    ns::AutoreleasePool pool;
    post_->setClient(this);
    Score* s = Score::scoreWithScore(48210, 5, 1, "Ana & Bo");
    s->setCountryCode("NZ");
    post_->postScore(s);
    ASSERT_TRUE(pumpUntil([&] { return callbacks() > 0; }));
    // On failure the message shows the first failure code, or 0 if nothing failed.
    ASSERT_EQ(posted.size(), 1u) << (failures.empty() ? 0 : failures[0]);
    EXPECT_EQ(posted[0].get(), s);
    // What the server stored for the submit: the alias with "&" must come through unchanged, and
    // the device is this machine's identifier.
    auto kept = routes_->entries();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].alias, "Ana & Bo");
    EXPECT_EQ(kept[0].score, 48210);
    EXPECT_EQ(kept[0].level, 5);
    EXPECT_EQ(kept[0].country, "NZ");
    EXPECT_EQ(kept[0].device, ns::device::uniqueIdentifier());
    ASSERT_FALSE(server_->requests().empty());
    EXPECT_TRUE(server_->requests().back().secure);
    post_->setClient(nullptr);
}

// Builds the submit by hand with a fixed device id, so single fields can be altered after the
// check value has been computed over them.
TEST_F(ScoreServices, ChangedOrMissingFieldsAreRejected) {
    ns::AutoreleasePool pool;
    const std::string device = "device-7";
    Score* s = Score::scoreWithScore(700, 1, 1, "Jo Lee");
    s->setCountryCode("GB");
    auto send = [&](const KOVAParameters& p) {
        auto* f = ns::autoreleased(ns::make<KOVARequestFactory>(server_->httpsHost()));
        auto svc = makeService(/*trustAll*/ false);
        svc->executeWithRequest(f->requestWithPath("/Lumo/rest/scores/submit/" + device, p));
        EXPECT_TRUE(pumpUntil([&] { return svc->callbacks() > 0; }));
        // The status of the reply: the service error's code, or 200 when the request succeeded.
        return svc->error ? int(svc->error->code) : 200;
    };
    KOVAParameters good = PostScoreService::submitParameters(s);
    // The hash is computed over the parameters and the device id, so `good` must be accepted
    // before any altered copy is tried.
    PostScoreService::calculateHash(good, device);
    EXPECT_EQ(send(good), 200);
    // Changing score, alias or level after hashing gives 403, even for a one-space change to the
    // alias. The other values listed, and an empty hash or score, give 400.
    struct Change {
        const char* key;
        const char* value;
        int status;
    } changes[] = {{"score", "701", 403},  {"alias", "Jo  Lee", 403}, {"level", "2", 403}, {"difficulty", "2", 400},
                   {"gameMode", "2", 400}, {"version", "2", 400},     {"hash", "", 400},   {"score", "", 400}};
    for (const auto& c : changes) {
        KOVAParameters p = good;
        // KOVAParameters is a sequence of key/value pairs. Only the pair whose key matches gets
        // the new value.
        for (auto& [k, v] : p)
            if (k == c.key) v = std::string(c.value);
        EXPECT_EQ(send(p), c.status) << c.key << "=" << c.value;
    }
    KOVAParameters noCountry;
    for (auto& kv : good)
        if (kv.first != "country") noCountry.push_back(kv);
    EXPECT_EQ(send(noCountry), 400);
    // Of all the sends, only the first good one was stored.
    EXPECT_EQ(routes_->entries().size(), 1u);
}

TEST_F(ScoreServices, TopListIsBestFirstForTheLevelOnly) {
    ns::AutoreleasePool pool;
    // The level 3 entry must be left out of the level 2 list. The other three come back ordered by
    // score: 9000, 4000, 100.
    routes_->add({"d1", "Low", 100, 2, 1, 1, "US"});
    routes_->add({"d2", "High", 9000, 2, 1, 1, "DE"});
    routes_->add({"d3", "Other level", 50000, 3, 1, 1, "FR"});
    routes_->add({"d4", "Mid & Co", 4000, 2, 1, 1, "JP"});
    list_->setClient(this);
    list_->getTop25ScoresForLevel(2, 1);
    ASSERT_TRUE(pumpUntil([&] { return callbacks() > 0; }));
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(lists[0].size(), 3u);
    EXPECT_EQ(lists[0][0]->alias(), "High");
    EXPECT_EQ(lists[0][1]->alias(), "Mid & Co");
    EXPECT_EQ(lists[0][2]->alias(), "Low");
    EXPECT_EQ(lists[0][1]->countryCode(), "JP");
    EXPECT_TRUE(lists[0][0]->timestamp());
    // None of these entries came from this device, so none is marked as new.
    EXPECT_FALSE(lists[0][0]->newEntry());
    auto r = server_->requests().back();
    EXPECT_EQ(r.path, "/Lumo/rest/scores/top/25");
    // The game id is sent although the call does not pass it.
    EXPECT_EQ(r.param("gameId"), "4");
    EXPECT_EQ(r.param("gameMode"), "1");
    EXPECT_EQ(r.param("version"), "1");

    // A level nobody played: an empty list, not a failure.
    list_->getTop25ScoresForLevel(9, 1);
    // Waits for a second list rather than a callback count, since `lists` already holds one.
    ASSERT_TRUE(pumpUntil([&] { return lists.size() == 2; }));
    EXPECT_TRUE(lists[1].empty());
    list_->setClient(nullptr);
}

// For 500 at level 2, only 9000 is higher: 100 is lower and 50000 is at level 3. So the rank is 1
// + 1 = 2.
TEST_F(ScoreServices, RankIsOnePlusTheScoresAbove) {
    ns::AutoreleasePool pool;
    routes_->add({"d1", "A", 100, 2, 1, 1, "US"});
    routes_->add({"d2", "B", 9000, 2, 1, 1, "DE"});
    routes_->add({"d3", "C", 50000, 3, 1, 1, "FR"});
    rank_->setClient(this);
    rank_->getRankForScore(500, 2, 1);
    ASSERT_TRUE(pumpUntil([&] { return callbacks() > 0; }));
    ASSERT_EQ(ranks, std::vector<int>{2});
    // The rank request names this device in its path.
    EXPECT_EQ(server_->requests().back().path, "/Lumo/rest/scores/rank/" + ns::device::uniqueIdentifier());
    rank_->setClient(nullptr);
}

TEST_F(ScoreServices, TheDevicesOwnEntriesAreMarkedAndItsBestRankNeedsAScore) {
    ns::AutoreleasePool pool;
    routes_->add({"d1", "Ahead", 90000, 4, 1, 1, "US"});
    rank_->setClient(this);
    rank_->getBestRankForLevel(4, 1);  // nothing of this device there yet
    ASSERT_TRUE(pumpUntil([&] { return callbacks() == 1; }));
    // With no score of this device at level 4, best rank fails without an error (recorded as 0).
    EXPECT_EQ(failures, std::vector<long long>{0});

    post_->setClient(this);
    Score* s = Score::scoreWithScore(5000, 4, 1, "Mine");
    s->setCountryCode("FR");
    post_->postScore(s);
    ASSERT_TRUE(pumpUntil([&] { return callbacks() == 2; }));
    ASSERT_EQ(posted.size(), 1u);
    rank_->getBestRankForLevel(4, 1);
    ASSERT_TRUE(pumpUntil([&] { return callbacks() == 3; }));
    // After posting 5000 at level 4, only 90000 is above it, so the best rank is 2.
    EXPECT_EQ(ranks, std::vector<int>{2});

    list_->setClient(this);
    list_->getTop25ScoresForLevel(4, 1);
    ASSERT_TRUE(pumpUntil([&] { return callbacks() == 4; }));
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(lists[0].size(), 2u);
    EXPECT_EQ(lists[0][0]->alias(), "Ahead");
    EXPECT_FALSE(lists[0][0]->newEntry());
    EXPECT_EQ(lists[0][1]->alias(), "Mine");
    // The entry this device posted is the only one marked new.
    EXPECT_TRUE(lists[0][1]->newEntry());
    rank_->setClient(nullptr);
    post_->setClient(nullptr);
    list_->setClient(nullptr);
}

TEST_F(ScoreServices, ServerErrorsReachTheFailureCallbacks) {
    ns::AutoreleasePool pool;
    // The wildcard route makes every score path answer 503, so each of the three services reports
    // the status as its error code.
    server_->route("/Lumo/rest/scores/*", [](const Request&) { return Response::text("down", 503); });
    list_->setClient(this);
    rank_->setClient(this);
    post_->setClient(this);
    list_->getTop25ScoresForLevel(0, 1);
    rank_->getRankForScore(1, 0, 1);
    post_->postScore(Score::scoreWithScore(1, 0, 1, "x"));
    ASSERT_TRUE(pumpUntil([&] { return callbacks() == 3; }));
    EXPECT_EQ(failures, (std::vector<long long>{503, 503, 503}));
    // A rank reply without a place is a failure without an error.
    server_->route("/Lumo/rest/scores/rank/*", [](const Request&) { return Response::xml("<rank/>"); });
    // All earlier callbacks were failures, so clearing `failures` brings callbacks() back to 0,
    // and waiting for 1 means exactly this rank request.
    failures.clear();
    rank_->getRankForScore(1, 0, 1);
    ASSERT_TRUE(pumpUntil([&] { return callbacks() == 1; }));
    EXPECT_EQ(failures, std::vector<long long>{0});
    list_->setClient(nullptr);
    rank_->setClient(nullptr);
    post_->setClient(nullptr);
}

}  // namespace

// A list entry whose alias fills most of a reply (6 MiB) reaches the client
// cut to what a row can show, on a character boundary, whatever the width
// of its characters; so does an oversized country code. The entries after
// it are whole.
TEST_F(ScoreServices, OversizedFieldsOfAListAreCutOnACharacterBoundary) {
    ns::AutoreleasePool pool;
    // The destructor puts the deadline floor back even when an ASSERT leaves the test early.
    struct Restore {
        ~Restore() { KOVAService::setMinimumDeadlineForTesting(-1); }
    } restore;
    // Not about the deadline: the sanitized build on a busy machine takes
    // more than its minute to send and read 6 MiB.
    KOVAService::setMinimumDeadlineForTesting(600);
    // Characters of one, two, three and four bytes, so a cut can land inside each kind.
    const std::string characters[] = {"a", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x9b\xab"};  // a, é, €, 🛫
    list_->setClient(this);
    // Each round queries a new level, so entries left by earlier rounds at other levels don't
    // enter its list.
    int level = 4;
    for (const std::string& c : characters) {
        SCOPED_TRACE(c);
        std::string alias;
        while (alias.size() < (std::size_t{6} << 20)) alias += c;
        routes_->add({"d1", alias, 900, level, 1, 1, std::string(1000, 'Q')});
        routes_->add({"d2", "Ana", 100, level, 1, 1, "NZ"});
        lists.clear();
        list_->getTop25ScoresForLevel(level++, 1);
        // Waits up to 300 s, because each round moves a 6 MiB reply.
        ASSERT_TRUE(pumpUntil([&] { return callbacks() > 0; }, 300.0));
        ASSERT_EQ(lists.size(), 1u) << (failures.empty() ? 0 : failures[0]);
        ASSERT_EQ(lists[0].size(), 2u);
        const std::string& shown = lists[0][0]->alias();
        EXPECT_LE(shown.size(), ScoreParser::kMaxAliasBytes);
        // Together with the line above, this requires the alias to be cut at the last whole
        // character that fits. With 4-byte characters, the shown size must lie in (max−4, max].
        EXPECT_GT(shown.size(), ScoreParser::kMaxAliasBytes - c.size());
        // Every character here has the same width, so a whole-character cut leaves a multiple of
        // that width.
        EXPECT_EQ(shown.size() % c.size(), 0u) << "a character was cut in two";
        EXPECT_EQ(alias.compare(0, shown.size(), shown), 0);
        // The 1000-byte country code is cut to exactly the maximum, since each byte is one
        // character.
        EXPECT_EQ(lists[0][0]->countryCode(), std::string(ScoreParser::kMaxCountryBytes, 'Q'));
        EXPECT_EQ(lists[0][1]->alias(), "Ana");
        EXPECT_EQ(lists[0][1]->countryCode(), "NZ");
    }
    list_->setClient(nullptr);
}

// Ad requests, replies and clicks against the local ad server.
#include "AdsFakes.h"
#include "AdsTestSupport.h"
#include "ads/AdWispURLDownload.h"
#include "kova/KJSONDeserializer.h"
#include "platform/bundle/Device.h"
#include "platform/foundation/Log.h"
#include "platform/plist/PropertyList.h"

namespace fs = std::filesystem;

namespace {

// A text ad whose pictures the ad server makes.
std::string textAd(const std::string& clickURL, const std::string& extra = "") {
    // The reply is pieced together by string concatenation, so clickURL and extra go in unescaped,
    // and extra must begin with a comma to add keys. For example, extra ,"refreshInterval":"nan"
    // makes the object end in "refreshInterval":"nan"}.
    return R"({"jsonp_url":")" + clickURL + R"(","6":"app","text":"Fly more","204":"/static/iphone/img/tile.png")" +
           extra + "}";
}

// Each test drives AdWispAd objects through one publisher recorder, which is wrapped afresh for
// every test, and one owner recorder. Results are read from the owner's counters and from the
// local server's request log.
class AdTest : public AdsTest {
protected:
    void SetUp() override {
        AdsTest::SetUp();
        // The statistics test expects the first ad built in a test to carry no stats parameters,
        // and that expectation depends on this reset running before every test.
        AdWispAd::resetRequestCountForTesting();
        wrapper_ = ns::makeRef<AdWispDelegateWrapper>(&publisher_, nullptr);
    }
    void TearDown() override {
        // Each ad is stopped before the base TearDown runs the main loop and drops the server.
        for (auto& ad : ads_) ad->stop();
        ads_.clear();
        AdsTest::TearDown();
    }
    // The reference kept in ads_ holds the ad alive, so the returned raw pointer stays usable
    // until TearDown.
    AdWispAd* startAd(int format = AdWispAd::kFormatBar, CGSize size = {320, 48}) {
        auto ad = ns::makeRef<AdWispAd>(format);
        ad->setSize(size);
        ad->setDelegate(wrapper_.get());
        ad->setAdDelegate(&owner_);
        ad->request();
        ads_.push_back(ad);
        return ad.get();
    }
    // Returns true once either a load or a failure has reached the owner, and false after
    // runMainUntil's 120 s real-time limit.
    bool settled() {
        return runMainUntil([&] { return owner_.outcomes() > 0; });
    }
    // Clicks and picture downloads share the server's log with ad requests, so only GET requests
    // to the ad path are kept.
    std::vector<Request> adRequests() const {
        std::vector<Request> out;
        for (const auto& r : server_->requests())
            if (r.path == "/ad_source.php" && r.method == "GET") out.push_back(r);
        return out;
    }

    TestPublisher publisher_;
    RecordingOwner owner_;
    ns::Ref<AdWispDelegateWrapper> wrapper_;
    std::vector<ns::Ref<AdWispAd>> ads_;
};

}  // namespace

TEST_F(AdTest, ATextAdLoadsWithItsPicturesAndTheRequestCarriesItsParameters) {
    routes_->setAdReply(textAd(adURL("/click/4f2a")));
    AdWispAd* ad = startAd();
    ASSERT_TRUE(settled());
    EXPECT_EQ(owner_.loads, 1);
    EXPECT_EQ(ad->state(), AdWispAd::kStateReady);
    ASSERT_NE(ad->userImage(), nullptr);
    ASSERT_NE(ad->actionImage(), nullptr);
    EXPECT_EQ(ad->text(), "Fly more");
    EXPECT_EQ(ad->medium(), AdWispAd::kMediumText);

    auto requests = adRequests();
    ASSERT_EQ(requests.size(), 1u);
    const Request& r = requests[0];
    std::string isu = AdWispURLDownload::hashedISU();
    struct Param {
        const char* key;
        std::optional<std::string> value;
    } table[] = {
        {"s", "a13e96b2f04d7a5"},
        {"f", "jsonp"},
        {"v", "02387460-fXIT-4788rb712jsiwm48"},
        {"ex", "1"},
        {"client_sdk", "1"},
        {"ad_type", "bar"},
        {"audio", "0"},
        {"so", "l"},
        {"isu", isu},
        {"l", "en"},
        {"dim", std::nullopt},
        {"event", std::nullopt},
        {"stats[reqs]", std::nullopt},
        {"m", std::nullopt},
        {"pub_data[sc]", std::nullopt},
    };
    // A nullopt value means the key must be absent from the request. For example, a bar sends no
    // dim, and a first request sends no stats.
    for (const auto& p : table) {
        SCOPED_TRACE(p.key);
        EXPECT_EQ(r.find(p.key), p.value);
    }
    // The hashed identifier travels twice: once as the isu parameter and once as this header.
    EXPECT_EQ(r.header("user-agent"), AdWispURLDownload::userAgent());
    EXPECT_EQ(r.header("x-adwisp-isu"), isu);
    // The browser icons and the close icon were fetched once and cached.
    for (const char* name : {"back", "back_disable", "forward", "forward_disable", "close"})
        EXPECT_TRUE(AdWispImageCache::sharedCache().imageIsInCache(name)) << name;
}

TEST_F(AdTest, TheServerChecksTheHashedIdentifier) {
    // The routes are given the device's raw identifier, and a load rather than a failure is what
    // this test reads as the server accepting the request.
    routes_->setDeviceIdentifier(ns::device::uniqueIdentifier());
    routes_->setAdReply(textAd(adURL("/click/1")));
    startAd();
    ASSERT_TRUE(settled());
    EXPECT_EQ(owner_.loads, 1);
}

TEST_F(AdTest, SizesGoAsWholeNumbersAndStatisticsStartAtTheSecondRequest) {
    struct Case {
        int format;
        CGSize size;
        std::string type, dim;
    } cases[] = {
        {AdWispAd::kFormatBar, {320, 48}, "bar", ""},
        {AdWispAd::kFormatView, {748, 110}, "view", "748x110"},
        {AdWispAd::kFormatView, {1024, 90}, "view", "1024x90"},
        {AdWispAd::kFormatView, {320, 50}, "view", "320x50"},
    };
    // n counts the ads built so far. The bar is the first, so it carries no stats. From the second
    // ad on, stats[reqs] equals n, so the 320x50 view, the fourth, sends "4".
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dim);
        auto ad = ns::makeRef<AdWispAd>(c.format);
        ad->setSize(c.size);
        ad->setDelegate(wrapper_.get());
        AdWispParams p = ad->buildParamsWithLastClickInfo(true);
        ++n;
        EXPECT_EQ(p["ad_type"], c.type);
        // operator[] would insert an empty entry, so count is checked first, and a bar must have
        // no dim key at all.
        EXPECT_EQ(p.count("dim") ? p["dim"] : "", c.dim);
        if (n == 1) {
            EXPECT_EQ(p.count("stats[reqs]"), 0u);
            EXPECT_EQ(p.count("stats[time]"), 0u);
        } else {
            EXPECT_EQ(p["stats[reqs]"], std::to_string(n));
            EXPECT_EQ(p.count("stats[time]"), 1u);
        }
    }
    // A test-device list that includes this device's identifier among other entries makes the
    // request carry m "test".
    publisher_.devices = std::vector<std::string>{"other", ns::device::uniqueIdentifier()};
    auto ad = ns::makeRef<AdWispAd>(AdWispAd::kFormatInterstitial);
    ad->setDelegate(wrapper_.get());
    AdWispParams p = ad->buildParamsWithLastClickInfo(true);
    EXPECT_EQ(p["ad_type"], "full_screen");
    EXPECT_EQ(p["event"], "4");
    EXPECT_EQ(p["m"], "test");
}

TEST_F(AdTest, TheLastClickGoesOnceAndADamagedSummaryIsDeleted) {
    auto wall = std::make_shared<ns::FakeClock>(ns::kAbsoluteTimeIntervalSince1970 + 5000.0);
    ns::ScopedClock clock(ns::ClockKind::Wall, wall);
    fs::path file = caches() / "adwisp_sc";
    fs::create_directories(caches());
    ns::plist::writeFile(file, ns::plist::Dictionary{{"t", "4f2a"}, {"c", 4906.5}, {"e", 12.25}});
    // The summary is t, then the seconds since c by the wall clock, then e, each number with two
    // decimals. The fake wall clock stands at absolute time 5000, and 5000 - 4906.5 gives 93.50.
    // Reading the summary deletes the file, so a second read finds nothing.
    EXPECT_EQ(AdWispAd::lastClickSummary(), "4f2a,93.50,12.25");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(AdWispAd::lastClickSummary(), std::nullopt);

    // Three damaged files are tried: one that is not a plist, a plist that is not a dictionary,
    // and a dictionary with t but no c. Each yields nothing and is deleted all the same.
    for (std::string bytes : {std::string("garbage"), std::string("<plist><array/></plist>"),
                              std::string("<plist><dict><key>t</key><string>x</string></dict></plist>")}) {
        std::ofstream(file, std::ios::binary) << bytes;
        EXPECT_EQ(AdWispAd::lastClickSummary(), std::nullopt) << bytes;
        EXPECT_FALSE(fs::exists(file)) << bytes;
    }
}

// A home whose caches folder cannot be made (a file stands in its place; a
// read-only or full home does the same): the ad still loads, and the caches
// keep and find nothing, throwing nothing.
TEST_F(AdTest, AnAdLoadsWhenItsCachesCannotBeMade) {
    // The home directory exists, but a plain file takes the caches folder's path, so no caches
    // folder can be made inside it.
    fs::create_directories(home_);
    std::ofstream(caches()) << "a file, not a folder";
    routes_->setAdReply(textAd(adURL("/click/7")));
    AdWispAd* ad = startAd();
    ASSERT_TRUE(settled());
    EXPECT_EQ(owner_.loads, 1);
    EXPECT_EQ(ad->state(), AdWispAd::kStateReady);
    EXPECT_NE(ad->userImage(), nullptr);

    AdWispImageCache& cache = AdWispImageCache::sharedCache();
    const std::string png = AdRoutes::png(8, 8);
    // With no caches folder, storing fails and nothing can be found afterwards, including the
    // close icon fetched during the load.
    EXPECT_FALSE(cache.storeImage(std::vector<std::uint8_t>(png.begin(), png.end()), "close"));
    EXPECT_FALSE(cache.imageIsInCache("close"));
    EXPECT_EQ(cache.fetchImageNamed("close"), nullptr);
    ad->setEngagementInterval(3.0);
    EXPECT_EQ(AdWispAd::lastClickSummary(), std::nullopt);
    EXPECT_EQ(AdWispLocalizer::sharedLocalizer()->localizedStringForKey("Cancel"), "Cancel");
    EXPECT_TRUE(fs::is_regular_file(caches()));
}

TEST_F(AdTest, TheRequestCarriesTheLastClickAndDeletesItsFile) {
    fs::path file = caches() / "adwisp_sc";
    fs::create_directories(caches());
    // No fake clock is installed here, so the click time lies 60 s before the real current time.
    ns::plist::writeFile(file, ns::plist::Dictionary{{"t", "9c1"}, {"c", ns::absoluteTimeNow() - 60.0}});
    routes_->setAdReply(textAd(adURL("/click/1")));
    startAd();
    ASSERT_TRUE(settled());
    auto requests = adRequests();
    ASSERT_EQ(requests.size(), 1u);
    std::string sc = requests[0].param("pub_data[sc]");
    EXPECT_EQ(sc.rfind("9c1,6", 0), 0u) << sc;  // about 60 s, two decimals, no engagement
    // The comma at index 3 follows the token, and no further comma appears, so the summary has two
    // fields when no e was stored.
    EXPECT_EQ(sc.find(',', 4), std::string::npos) << sc;
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(AdTest, BadRepliesFailOnceAndGoodOnesLoad) {
    // Each case gives a reply body, an HTTP status and whether exactly one load, rather than
    // exactly one failure, is expected. A good body under a 404 still fails, while a flex ad with
    // an empty view list loads.
    struct Case {
        const char* name;
        std::string reply;
        int status;
        bool loads;
    } cases[] = {
        {"empty", "", 200, false},
        {"array", "[]", 200, false},
        {"empty dictionary", "{}", 200, false},
        {"not json", "<html>no</html>", 200, false},
        {"not UTF-8", std::string("{\"text\":\"\xff\xfe\"}"), 200, false},
        {"404 page", textAd(adURL("/click/1")), 404, false},
        {"opener without markup", R"({"o":{"a":"url","u":"http://x.test/"},"banner":"http://x.test/b.png"})", 200,
         false},
        {"action without click URL", R"({"6":"app","text":"t","204":"/static/iphone/img/t.png"})", 200, false},
        {"text ad without text", R"({"jsonp_url":"http://a.test/c/1","6":"app","204":"/static/iphone/img/t.png"})", 200,
         false},
        {"flex ad without views", textAd(adURL("/click/1"), R"(,"markup":{"v":[]})"), 200, true},
        {"flex ad with a bad asset table", textAd(adURL("/click/1"), R"(,"markup":{"$":{"a":{"u":"file:///etc/passwd"}}})"),
         200, false},
        {"image banner without text",
         R"({"jsonp_url":")" + adURL("/click/1") + R"(","6":"app","banner":")" + adURL("/banner/320x48.png") + "\"}",
         200, true},
        {"non-finite refresh", textAd(adURL("/click/1"), R"(,"refreshInterval":"nan")"), 200, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the owner is reset between cases. The server log and the earlier ads, which stay in
        // ads_ until TearDown, carry over.
        owner_ = RecordingOwner();
        routes_->setAdReply(c.reply, c.status);
        AdWispAd* ad = startAd();
        ASSERT_TRUE(settled());
        runMainFor(0.05);  // and no second outcome comes
        EXPECT_EQ(owner_.loads, c.loads ? 1 : 0);
        EXPECT_EQ(owner_.fails, c.loads ? 0 : 1);
        EXPECT_EQ(ad->state(), c.loads ? AdWispAd::kStateReady : AdWispAd::kStateFailed);
        // This reply loads, but its refresh interval is not finite, so nextRefresh reports -1.0.
        if (std::string(c.name) == "non-finite refresh") {
            EXPECT_EQ(ad->nextRefresh(), -1.0);
        }
    }
}

TEST_F(AdTest, AnAdWhosePicturesAllFailReportsOnce) {
    // Every picture the reply names answers 404, both the static tile and the banner.
    server_->route("/static/iphone/img/*", [](const Request&) { return Response::withStatus(404); });
    server_->route("/banner/*", [](const Request&) { return Response::withStatus(404); });
    routes_->setAdReply(R"({"jsonp_url":")" + adURL("/click/1") + R"(","6":"app","text":"t","banner":")" +
                        adURL("/banner/1.png") + "\"}");
    AdWispAd* ad = startAd();
    ASSERT_TRUE(settled());
    runMainFor(0.3);  // and no second outcome comes
    EXPECT_EQ(owner_.fails, 1);
    EXPECT_EQ(owner_.loads, 0);
    EXPECT_EQ(ad->state(), AdWispAd::kStateFailed);
}

// With no view controller, no GET reaches the ad path, and the failure comes from the client along
// with its log line.
TEST_F(AdTest, NoViewControllerCancelsTheRequest) {
    publisher_.giveController = false;
    ns::LogCapture log;
    startAd();
    ASSERT_TRUE(settled());
    EXPECT_EQ(owner_.fails, 1);
    EXPECT_TRUE(log.contains("requires a valid view controller"));
    EXPECT_TRUE(adRequests().empty());
}

TEST_F(AdTest, TheFirstClickPostsOnceAndLaterOnesReplayItsReply) {
    routes_->setAdReply(textAd(adURL("/click/4f2a")));
    routes_->setClickReply(R"({"redirect_url":"http://store.test/app"})");
    AdWispAd* ad = startAd();
    ASSERT_TRUE(settled());
    // The click data is posted as the JSON body and must parse back equal to this dictionary.
    ns::plist::Dictionary data{{"interactions", ns::plist::Array{"0,10,20,0.500000", "1,10,20,0.700000"}}};
    ad->clickWithData(data);
    EXPECT_EQ(ad->state(), AdWispAd::kStateClicking);
    ASSERT_TRUE(runMainUntil([&] { return owner_.clickSuccesses == 1; }));
    ASSERT_TRUE(owner_.lastResponse);
    EXPECT_EQ(owner_.lastResponse->at("redirect_url").asString(), "http://store.test/app");
    std::vector<Request> clicks;
    for (const auto& r : server_->requests())
        if (r.path == "/click/4f2a") clicks.push_back(r);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].method, "POST");
    EXPECT_EQ(clicks[0].header("content-type"), "application/json");
    auto body = KJSONDeserializer().deserializeAsDictionary(clicks[0].body);
    ASSERT_TRUE(body);
    EXPECT_EQ(*body, data);
    // After a successful click, the last-click file holds the token from the click path, "4f2a".
    auto summary = ns::plist::readFile(caches() / "adwisp_sc");
    EXPECT_EQ(summary.find("t")->asString(), "4f2a");

    // The second click must reach the owner with the first reply, while the server still records
    // only one POST.
    ad->click();
    ASSERT_TRUE(runMainUntil([&] { return owner_.clickSuccesses == 2; }));
    EXPECT_EQ(owner_.lastResponse->at("redirect_url").asString(), "http://store.test/app");
    runMainFor(0.1);  // the repeat posts nothing
    int posts = 0;
    for (const auto& r : server_->requests()) posts += r.path == "/click/4f2a";
    EXPECT_EQ(posts, 1);
}

TEST_F(AdTest, AnEmptyOrFailedClickReplyIsAFailedClick) {
    routes_->setAdReply(textAd(adURL("/click/9")));
    AdWispAd* ad = startAd();
    ASSERT_TRUE(settled());
    // Both an empty 200 reply and a 500 count as a failed click. Each round waits for exactly one
    // more failure than before it started, and the ad goes back to ready so it can be clicked
    // again.
    for (int status : {200, 500}) {
        routes_->setClickReply("", status);
        int before = owner_.clickFailures;
        ad->click();
        ASSERT_TRUE(runMainUntil([&] { return owner_.clickFailures == before + 1; })) << status;
        EXPECT_EQ(ad->state(), AdWispAd::kStateReady);
    }
}

// Flex web views on WebKitGTK under a private broadway display, with the
// page and the film served by the local test server: the page's answer to
// adwisp.init decides the ad's outcome, and a page that hears the film start
// pauses it through "adwisp://movie?action=pause" on the real player.
#include <fstream>

#include "AdsTestSupport.h"
#include "Broadway.h"
#include "ads/AdWispFlexAd.h"
#include "ads/AdWispFlexAdViews.h"
#include "ads/AdWispFlexWebView.h"
#include "ads/AdWispMovieView.h"
#include "kova/KJSONDeserializer.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/webkit/WebPlatform.h"

namespace {

::testing::Environment* const broadway = ::testing::AddGlobalTestEnvironment(new velmora::test::BroadwayDisplay);

// The ad's page: adwisp.init answers "ready" with the success its page data
// names; every event goes into the title, and the film's start asks for a
// pause.
const char* kPage = R"(<!DOCTYPE html>
<html><head><title>waiting</title><script>
var adwisp = {
  heard: [],
  init: function(data, client) {
    location.href = 'adwisp://ready?success=' + encodeURIComponent(data.answer);
  },
  onEvent: function(name, details) {
    adwisp.heard.push(name);
    document.title = adwisp.heard.join(' ');
    if (name == 'movie.started') location.href = 'adwisp://movie?action=pause';
  }
};
</script></head><body style="margin:0;background:#123">Tower</body></html>)";

class Owner : public AdWispFlexAdDelegate {
public:
    std::vector<std::string> outcomes;
    void flexAdDidLoad(AdWispFlexAd*) override { outcomes.push_back("loaded"); }
    void flexAdDidFailLoad(AdWispFlexAd*) override { outcomes.push_back("failed"); }
};

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class FlexPageTest : public AdsTest {
protected:
    void SetUp() override {
        AdsTest::SetUp();
        uikit::UIWebView::setEngineFactory({});
        server_->route("/flex/page.html", [](const Request&) { return Response::text(kPage, 200, "text/html"); });
        const std::string clip = fileBytes(std::string(VELMORA_BUILD_DIR) + "/Resources/bars.webm");
        ASSERT_FALSE(clip.empty());  // served by the ad server as "/video/bars.webm"
    }
    void TearDown() override {
        if (flex_) flex_->kill();
        flex_ = ns::Ref<AdWispFlexAd>();
        runMainFor(0.2);
        pool_.reset();
        AdsTest::TearDown();
    }
    // WebKit and GStreamer resolve names themselves: the server's address.
    std::string local(const char* path) const {
        return "http://127.0.0.1:" + std::to_string(server_->httpPort()) + path;
    }
    void build(const std::string& views) {
        auto markup = KJSONDeserializer().deserializeAsDictionary(R"({"v":[)" + views + "]}");
        ASSERT_TRUE(markup) << views;
        flex_ = ns::adopt(ns::makeWith<AdWispFlexAd>(
            [&](AdWispFlexAd* f) { return f->initWithDictionary(*markup, &owner_, nullptr, CGRectMake(0, 0, 320, 48)); }));
        ASSERT_TRUE(flex_);
        for (const auto& v : flex_->containerView()->subviews())
            if (auto* w = dynamic_cast<AdWispFlexWebView*>(v.get())) page_ = w;
        ASSERT_NE(page_, nullptr);
        ASSERT_TRUE(web::gtkAvailable()) << "GTK did not start on the test's broadway display";
    }

    std::unique_ptr<ns::AutoreleasePool> pool_ = std::make_unique<ns::AutoreleasePool>();
    Owner owner_;
    ns::Ref<AdWispFlexAd> flex_;
    AdWispFlexWebView* page_ = nullptr;
};

}  // namespace

TEST_F(FlexPageTest, ThePagesAnswerToItsDataDecidesTheAd) {
    struct Case {
        const char* answer;
        const char* outcome;
    } cases[] = {
        {"true", "loaded"},
        {"false", "failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        owner_.outcomes.clear();
        build(R"({"t":"wv","f":[0,0,320,48],"u":")" + local("/flex/page.html") + R"(","d":{"answer":")" + c.answer +
              R"("}})");
        ASSERT_TRUE(runMainUntil([&] { return !owner_.outcomes.empty(); })) << "no outcome";
        EXPECT_TRUE(page_->webViewHasLoaded());
        EXPECT_TRUE(page_->dataProcessed()) << "the outcome came from the page's answer, not the 10 s wait";
        // The title reaches this process on its own way from the page's.
        EXPECT_TRUE(runMainUntil([&] { return page_->title() == "loaded"; }))
            << "the page heard that it loaded: " << page_->title();
        runMainFor(0.3);  // and no second outcome comes
        EXPECT_EQ(owner_.outcomes, std::vector<std::string>{c.outcome});
        EXPECT_TRUE(page_->refused().empty());
        flex_->kill();
        flex_ = ns::Ref<AdWispFlexAd>();
        page_ = nullptr;
        runMainFor(0.1);
    }
}

TEST_F(FlexPageTest, APageThatHearsTheFilmStartPausesIt) {
    // The film repeats: however long the page's answer takes, it is still
    // playing when the pause arrives.
    build(R"({"t":"m","f":[0,0,320,48],"mrs":0,"mr":1,"u":")" + local("/video/bars.webm") +
          R"("},{"t":"wv","f":[0,0,320,48],"u":")" + local("/flex/page.html") + R"("})");
    ASSERT_TRUE(runMainUntil([&] { return !owner_.outcomes.empty(); })) << "no outcome";
    ASSERT_EQ(owner_.outcomes, std::vector<std::string>{"loaded"}) << "a page without data is ready once loaded";
    flex_->containerView()->recordFirstRenderIfNecessary();  // the first draw starts the film
    media::MoviePlayer* player = flex_->movieView()->moviePlayer();
    ASSERT_TRUE(runMainUntil([&] { return player->playbackState() == media::PlaybackState::Paused; }))
        << "the page's title: " << page_->title();
    ASSERT_TRUE(runMainUntil([&] { return page_->title().find("movie.paused") != std::string::npos; }))
        << page_->title();
    const std::string heard = page_->title();
    EXPECT_EQ(heard.rfind("loaded onScreen", 0), 0u) << heard;
    EXPECT_NE(heard.find("movie.started"), std::string::npos) << heard;
    EXPECT_LT(heard.find("movie.started"), heard.find("movie.paused")) << heard;
    runMainFor(0.5);  // and nothing else reaches the film
    EXPECT_EQ(player->playbackState(), media::PlaybackState::Paused) << "no other command reached the film";
    EXPECT_EQ(page_->url(), local("/flex/page.html")) << "commands are never loaded";
    EXPECT_TRUE(page_->refused().empty());
}

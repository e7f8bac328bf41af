// The inline movie view on the real player with the generated clips, served
// by the local test server: its events, its one load report and its fade.
// The films play in real time; those a test stops or drives repeat ("mr"),
// so that however slowly the test runs they never end first.
#include "AdsTestSupport.h"
#include "ads/AdWispFlexAd.h"
#include "ads/AdWispFlexWebView.h"
#include "ads/AdWispMovieView.h"
#include "kova/KJSONDeserializer.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/webkit/FakeWebEngine.h"

// GStreamer's HTTP source keeps one buffer of GLib's for the process (its
// stack ends inside GLib, where the sanitizer cannot follow).
extern "C" const char* __lsan_default_suppressions() { return "leak:libglib-2.0.so\n"; }

namespace {

class Owner : public AdWispFlexAdDelegate {
public:
    std::vector<std::string> outcomes;
    void flexAdDidLoad(AdWispFlexAd*) override { outcomes.push_back("loaded"); }
    void flexAdDidFailLoad(AdWispFlexAd*) override { outcomes.push_back("failed"); }
};

class MovieViewTest : public AdsTest {
protected:
    ns::Ref<AdWispFlexAd> build(const std::string& movieKeys) {
        auto markup = KJSONDeserializer().deserializeAsDictionary(R"({"v":[{"t":"m","f":[0,0,320,48],)" + movieKeys + "}]}");
        EXPECT_TRUE(markup);
        auto flex = ns::adopt(ns::makeWith<AdWispFlexAd>(
            [&](AdWispFlexAd* f) { return f->initWithDictionary(*markup, &owner_, nullptr, CGRectMake(0, 0, 320, 48)); }));
        flex->setMovieEventHandler([this](const std::string& e) { events_.push_back(e); });
        return flex;
    }
    // GStreamer resolves names itself: the server's address, not the ad hosts'.
    std::string clipURL(const char* path) const {
        return "http://127.0.0.1:" + std::to_string(server_->httpPort()) + path;
    }
    int count(const std::string& e) const { return int(std::count(events_.begin(), events_.end(), e)); }

    ns::AutoreleasePool pool_;
    Owner owner_;
    std::vector<std::string> events_;
};

}  // namespace

TEST_F(MovieViewTest, PlaysReportsOnceAndFadesAwayWhenStopped) {
    auto flex = build(R"("u":")" + clipURL("/video/bars.webm") + R"(","mrs":2,"mroc":1,"mr":1)");
    AdWispMovieView* movie = flex->movieView();
    ASSERT_NE(movie, nullptr);
    EXPECT_TRUE(movie->requiresAsset());
    EXPECT_EQ(movie->alpha(), 0);
    ASSERT_TRUE(runMainUntil([&] { return !owner_.outcomes.empty(); }, 120)) << "load state 2 comes with bit 1";
    EXPECT_EQ(owner_.outcomes, std::vector<std::string>{"loaded"});
    flex->containerView()->recordFirstRenderIfNecessary();  // the first draw starts the film
    ASSERT_TRUE(runMainUntil([&] { return count("movie.started") == 1; }, 120));
    EXPECT_EQ(movie->alpha(), 1);
    runMainFor(0.3);  // and no second start is reported
    EXPECT_EQ(count("movie.started"), 1);
    movie->stop();
    ASSERT_TRUE(runMainUntil([&] { return count("movie.finished") == 1; }, 120));
    const auto stopped = std::find(events_.begin(), events_.end(), "movie.stopped");
    const auto finished = std::find(events_.begin(), events_.end(), "movie.finished");
    EXPECT_TRUE(stopped < finished);
    ASSERT_TRUE(runMainUntil([&] { return movie->presentationAlpha() < 0.01f; }, 120)) << "the fade";
    EXPECT_EQ(owner_.outcomes.size(), 1u);
    flex->kill();
}

TEST_F(MovieViewTest, ReadyStatesAndMissingFilms) {
    // No asset required: nothing reported by the view, the ad loads on its own.
    auto none = build(R"("u":")" + clipURL("/video/bars.webm") + R"(","mrs":0)");
    EXPECT_FALSE(none->movieView()->requiresAsset());
    ASSERT_TRUE(runMainUntil([&] { return !owner_.outcomes.empty(); }, 120));
    runMainFor(0.5);  // and the view reports nothing later
    EXPECT_EQ(owner_.outcomes, std::vector<std::string>{"loaded"});
    none->kill();

    owner_.outcomes.clear();
    auto missing = build(R"("u":")" + clipURL("/clips/none.webm") + R"(")");
    ASSERT_TRUE(runMainUntil([&] { return !owner_.outcomes.empty(); }, 120));
    runMainFor(0.5);  // and no second outcome comes
    EXPECT_EQ(owner_.outcomes, std::vector<std::string>{"failed"});
    missing->kill();

    owner_.outcomes.clear();
    auto local = build(R"("u":"file:///etc/passwd")");
    ASSERT_TRUE(runMainUntil([&] { return !owner_.outcomes.empty(); }, 120));
    EXPECT_EQ(owner_.outcomes, std::vector<std::string>{"failed"}) << "only http and https films";
    local->kill();
}

TEST_F(MovieViewTest, AskingForTheHistoryStopsTheFilm) {
    // Only views with a name ("ut") are asked for their history.
    auto flex = build(R"("u":")" + clipURL("/video/bars.webm") + R"(","mrs":0,"mr":1,"ut":"film")");
    flex->containerView()->recordFirstRenderIfNecessary();
    ASSERT_TRUE(runMainUntil([&] { return count("movie.started") == 1; }, 120));
    flex->containerView()->gatherUserInteractionHistory();
    ASSERT_TRUE(runMainUntil([&] { return count("movie.stopped") == 1; }, 120));
    EXPECT_EQ(flex->movieView()->moviePlayer()->playbackState(), media::PlaybackState::Stopped);
    flex->kill();
}

TEST_F(MovieViewTest, APageDrivesTheFilmAndHearsItsEvents) {
    uikit::UIWebView::setEngineFactory([] { return std::make_unique<web::FakeWebEngine>(); });
    auto markup = KJSONDeserializer().deserializeAsDictionary(
        R"({"v":[{"t":"m","f":[0,0,320,48],"mrs":0,"mr":1,"u":")" + clipURL("/video/bars.webm") +
        R"("},{"t":"wv","f":[0,0,320,48],"u":"http://page.test/ad.html"}]})");
    ASSERT_TRUE(markup);
    auto flex = ns::adopt(ns::makeWith<AdWispFlexAd>(
        [&](AdWispFlexAd* f) { return f->initWithDictionary(*markup, &owner_, nullptr, CGRectMake(0, 0, 320, 48)); }));
    AdWispFlexWebView* page = nullptr;
    for (const auto& v : flex->containerView()->subviews())
        if (auto* w = dynamic_cast<AdWispFlexWebView*>(v.get())) page = w;
    ASSERT_NE(page, nullptr);
    auto& engine = dynamic_cast<web::FakeWebEngine&>(page->engine());
    flex->containerView()->recordFirstRenderIfNecessary();
    auto heard = [&](const std::string& script) {
        return std::count(engine.evaluated().begin(), engine.evaluated().end(), script);
    };
    ASSERT_TRUE(runMainUntil([&] { return heard("adwisp.onEvent('movie.started', null)") == 1; }, 120));
    engine.pageNavigates("adwisp://movie?action=pause");
    ASSERT_TRUE(runMainUntil(
        [&] { return flex->movieView()->moviePlayer()->playbackState() == media::PlaybackState::Paused; }, 120));
    EXPECT_EQ(engine.loads(), std::vector<std::string>{"http://page.test/ad.html"}) << "the command is not loaded";
    flex->kill();
    flex = ns::Ref<AdWispFlexAd>();
    runMainFor(0.05);
    uikit::UIWebView::setEngineFactory({});
}

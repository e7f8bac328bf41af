// The web view over a scripted page engine in a headless window: a frame is
// asked for only when the page's picture shows something new and the view
// can be seen, and a released page takes its engine (and its calls) with it
// while the next load starts a new one.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ScriptedWebEngines.h"
#include "UIKitTestSupport.h"
#include "platform/uikit/UIRenderer.h"
#include "platform/webkit/FakeWebEngine.h"
#include "platform/webkit/UIWebView.h"

namespace {

struct Calls : uikit::UIWebViewDelegate {
    std::vector<std::string> heard;
    void webViewDidStartLoad(uikit::UIWebView*) override { heard.push_back("start"); }
    void webViewDidFinishLoad(uikit::UIWebView*) override { heard.push_back("finish"); }
    void webViewDidFailLoadWithError(uikit::UIWebView*, const web::Error& e) override {
        heard.push_back("fail " + std::to_string(e.code));
    }
};

class WebViewPictures : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        uikit_test::useScriptedEngines(engines_);
    }
    void TearDown() override {
        page_ = nullptr;
        uikit::UIWebView::setEngineFactory(nullptr);
        UIKitTest::TearDown();
    }
    // A loaded page filling a landscape root, drawn once.
    void showPage() {
        ASSERT_TRUE(makeWindow());
        uikit::UIView* root = makeLandscapeRoot();
        page_ = ns::adopt(ns::make<uikit::UIWebView>(root->bounds()));
        root->addSubview(page_.get());
        page_->loadRequest({.url = "https://example.com/charts"});
        settle();
        draw();
        ASSERT_EQ(page_->textureUploads(), 1u);
    }
    web::FakeWebEngine& engine() { return static_cast<web::FakeWebEngine&>(page_->engine()); }
    static void settle() { ns::RunLoop::main().runUntilIdle(); }

    std::vector<web::FakeWebEngine*> engines_;
    ns::Ref<uikit::UIWebView> page_;
};

TEST_F(WebViewPictures, AFrameOnlyWhenThePictureShowsSomethingNew) {
    showPage();
    const std::uint64_t pictures = engine().snapshotCount();

    // Painted again, showing the same (an animation under another element):
    // the picture is taken and found the same; no frame, no upload.
    for (int i = 0; i < 5; ++i) {
        engine().repaintPage();
        settle();
    }
    EXPECT_GT(engine().snapshotCount(), pictures);
    EXPECT_FALSE(uikit::UIApplication::needsDisplay()) << "a frame for a picture that did not change";
    draw();
    EXPECT_EQ(page_->textureUploads(), 1u);

    // Something new: one frame, one upload.
    engine().changePage();
    settle();
    EXPECT_TRUE(uikit::UIApplication::needsDisplay());
    draw();
    EXPECT_EQ(page_->textureUploads(), 2u);
}

TEST_F(WebViewPictures, NoPicturesWhileNobodyCanSeeThePage) {
    showPage();
    uikit::UIView* root = page_->superview();
    struct Case {
        const char* what;
        std::function<void()> hide, show;
    } cases[] = {
        {"hidden", [&] { page_->setHidden(true); }, [&] { page_->setHidden(false); }},
        {"its screen hidden", [&] { root->setHidden(true); }, [&] { root->setHidden(false); }},
        {"transparent", [&] { page_->setAlpha(0); }, [&] { page_->setAlpha(1); }},
        {"out of the window", [&] { page_->removeFromSuperview(); }, [&] { root->addSubview(page_.get()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.hide();
        draw();
        const std::uint64_t pictures = engine().snapshotCount(), uploads = page_->textureUploads();
        engine().changePage();
        settle();
        EXPECT_EQ(engine().snapshotCount(), pictures) << "pictured unseen";
        EXPECT_FALSE(uikit::UIApplication::needsDisplay());
        // Seen again: the change is pictured with the next frame.
        c.show();
        EXPECT_TRUE(uikit::UIApplication::needsDisplay());
        draw();
        EXPECT_EQ(page_->textureUploads(), uploads + 1);
    }
}

TEST_F(WebViewPictures, AReleasedPageTakesItsEngineAndItsCallsAndTheNextLoadStartsANewOne) {
    showPage();
    Calls calls;
    page_->setDelegate(&calls);
    const std::size_t textures = uikit::UITexture::liveCount();
    // A load on its way when the page goes: none of its calls arrive.
    web::FakeWebEngine::Page stall;
    stall.outcome = web::FakeWebEngine::Stall;
    engine().script("https://example.com/slow", stall);
    page_->loadRequest({.url = "https://example.com/slow"});
    page_->releasePage();
    settle();
    EXPECT_EQ(calls.heard, std::vector<std::string>{});
    EXPECT_EQ(web::FakeWebEngine::liveCount(), 0);
    EXPECT_EQ(uikit::UITexture::liveCount(), textures - 1) << "the page's picture stayed";
    EXPECT_TRUE(page_->pageReleased());
    EXPECT_EQ(page_->url(), "");
    EXPECT_FALSE(page_->isLoading());
    // Until the next load it is an empty page: scripts start nothing.
    EXPECT_EQ(page_->stringByEvaluatingJavaScriptFromString("document.title"), "");
    EXPECT_EQ(web::FakeWebEngine::liveCount(), 0);
    draw();

    // Loaded again (reload: its last request), in a new engine, pictured again.
    page_->reload();
    settle();
    ASSERT_EQ(engines_.size(), 2u);
    EXPECT_EQ(web::FakeWebEngine::liveCount(), 1);
    EXPECT_EQ(engines_.back()->loads(), std::vector<std::string>{"https://example.com/slow"});
    EXPECT_FALSE(page_->pageReleased());
    EXPECT_EQ(calls.heard, (std::vector<std::string>{"start", "finish"}));
    draw();
    EXPECT_EQ(page_->textureUploads(), 2u);

    // A page given as HTML is given again.
    page_->loadHTMLString("<p>offline</p>", "http://127.0.0.1/");
    page_->releasePage();
    page_->reload();
    settle();
    ASSERT_EQ(engines_.size(), 3u);
    EXPECT_EQ(engines_.back()->loads(), std::vector<std::string>{"http://127.0.0.1/"});
    page_->setDelegate(nullptr);
}

}  // namespace

// Layers: touch registration over the stage life cycle, colour layers'
// vertices and colours, and the multiplex layer.
#include "ViewTestSupport.h"
#include "engine/base/CCScheduler.h"
#include "platform/uikit/EventPump.h"

namespace {

using Log = std::vector<std::string>;

class Layers : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        CCDirector::sharedDirector()->setDeviceOrientation(kCCDeviceOrientationLandscapeLeft);
        CCDirector::sharedDirector()->setScreenSize(CGSizeMake(768, 1024));
    }
    CCTouchDispatcher* dispatcher() { return CCTouchDispatcher::sharedDispatcher(); }
    Log log;
};

// The game's kind of layer: a targeted, swallowing delegate at INT_MIN + 1
// that claims touches inside its box.
class BoxLayer : public CCLayer {
public:
    bool init(std::string name, Log* log, CGRect box) {
        if (!CCLayer::init()) return false;
        name_ = std::move(name);
        log_ = log;
        box_ = box;
        return true;
    }
    void registerWithTouchDispatcher() override {
        CCTouchDispatcher::sharedDispatcher()->addTargetedDelegate(this, INT_MIN + 1, true);
    }
    bool ccTouchBegan(UITouch* touch, UIEvent*) override {
        uikit::ViewPoint v = touch->locationInView();
        CGPoint gl = CCDirector::sharedDirector()->convertToGL(CGPointMake(v.x, v.y));
        bool inside = CGRectContainsPoint(box_, gl);
        log_->push_back(name_ + (inside ? ".claims" : ".passes"));
        return inside;
    }

private:
    std::string name_;
    Log* log_ = nullptr;
    CGRect box_;
};

TEST_F(Layers, LayerTakesTheWindowAndRegistersOnlyWhileOnStage) {
    CCLayer* layer = CCLayer::node();
    EXPECT_EQ(layer->contentSize().width, 1024);
    EXPECT_EQ(layer->contentSize().height, 768);
    EXPECT_EQ(layer->anchorPointInPixels().x, 512);
    EXPECT_FALSE(layer->isRelativeAnchorPoint());
    EXPECT_FALSE(layer->isTouchEnabled());
    EXPECT_FALSE(layer->isAccelerometerEnabled());

    // Off stage: the flag alone registers nothing, and clearing it removes nothing.
    layer->setIsTouchEnabled(true);
    EXPECT_TRUE(dispatcher()->standardHandlers().empty());
    layer->setIsTouchEnabled(false);
    layer->setIsTouchEnabled(true);

    CCScene* scene = CCScene::node();
    scene->addChild(layer);
    scene->onEnter();
    ASSERT_EQ(dispatcher()->standardHandlers().size(), 1u);
    EXPECT_EQ(dispatcher()->standardHandlers()[0]->delegate(), layer);
    EXPECT_EQ(dispatcher()->standardHandlers()[0]->priority(), 0);

    // While running, the flag acts at once.
    layer->setIsTouchEnabled(false);
    EXPECT_TRUE(dispatcher()->standardHandlers().empty());
    layer->setIsTouchEnabled(true);
    EXPECT_EQ(dispatcher()->standardHandlers().size(), 1u);

    scene->onExit();
    EXPECT_TRUE(dispatcher()->standardHandlers().empty());
    layer->setIsAccelerometerEnabled(true);
    EXPECT_TRUE(layer->isAccelerometerEnabled());
}

TEST_F(Layers, BaseLayerMustNotBeATargetedDelegate) {
    CCLayer* layer = CCLayer::node();
    dispatcher()->addTargetedDelegate(layer, 0, true);
    EXPECT_CC_ASSERT(dispatcher()->touchesBegan({ns::create<UITouch>()}, ns::create<UIEvent>()),
                     "Layer#ccTouchBegan override me");
    EXPECT_FALSE(dispatcher()->isLocked());
}

struct TouchForwarder : uikit::TouchReceiver {
    CCTouchDispatcher* d = CCTouchDispatcher::sharedDispatcher();
    void touchesBegan(const TouchSet& s, UIEvent* e) override { d->touchesBegan(s, e); }
    void touchesMoved(const TouchSet& s, UIEvent* e) override { d->touchesMoved(s, e); }
    void touchesEnded(const TouchSet& s, UIEvent* e) override { d->touchesEnded(s, e); }
    void touchesCancelled(const TouchSet& s, UIEvent* e) override { d->touchesCancelled(s, e); }
};

// The play layer and a button added after it, both at INT_MIN + 1: the button
// is asked first; a touch on it never reaches the play layer.
TEST_F(Layers, ButtonsAddedAfterThePlayLayerWinOverIt) {
    CCScene* scene = CCScene::node();
    auto* play = ns::create<BoxLayer>("play", &log, CGRectMake(0, 0, 1024, 768));
    auto* button = ns::create<BoxLayer>("button", &log, CGRectMake(900, 0, 124, 100));
    play->setIsTouchEnabled(true);
    button->setIsTouchEnabled(true);
    scene->addChild(play);
    scene->addChild(button);
    scene->onEnter();
    ASSERT_EQ(dispatcher()->targetedHandlers().size(), 2u);

    // View points in the portrait view: GL (x, y) is view (y, x) in landscape left.
    // A mouse click in the 1024 x 768 window at a GL point of the landscape
    // window, through the event pump straight to the dispatcher.
    TouchForwarder forwarder;
    uikit::EventPump pump({}, 1024, 768);
    pump.setTouchReceiver(&forwarder);
    auto tap = [&](float glX, float glY) {
        SDL_Event down{};
        down.type = SDL_MOUSEBUTTONDOWN;
        down.button.button = SDL_BUTTON_LEFT;
        down.button.clicks = 1;
        down.button.x = int(glX);
        down.button.y = int(768 - glY);
        pump.handleEvent(down);
        SDL_Event up = down;
        up.type = SDL_MOUSEBUTTONUP;
        pump.handleEvent(up);
    };
    tap(950, 50);
    EXPECT_EQ(log, (Log{"button.claims"}));
    log.clear();
    tap(500, 400);
    EXPECT_EQ(log, (Log{"button.passes", "play.claims"}));

    scene->onExit();
    EXPECT_TRUE(dispatcher()->targetedHandlers().empty());
}

TEST_F(Layers, ColorLayerKeepsItsCornersAndColours) {
    CCColorLayer* layer = CCColorLayer::layerWithColor(ccc4(10, 20, 30, 40), 100, 50);
    const float* v = layer->squareVertices();
    EXPECT_EQ((std::vector<float>(v, v + 8)), (std::vector<float>{0, 0, 100, 0, 0, 50, 100, 50}));
    const std::uint8_t* c = layer->squareColors();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(c[i * 4 + 0], 10);
        EXPECT_EQ(c[i * 4 + 3], 40);
    }
    EXPECT_EQ(layer->opacity(), 40);
    EXPECT_TRUE(layer->blendFunc() == (ccBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA}));

    layer->changeWidth(7);
    EXPECT_EQ((std::vector<float>(v, v + 8)), (std::vector<float>{0, 0, 7, 0, 0, 50, 7, 50}));
    layer->changeHeight(9);
    EXPECT_EQ(layer->contentSize().height, 9);
    layer->changeWidthAndHeight(1, 2);
    EXPECT_EQ(v[6], 1);
    EXPECT_EQ(v[7], 2);

    layer->setColor(ccc3(1, 2, 3));
    layer->setOpacity(200);
    EXPECT_EQ(c[12], 1);
    EXPECT_EQ(c[14], 3);
    EXPECT_EQ(c[15], 200);

    // Without a size: the window.
    CCColorLayer* full = CCColorLayer::layerWithColor(ccc4(0, 0, 0, 255));
    EXPECT_EQ(full->contentSize().width, 1024);
    EXPECT_EQ(full->squareVertices()[7], 768);
}

class NamedLayer : public CCLayer {
public:
    bool init(std::string name, Log* log) {
        if (!CCLayer::init()) return false;
        name_ = std::move(name);
        log_ = log;
        return true;
    }
    void cleanup() override {
        log_->push_back(name_ + ".cleanup");
        CCLayer::cleanup();
    }
    void onEnter() override {
        log_->push_back(name_ + ".enter");
        CCLayer::onEnter();
    }

private:
    std::string name_;
    Log* log_ = nullptr;
};

TEST_F(Layers, MultiplexShowsOneLayerAtATime) {
    auto* a = ns::create<NamedLayer>("a", &log);
    auto* b = ns::create<NamedLayer>("b", &log);
    auto* c = ns::create<NamedLayer>("c", &log);
    CCMultiplexLayer* m = CCMultiplexLayer::layerWithLayers({a, b, c});
    CCScene* scene = CCScene::node();
    scene->addChild(m);
    scene->onEnter();
    EXPECT_EQ(m->children()->count(), 1u);
    EXPECT_EQ(a->parent(), m);
    log.clear();

    m->switchTo(2);
    EXPECT_EQ(log, (Log{"a.cleanup", "c.enter"}));
    EXPECT_EQ(m->enabledLayer(), 2u);
    EXPECT_EQ(c->parent(), m);
    EXPECT_EQ(a->parent(), nullptr);

    // The shown layer again: removed (cleaned up) and added again.
    log.clear();
    m->switchTo(2);
    EXPECT_EQ(log, (Log{"c.cleanup", "c.enter"}));
    EXPECT_CC_ASSERT(m->switchTo(3), "Invalid index in MultiplexLayer switchTo message");

    // Release the shown layer while switching away from it.
    {
        ns::AutoreleasePool pool;
        m->switchToAndReleaseMe(1);
    }
    EXPECT_EQ(m->layerAt(2), nullptr);
    EXPECT_EQ(m->enabledLayer(), 1u);
    // Its slot is gone: switching back to it fails before anything changes.
    EXPECT_CC_ASSERT(m->switchTo(2), "Invalid index in MultiplexLayer switchTo message");
    EXPECT_CC_ASSERT(m->switchToAndReleaseMe(1), "Invalid index in MultiplexLayer switchTo message");
    EXPECT_EQ(b->parent(), m);
    scene->onExit();
    EXPECT_CC_ASSERT(CCMultiplexLayer::layerWithLayers({}), "Argument must be non-nil");
}

}  // namespace

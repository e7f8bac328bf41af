// Menus and menu items: touch tracking through the window's event pump,
// call-backs, toggles, the label highlight, layouts, the position under the
// status bar, and what a menu of image items draws.
#include <GLES/gl.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "ViewTestSupport.h"
#include "engine/base/CCScheduler.h"
#include "engine/labels/CCLabel.h"
#include "engine/menus/CCMenu.h"
#include "engine/textures/CCTextureCache.h"
#include "platform/bundle/Device.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/uikit/EventPump.h"

namespace {

using Log = std::vector<std::string>;

// An item of a fixed size that logs what happens to it.
class LogItem : public CCMenuItem {
public:
    // The block captures this, so it can check that activate passes the item itself as sender. The
    // 100 x 50 size makes hit areas predictable.
    bool init(std::string name, Log* log, bool* destroyed = nullptr) {
        name_ = std::move(name);
        log_ = log;
        destroyed_ = destroyed;
        // A failed initWithBlock makes init fail, so ns::create can refuse the item.
        if (!initWithBlock([this](ns::Object* sender) {
                log_->push_back(name_ + (sender == this ? ".activated" : ".activated(wrong sender)"));
            }))
            return false;
        setContentSize(CGSizeMake(100, 50));
        return true;
    }
    // Logs before calling the base, so the log shows the call even if the base changes state.
    void selected() override {
        log_->push_back(name_ + ".selected");
        CCMenuItem::selected();
    }
    void unselected() override {
        log_->push_back(name_ + ".unselected");
        CCMenuItem::unselected();
    }

protected:
    // Sets the caller's flag when the last reference goes.
    // ItemRemovedWhileTrackedLivesUntilTheTouchEnds uses this to see exactly when the item is
    // freed.
    ~LogItem() override {
        if (destroyed_) *destroyed_ = true;
    }

private:
    std::string name_;
    Log* log_ = nullptr;
    bool* destroyed_ = nullptr;
};

// Where the event pump delivers its touches: straight to the dispatcher.
struct TouchForwarder : uikit::TouchReceiver {
    // Resolves the shared dispatcher once, when the forwarder is constructed.
    CCTouchDispatcher* d = CCTouchDispatcher::sharedDispatcher();
    void touchesBegan(const TouchSet& s, UIEvent* e) override { d->touchesBegan(s, e); }
    void touchesMoved(const TouchSet& s, UIEvent* e) override { d->touchesMoved(s, e); }
    void touchesEnded(const TouchSet& s, UIEvent* e) override { d->touchesEnded(s, e); }
    void touchesCancelled(const TouchSet& s, UIEvent* e) override { d->touchesCancelled(s, e); }
};

// A 1024 x 768 window showing the landscape device 1:1. Positions are GL
// points of the landscape window; finger 0 is the mouse, others are touch
// screen fingers.
class Fingers {
public:
    // forwarder_ is declared before pump_, so it is built before and destroyed after the pump that
    // points to it.
    Fingers() {
        pump_.setTouchReceiver(&forwarder_);
    }
    void down(float x, float y, int finger = 0) { send(finger, x, y, SDL_MOUSEBUTTONDOWN, SDL_FINGERDOWN); }
    void move(float x, float y, int finger = 0) { send(finger, x, y, SDL_MOUSEMOTION, SDL_FINGERMOTION); }
    void up(float x, float y, int finger = 0) { send(finger, x, y, SDL_MOUSEBUTTONUP, SDL_FINGERUP); }
    void cancelAll() { pump_.cancelAllTouches(0); }

private:
    // Converts GL points to SDL input. Mouse events get window pixels with y flipped (GL y 700
    // becomes 68). Touches get coordinates normalised to 0-1: (312, 384) becomes 0.3047, 0.5.
    void send(int finger, float x, float y, SDL_EventType mouse, SDL_EventType touch) {
        SDL_Event e{};
        if (finger == 0) {
            e.type = mouse;
            if (mouse == SDL_MOUSEMOTION) {
                e.motion.x = int(x);
                e.motion.y = int(768 - y);
                // Motion counts as a drag only with the left button held, so the pump reports a
                // moved touch.
                e.motion.state = SDL_BUTTON_LMASK;
            } else {
                e.button.button = SDL_BUTTON_LEFT;
                // A single left click is reported as button down and button up, matching one
                // tracked touch.
                e.button.clicks = 1;
                e.button.x = int(x);
                e.button.y = int(768 - y);
            }
        } else {
            e.type = touch;
            // Every screen finger shares touch device 1; fingerId tells them apart, so fingers 1
            // and 2 are separate touches.
            e.tfinger.touchId = 1;
            e.tfinger.fingerId = finger;
            e.tfinger.x = x / 1024.0f;
            e.tfinger.y = (768 - y) / 768.0f;
        }
        pump_.handleEvent(e);
    }
    TouchForwarder forwarder_;
    uikit::EventPump pump_{{}, 1024, 768};
};

class Menus : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        // The pad profile is set before the view is attached, so the landscape window is 1024 x
        // 768.
        ns::DeviceProfile::setCurrent(ns::DeviceProfile::pad());
        view_ = attachView(kCCDeviceOrientationLandscapeLeft);
        ASSERT_NE(view_, nullptr);
        // The process id and a per-process counter give each test its own scratch folder, even
        // across parallel test processes.
        static int counter = 0;
        dir_ = std::filesystem::temp_directory_path() /
               ("velmora_menu_" + std::to_string(getpid()) + "_" + std::to_string(++counter));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        // The scene leaves the stage first, so the menu drops its touch registration before
        // objects are released.
        if (scene_) scene_->onExit();
        scene_ = nullptr;
        // Draining on both sides of the texture purge frees what was released before and during
        // it, before the device profile is reset.
        pool_->drain();
        CCTextureCache::purgeSharedTextureCache();
        pool_->drain();
        ns::DeviceProfile::resetCurrent();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        ViewTest::TearDown();
    }

    // The menu in a running scene, so that it takes touches and runs actions.
    CCMenu* onStage(CCMenu* menu) {
        // scene_ holds the scene. onEnter is what registers the menu with the touch dispatcher, as
        // PositionLeavesOutTheStatusBar checks.
        scene_ = CCScene::node();
        scene_->addChild(menu);
        scene_->onEnter();
        return menu;
    }

    // Writes a solid-colour PNG into the scratch folder. The default 100 x 50 matches LogItem's
    // size.
    std::string writePNG(const std::string& name, std::array<std::uint8_t, 4> rgba, unsigned w = 100,
                         unsigned h = 50) {
        cg::Image img;
        img.width = w;
        img.height = h;
        img.alphaInfo = cg::AlphaInfo::Last;
        img.pixels.resize(std::size_t(w) * h * 4);
        // Every pixel gets the same four RGBA bytes.
        for (std::size_t i = 0; i < img.pixels.size(); i += 4)
            for (int c = 0; c < 4; ++c) img.pixels[i + std::size_t(c)] = rgba[std::size_t(c)];
        std::string path = (dir_ / name).string();
        EXPECT_TRUE(cg::writePNGFile(path, img));
        return path;
    }

    EAGLView* view_ = nullptr;
    ns::Ref<CCScene> scene_;
    std::filesystem::path dir_;
    Log log;
};

TEST_F(Menus, TouchTracking) {
    // Items A and B of 100 x 50 at (-200, 0) and (200, 0) from the menu's
    // centre (512, 384): A covers x 262-362, B 662-762, both y 359-409.
    // "low" is a targeted handler of a lower priority that claims everything.
    struct Step {
        char op;  // d(own) m(ove) u(p) c(ancel all)
        float x, y;
        int finger;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool disableB, hideMenu;
        Log expected;
    };
    // A and B sit at the menu centre 512 minus and plus 200. The away point at y 700 is above both
    // items' range of 359-409.
    const CGPoint A{312, 384}, B{712, 384}, away{512, 700};
    const Case cases[] = {
        {"begin on A, end on B",
         {{'d', A.x, A.y, 0}, {'m', B.x, B.y, 0}, {'u', B.x, B.y, 0}},
         false,
         false,
         {"A.selected", "A.unselected", "B.selected", "B.unselected", "B.activated"}},
        {"lifted outside every item",
         {{'d', A.x, A.y, 0}, {'m', away.x, away.y, 0}, {'u', away.x, away.y, 0}},
         false,
         false,
         {"A.selected", "A.unselected"}},
        {"begins outside every item",
         {{'d', away.x, away.y, 0}, {'u', away.x, away.y, 0}},
         false,
         false,
         {"low.began", "low.ended"}},
        {"disabled item is never hit",
         {{'d', B.x, B.y, 0}, {'m', B.x + 5, B.y, 0}, {'u', B.x + 5, B.y, 0}},
         true,
         false,
         {"low.began", "low.moved", "low.ended"}},
        {"second touch while one is tracked",
         {{'d', A.x, A.y, 1}, {'d', B.x, B.y, 2}, {'u', B.x, B.y, 2}, {'u', A.x, A.y, 1}},
         false,
         false,
         {"A.selected", "low.began", "low.ended", "A.unselected", "A.activated"}},
        {"cancel fires nothing",
         {{'d', A.x, A.y, 0}, {'c', 0, 0, 0}},
         false,
         false,
         {"A.selected", "A.unselected"}},
        {"invisible menu declines",
         {{'d', A.x, A.y, 0}, {'u', A.x, A.y, 0}},
         false,
         true,
         {"low.began", "low.ended"}},
    };
    // Every case builds fresh items, menu and scene, so no selection or registration carries over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        auto* a = ns::create<LogItem>("A", &log);
        auto* b = ns::create<LogItem>("B", &log);
        a->setPosition(CGPointMake(-200, 0));
        b->setPosition(CGPointMake(200, 0));
        b->setIsEnabled(!c.disableB);
        CCMenu* menu = onStage(CCMenu::menuWithItems({a, b}));
        menu->setVisible(!c.hideMenu);
        // low is registered at priority 0 and swallows. The menu's INT_MIN + 1 comes first, so low
        // only logs touches the menu declines.
        auto* low = ns::create<TouchLogger>("low", &log);
        CCTouchDispatcher::sharedDispatcher()->addTargetedDelegate(low, 0, true);

        Fingers fingers;
        for (const Step& s : c.steps) {
            switch (s.op) {
            case 'd': fingers.down(s.x, s.y, s.finger); break;
            case 'm': fingers.move(s.x, s.y, s.finger); break;
            case 'u': fingers.up(s.x, s.y, s.finger); break;
            case 'c': fingers.cancelAll(); break;
            }
        }
        EXPECT_EQ(log, c.expected);
        // Whatever the sequence, the menu must end waiting with nothing selected.
        EXPECT_EQ(menu->state(), kCCMenuStateWaiting);
        EXPECT_EQ(menu->selectedItem(), nullptr);
        // A disabled item's activation does nothing, also when called directly.
        if (c.disableB) {
            log.clear();
            // Calling activate on a disabled item bypasses touch handling and still logs nothing.
            b->activate();
            EXPECT_TRUE(log.empty());
        }
        // low is removed and the scene taken off stage so the next case starts with only its own
        // handlers.
        CCTouchDispatcher::sharedDispatcher()->removeDelegate(low);
        scene_->onExit();
        scene_ = nullptr;
    }
}

class Receiver : public ns::Object {
public:
    bool init() { return true; }
    // withSender takes the sender and plain takes none; both forms are accepted by NS_SEL.
    void withSender(ns::Object* sender) { senders.push_back(sender); }
    void plain() { ++plainCalls; }
    std::vector<ns::Object*> senders;
    int plainCalls = 0;
};

TEST_F(Menus, CallBacksReceiveTheItem) {
    auto* receiver = ns::create<Receiver>();
    ns::Object* fromBlock = nullptr;
    CCMenuItem* bySelector = CCMenuItem::itemWithTarget(receiver, NS_SEL(Receiver::withSender));
    CCMenuItem* byBlock = CCMenuItem::itemWithBlock([&](ns::Object* sender) { fromBlock = sender; });
    CCMenuItem* plain = CCMenuItem::itemWithTarget(receiver, NS_SEL(Receiver::plain));
    bySelector->activate();
    byBlock->activate();
    plain->activate();
    // Only the sender-taking selector recorded anything; the plain selector just counted.
    EXPECT_EQ(receiver->senders, (std::vector<ns::Object*>{bySelector}));
    EXPECT_EQ(fromBlock, byBlock);
    EXPECT_EQ(receiver->plainCalls, 1);

    // The subclasses' target forms pass the item on the same way.
    auto* label = CCLabel::labelWithString("go", "DejaVu Sans", 20);
    CCMenuItemLabel* labelItem = CCMenuItemLabel::itemWithLabel(label, receiver, NS_SEL(Receiver::withSender));
    labelItem->activate();
    // The label item forwards itself, not the inner label, as sender.
    EXPECT_EQ(receiver->senders.back(), labelItem);

    // The plain initialisers are refused.
    EXPECT_NS_EXCEPTION(ns::create<CCMenuItem>(), "MenuItemInit", "Init not supported. Use InitFromString");
    EXPECT_NS_EXCEPTION(ns::create<CCMenu>(), "MenuInit", "Use initWithItems instead");
    // A menu accepts only menu items as children; a plain node asserts.
    EXPECT_CC_ASSERT(CCMenu::menuWithItems({})->addChild(CCNode::node()),
                     "Menu only supports MenuItem objects as children");
}

TEST_F(Menus, ToggleCyclesThroughItsItems) {
    std::vector<unsigned> seen;
    std::vector<CCMenuItem*> items{ns::create<LogItem>("x", &log), ns::create<LogItem>("y", &log),
                                   ns::create<LogItem>("z", &log)};
    // The middle item is smaller, so the toggle's size can be seen following the shown item.
    items[1]->setContentSize(CGSizeMake(30, 20));
    CCMenuItemToggle* toggle = CCMenuItemToggle::itemWithBlock(
        [&](ns::Object* sender) { seen.push_back(static_cast<CCMenuItemToggle*>(sender)->selectedIndex()); },
        {items[0], items[1], items[2]});
    EXPECT_EQ(toggle->selectedIndex(), 0u);
    EXPECT_EQ(toggle->getChildByTag(kCCCurrentItemTag), items[0]);

    toggle->activate();
    EXPECT_EQ(toggle->getChildByTag(kCCCurrentItemTag), items[1]);
    // The toggle takes the current item's size, 30 wide, and centres it at half that width, 15.
    EXPECT_EQ(toggle->contentSize().width, 30);
    EXPECT_EQ(items[1]->position().x, 15);
    toggle->activate();
    EXPECT_EQ(toggle->selectedIndex(), 2u);
    toggle->activate();
    EXPECT_EQ(toggle->selectedIndex(), 0u);
    // The call-back sees the index after the step, wrapping from 2 back to 0.
    EXPECT_EQ(seen, (std::vector<unsigned>{1, 2, 0}));
    // Only the shown sub-item is a child; the others are held by the toggle outside the node tree.
    EXPECT_EQ(toggle->children()->count(), 1u);

    // Selection and the enabled state reach the shown sub-item.
    log.clear();
    toggle->selected();
    toggle->unselected();
    // Three activations wrapped back to index 0, so selection reaches x.
    EXPECT_EQ(log, (Log{"x.selected", "x.unselected"}));
    toggle->setIsEnabled(false);
    // Disabling reaches every sub-item, including ones not currently shown.
    EXPECT_FALSE(items[2]->isEnabled());
    toggle->activate();
    // A disabled toggle does not advance when activated.
    EXPECT_EQ(toggle->selectedIndex(), 0u);

    EXPECT_CC_ASSERT(CCMenuItemToggle::itemWithItems({}), "MenuItemToggle needs at least one item");
}

TEST_F(Menus, LabelItemHighlightsAndGreysOut) {
    // The font size is read when the item is made; changing it afterwards leaves this item at 24.
    CCMenuItemFont::setFontSize(24);
    CCMenuItemFont* item = CCMenuItemFont::itemFromString("Play");
    CCMenuItemFont::setFontSize(32);
    ASSERT_NE(item, nullptr);
    // The default font name is reported even though no name was set.
    EXPECT_EQ(CCMenuItemFont::fontName(), "Marker Felt");
    auto* label = dynamic_cast<CCLabel*>(item->label());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->fontSize(), 24);
    EXPECT_EQ(item->contentSize().width, label->contentSize().width);
    EXPECT_GT(item->contentSize().width, 0);

    float scaleAtCallback = -1;
    CCMenuItemFont* other =
        CCMenuItemFont::itemFromString("Quit", [&](ns::Object* s) { scaleAtCallback = static_cast<CCNode*>(s)->scale(); });
    onStage(CCMenu::menuWithItems({item, other}));
    CCScheduler* scheduler = CCScheduler::sharedScheduler();

    // Selected: 1.2 times over 0.1 s.
    item->selected();
    // The first tick of 0 starts the scale action; the next two halves of 0.1 s give 1.1 and then
    // 1.2.
    scheduler->tick(0);
    scheduler->tick(0.05f);
    EXPECT_NEAR(item->scale(), 1.1f, 1e-4);
    scheduler->tick(0.05f);
    EXPECT_NEAR(item->scale(), 1.2f, 1e-4);
    item->unselected();
    scheduler->tick(0);
    // unselected scales back to 1.0 over the same 0.1 s.
    scheduler->tick(0.1f);
    EXPECT_NEAR(item->scale(), 1.0f, 1e-4);

    // Lifted at once: back at its scale before the call-back runs.
    other->selected();
    scheduler->tick(0);
    scheduler->tick(0.05f);
    // Halfway through, at scale 1.1, the item is released and activated at once.
    other->unselected();
    other->activate();
    // activate leaves the item at scale 1.0 with no running action before the call-back reads the
    // scale.
    EXPECT_EQ(scaleAtCallback, 1.0f);
    EXPECT_EQ(other->numberOfRunningActions(), 0u);

    // Disabled: grey, and no highlight; enabled again: its own colour.
    item->setColor(ccc3(10, 200, 30));
    item->setIsEnabled(false);
    // A disabled label item shows grey 126, 126, 126, whatever colour was set.
    EXPECT_EQ(label->color(), ccc3(126, 126, 126));
    item->selected();
    // Selecting a disabled item neither marks it selected nor starts the scale action.
    EXPECT_FALSE(item->isSelected());
    EXPECT_EQ(item->numberOfRunningActions(), 0u);
    item->setIsEnabled(true);
    // Re-enabling restores the colour set before disabling.
    EXPECT_EQ(label->color(), ccc3(10, 200, 30));

    item->setString("Play again");
    // A new string resizes the item to the new label width.
    EXPECT_EQ(item->contentSize().width, label->contentSize().width);
    EXPECT_CC_ASSERT(CCMenuItemFont::itemFromString(""), "Value lenght must be greater than 0");
    EXPECT_CC_ASSERT(CCMenuItemLabel::itemWithLabel(CCNode::node()), "Label must show a string and take a colour");
}

TEST_F(Menus, AtlasFontItemShowsItsString) {
    // The 160 x 16 map holds ten 16-point glyphs starting at '0'.
    std::string map = writePNG("digits.png", {255, 255, 255, 255}, 160, 16);
    CCMenuItemAtlasFont* item = CCMenuItemAtlasFont::itemFromString("123", map, 16, 16, '0');
    ASSERT_NE(item, nullptr);
    // Three characters of 16 points give 48; five give 80 below.
    EXPECT_EQ(item->contentSize().width, 48);
    item->setString("12345");
    EXPECT_EQ(item->contentSize().width, 80);
    EXPECT_CC_ASSERT(CCMenuItemAtlasFont::itemFromString("", map, 16, 16, '0'), "value lenght must be greater than 0");
    // Keeps the failed texture load out of the output; a missing map yields no item.
    ns::LogCapture quiet;
    EXPECT_EQ(CCMenuItemAtlasFont::itemFromString("1", (dir_ / "none.png").string(), 16, 16, '0'), nullptr);
}

TEST_F(Menus, Alignment) {
    // Items of the given sizes (scale 1 unless given); expected positions.
    struct Case {
        const char* name;
        std::vector<CGSize> sizes;
        std::function<void(CCMenu*)> align;
        std::vector<CGPoint> expected;
        float scale = 1;
    };
    const Case cases[] = {
        {"vertical", {{80, 40}, {80, 60}}, [](CCMenu* m) { m->alignItemsVertically(); }, {{0, 32.5f}, {0, -22.5f}}},
        {"vertical, scale 2, padding 10",
         {{80, 40}, {80, 60}},
         [](CCMenu* m) { m->alignItemsVerticallyWithPadding(10); },
         {{0, 65}, {0, -45}},
         2},
        {"horizontal", {{40, 9}, {60, 9}}, [](CCMenu* m) { m->alignItemsHorizontally(); }, {{-32.5f, 0}, {22.5f, 0}}},
        // Rows of 2 and 1: the heights add to 95, so y starts at 47 (whole
        // points); each row splits the 1024-point window evenly, the second
        // item of a row is 10 further right.
        {"columns",
         {{100, 40}, {80, 60}, {50, 30}},
         [](CCMenu* m) { m->alignItemsInColumns({2, 1}); },
         {{1024.0f / 3 - 512, 27}, {1024.0f / 3 * 2 + 10 - 512, 17}, {0, -33}}},
        // Columns of 2 and 1: widths 101 and 50 make 161, so x starts at -80;
        // the first column's centre is 101 / 2 = 50 in whole points.
        {"rows",
         {{101, 40}, {81, 60}, {50, 30}},
         [](CCMenu* m) { m->alignItemsInRows({2, 1}); },
         {{-30, 52.5f}, {-30, 2.5f}, {51, 15}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CCMenuItem*> items;
        for (CGSize s : c.sizes) {
            auto* item = ns::create<LogItem>("i", &log);
            item->setContentSize(s);
            item->setScale(c.scale);
            items.push_back(item);
        }
        // Exercises initWithItems directly instead of the menuWithItems factory.
        auto* menu = ns::autoreleased(new CCMenu());
        ASSERT_TRUE(menu->initWithItems(items));
        c.align(menu);
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_NEAR(items[i]->position().x, c.expected[i].x, 1e-3) << i;
            EXPECT_NEAR(items[i]->position().y, c.expected[i].y, 1e-3) << i;
        }
    }

    // Builds a fresh two-item menu for each assertion, since each call asserts midway.
    auto twoItems = [&] { return CCMenu::menuWithItems({ns::create<LogItem>("a", &log), ns::create<LogItem>("b", &log)}); };
    // The counts must cover every item exactly: too few slots, a zero entry, or more slots than
    // items each assert.
    EXPECT_CC_ASSERT(twoItems()->alignItemsInColumns({1}), "Too many menu items for the amount of rows/columns.");
    EXPECT_CC_ASSERT(twoItems()->alignItemsInColumns({0, 2}), "Can't have zero columns on a row");
    EXPECT_CC_ASSERT(twoItems()->alignItemsInColumns({3}), "Too many rows/columns for available menu items.");
    EXPECT_CC_ASSERT(twoItems()->alignItemsInRows({1}), "Too many menu items for the amount of rows/columns.");
    EXPECT_CC_ASSERT(twoItems()->alignItemsInRows({0, 2}), "Can't have zero rows on a column");
    EXPECT_CC_ASSERT(twoItems()->alignItemsInRows({1, 2}), "Too many rows/columns for available menu items.");
}

TEST_F(Menus, PositionLeavesOutTheStatusBar) {
    CCMenu* menu = CCMenu::menuWithItems({});
    // An empty menu is centred on the 1024 x 768 window and spans its width, positioned without
    // the anchor offset.
    EXPECT_EQ(menu->position().x, 512);
    EXPECT_EQ(menu->position().y, 384);
    EXPECT_EQ(menu->contentSize().width, 1024);
    EXPECT_FALSE(menu->isRelativeAnchorPoint());

    ns::DeviceProfile withBar = ns::DeviceProfile::pad();
    withBar.statusBarHeight = 20;
    ns::DeviceProfile::setCurrent(withBar);
    EXPECT_EQ(ns::device::statusBarFrame(), (ns::ScreenRect{0, 0, 20, 1024}));
    menu = CCMenu::menuWithItems({});
    EXPECT_EQ(menu->position().x, 512);
    // The 20-point bar is left out: (768 - 20) / 2 = 374.
    EXPECT_EQ(menu->position().y, 374);

    // Registered as the game's buttons are: targeted, swallowing, INT_MIN + 1.
    onStage(menu);
    // Entering the stage registers only the menu, as one targeted handler.
    auto& handlers = CCTouchDispatcher::sharedDispatcher()->targetedHandlers();
    ASSERT_EQ(handlers.size(), 1u);
    EXPECT_EQ(handlers[0]->priority(), INT_MIN + 1);
    EXPECT_TRUE(handlers[0]->swallowsTouches());
}

TEST_F(Menus, ColourAndOpacityReachTheItems) {
    auto* normal = CCSprite::spriteWithFile(writePNG("n.png", {255, 0, 0, 255}));
    auto* selected = CCSprite::spriteWithFile(writePNG("s.png", {0, 255, 0, 255}));
    CCMenuItemSprite* sprite = CCMenuItemSprite::itemFromNormalSprite(normal, selected);
    CCMenuItemFont* font = CCMenuItemFont::itemFromString("x");
    CCMenuItemToggle* toggle = CCMenuItemToggle::itemWithItems({CCMenuItemFont::itemFromString("on")});
    CCMenu* menu = CCMenu::menuWithItems({sprite, font, toggle, ns::create<LogItem>("plain", &log)});
    // The menu passes colour and opacity to every item that takes them; the plain LogItem shows
    // that an item without colour can be mixed in.
    menu->setColor(ccc3(1, 2, 3));
    menu->setOpacity(99);
    EXPECT_EQ(menu->color(), ccc3(1, 2, 3));
    EXPECT_EQ(normal->color(), ccc3(1, 2, 3));
    EXPECT_EQ(selected->opacity(), 99);
    EXPECT_EQ(font->color(), ccc3(1, 2, 3));
    // A toggle passes them on to its shown sub-item.
    EXPECT_EQ(static_cast<CCMenuItemLabel*>(toggle->selectedItem())->opacity(), 99);
}

// The item under the finger is removed (and nothing else holds it) before the
// finger is lifted: the end of the touch still reaches it safely, and it goes
// once the touch is over.
TEST_F(Menus, ItemRemovedWhileTrackedLivesUntilTheTouchEnds) {
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "ended");
        log.clear();
        bool destroyed = false;
        auto* a = ns::create<LogItem>("A", &log, &destroyed);
        CCMenu* menu = onStage(CCMenu::menuWithItems({a}));
        Fingers fingers;
        fingers.down(512, 384);
        // With cleanup, after the drain, only the menu's tracking of the touched item can keep it
        // alive.
        menu->removeChild(a, true);
        pool_->drain();
        EXPECT_FALSE(destroyed);
        if (cancel)
            fingers.cancelAll();
        else
            fingers.up(512, 384);
        // Ending or cancelling the touch releases that last hold, so the item is freed by then.
        EXPECT_TRUE(destroyed);
        EXPECT_EQ(log, cancel ? (Log{"A.selected", "A.unselected"})
                              : (Log{"A.selected", "A.unselected", "A.activated"}));
        scene_->onExit();
        scene_ = nullptr;
    }
}

// A menu that leaves the stage with a finger down never hears that touch end;
// back on stage it takes touches again.
TEST_F(Menus, MenuTakenOffStageMidTouchTakesTouchesAgain) {
    auto* a = ns::create<LogItem>("A", &log);
    CCMenu* menu = onStage(CCMenu::menuWithItems({a}));
    Fingers fingers;
    fingers.down(512, 384);
    // Leaving the stage while the finger is down unselects A, and the later lift is not delivered
    // to the menu.
    scene_->onExit();
    fingers.up(512, 384);
    EXPECT_EQ(log, (Log{"A.selected", "A.unselected"}));
    EXPECT_EQ(menu->state(), kCCMenuStateWaiting);

    log.clear();
    // Entering again re-registers the menu, and a full press activates A.
    scene_->onEnter();
    fingers.down(512, 384);
    fingers.up(512, 384);
    EXPECT_EQ(log, (Log{"A.selected", "A.unselected", "A.activated"}));
}

// Image items drawn by the director: a held finger shows the selected image,
// a disabled item its disabled image.
TEST_F(Menus, ImageItemsShowTheirStates) {
    const std::string red = writePNG("red.png", {255, 0, 0, 255});
    const std::string green = writePNG("green.png", {0, 255, 0, 255});
    const std::string blue = writePNG("blue.png", {0, 0, 255, 255});
    CCMenuItemImage* held = CCMenuItemImage::itemFromNormalImage(red, green, blue);
    CCMenuItemImage* off = CCMenuItemImage::itemFromNormalImage(red, green, blue);
    // Without a disabled image the item reports null for it.
    CCMenuItemImage* idle = CCMenuItemImage::itemFromNormalImage(red, green);
    ASSERT_TRUE(held && off && idle);
    EXPECT_EQ(idle->disabledImage(), nullptr);
    off->setIsEnabled(false);
    CCMenu* menu = CCMenu::menuWithItems({held, off, idle});
    // Three 100-wide items with padding 20 span 340, centred at -120, 0 and 120.
    menu->alignItemsHorizontallyWithPadding(20);  // x -120, 0, 120
    CCScene* scene = CCScene::node();
    scene->addChild(menu);
    CCDirector* d = CCDirector::sharedDirector();
    d->runWithScene(scene);
    // One frame is drawn before touching, so the scene is running when the finger goes down.
    d->drawScene();

    Fingers fingers;
    fingers.down(512 - 120, 384);
    d->drawScene();
    Frame f(view_);
    // The held item shows its selected image, the disabled one its disabled image, and the idle
    // one its normal image.
    EXPECT_EQ(rgb(f.atGL(392, 384)), "0,255,0");
    EXPECT_EQ(rgb(f.atGL(512, 384)), "0,0,255");
    EXPECT_EQ(rgb(f.atGL(632, 384)), "255,0,0");
    // y 420 is above the items' top at 384 + 25 = 409.
    EXPECT_EQ(rgb(f.atGL(392, 420)), "0,0,0");  // above the items
    // The frame is saved in the working directory for viewing; the result of the write is not
    // checked.
    const std::filesystem::path out = std::filesystem::current_path() / "menu_image_items.png";
    cg::Image shot;
    shot.width = unsigned(f.width);
    shot.height = unsigned(f.height);
    shot.alphaInfo = cg::AlphaInfo::Last;
    shot.pixels = f.pixels;
    cg::writePNGFile(out.string(), shot);
    fingers.up(512 - 120, 384);

    ns::LogCapture quiet;
    // A missing normal image yields no item; the capture keeps the load failure out of the output.
    EXPECT_EQ(CCMenuItemImage::itemFromNormalImage((dir_ / "missing.png").string(), green), nullptr);
    // Stops the director started by runWithScene.
    d->end();
}

}  // namespace

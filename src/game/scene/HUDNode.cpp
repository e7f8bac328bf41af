/*
 * Builds the whole display once in init from the director's window size. Each element is placed
 * against a window edge or the bar, and all but the bar are scaled by k; refresh then rewrites the
 * labels' texts and visibility from the model. makeLabel reads yTop_, and the invocation accessors
 * use the buttons, so init must run first.
 */
#include "game/scene/HUDNode.h"

#include "engine/base/CCDirector.h"
#include "engine/textures/CCTexture2D.h"
#include "game/link/BlueTooth.h"
#include "platform/bundle/Device.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"

namespace {

constexpr const char* kFont = "Helvetica32.fnt";

// Images by state: 0, 1 (pressed), 2 (selected), 3 (pressed and selected).
const char* const kQuit[4] = {"quit-up.png", "quit-dn.png", nullptr, nullptr};
const char* const kPause[4] = {"pause-up.png", "pause-dn.png", "resume-up.png", "resume-dn.png"};
// While selected, the speed button shows its down skin; pressed in that state, it shows its up
// skin.
const char* const kSpeed[4] = {"doubleSpeed_upSkin.png", "doubleSpeed_downSkin.png", "doubleSpeed_downSkin.png",
                               "doubleSpeed_upSkin.png"};
// A null entry leaves that state's image unset, since makeButton skips it.
const char* const kSound[4] = {"soundOn.png", nullptr, "soundOff.png", nullptr};
const char* const kMusic[4] = {"musicOn.png", nullptr, "musicOff.png", nullptr};
const char* const kControls[4] = {"flipControls.png", nullptr, "flipControls.png", nullptr};

CCSprite* imageSprite(const char* name) {
    // A missing image is logged and an empty sprite is returned so the layout can go on.
    if (CCSprite* s = CCSprite::spriteWithFile(name)) return s;
    ns::Log("HUD image %s cannot be loaded", name);
    return CCSprite::sprite();
}

}  // namespace

Button* HUDNode::makeButton(const char* const images[4]) {
    Button* b = Button::node();
    for (int s = 0; s < 4; ++s)
        if (images[s]) b->setImageName(images[s], s);
    return b;
}

CCBitmapFontAtlas* HUDNode::makeLabel(const std::string& text, float x, float scale) {
    CCBitmapFontAtlas* label = CCBitmapFontAtlas::bitmapFontAtlasWithString(text, kFont);
    label->setScale(scale);
    label->setPosition(CGPointMake(x, yTop_));
    addChild(label, 1);
    return label;
}

bool HUDNode::init() {
    if (!CCNode::init()) return false;
    // The pixel format is a global texture setting and stays RGBA8888 for every texture loaded
    // afterwards.
    CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA8888);
    const CGSize win = CCDirector::sharedDirector()->winSize();
    const float W = win.width, H = win.height;
    setContentSize(win);

    bar_ = imageSprite("hud.png");
    const CGSize hud = bar_->contentSize();
    // k0 stretches the bar to the window width, e.g. a 1024-wide window and a 512-wide bar give 2;
    // a bar of width 0 gives 1. The bar's top then lies on the window's top edge.
    const float k0 = hud.width > 0 ? W / hud.width : 1.0f;
    bar_->setPosition(CGPointMake(W / 2, H - k0 * hud.height / 2));
    bar_->setScale(k0);
    addChild(bar_.get(), 0);
    // The label row sits 4 bar pixels above the bar's centre: with H 768, bar height 40 and k0 2,
    // the centre is at 728 and yTop_ at 736.
    yTop_ = H - (hud.height / 2 - 4) * k0;

    const float k = ns::device::userInterfaceIdiom() == ns::UserInterfaceIdiom::Pad ? k0 - 0.3f : k0;
    k_ = k;

    timer_ = imageSprite("timer.png");
    const CGSize timer = timer_->contentSize();
    // The timer plate is flush with the bottom-right corner; the quit button below is flush with
    // the bottom-left one.
    timer_->setPosition(CGPointMake(W - k * timer.width / 2, k * timer.height / 2));
    timer_->setScale(k);
    addChild(timer_.get(), 0);

    quitButton_ = makeButton(kQuit);
    const CGSize quit = quitButton_->contentSize();
    quitButton_->setPosition(CGPointMake(k * quit.width / 2, k * quit.height / 2));
    quitButton_->setScale(k);
    addChild(quitButton_.get(), 1);

    pauseButton_ = makeButton(kPause);
    const CGSize pause = pauseButton_->contentSize();
    // The pause button sits left of the timer plate by both half widths plus 10, and 2 above the
    // bottom, all scaled by k.
    pauseButton_->setPosition(
        CGPointMake(W - (timer.width / 2 + pause.width / 2 + 10) * k, (pause.height / 2 + 2) * k));
    pauseButton_->setScale(k);
    addChild(pauseButton_.get(), 1);

    speedButton_ = makeButton(kSpeed);
    const CGSize speed = speedButton_->contentSize();
    speedButton_->setPosition(CGPointMake(W - (speed.width / 2 + 6) * k, (timer.height / 2 - 8) * k));
    speedButton_->setScale(k);
    addChild(speedButton_.get(), 1);

    struct Corner {
        ns::Ref<Button>* button;
        const char* const* images;
        float fromRight;
    };
    const Corner corner[] = {{&soundButton_, kSound, 150}, {&musicButton_, kMusic, 90}, {&controlsButton_, kControls, 30}};
    for (const Corner& c : corner) {
        *c.button = makeButton(c.images);
        Button* b = c.button->get();
        b->setContentSize(CGSizeMake(60 * k, 120 * k));
        // The centres lie 150, 90 and 30 scaled units left of the right edge, 60 apart.
        b->setPosition(CGPointMake(W - c.fromRight * k, yTop_));
        b->setScale(k);
        addChild(b, 1);
    }

    // The width left of the corner buttons (180k) is cut into four columns, with labels at 0.5u to
    // 3.5u and the score at 2u; e.g. W 1024 and k 2 give u 166.
    const float u = (W - 180 * k) / 4;
    const float labelScale = k * 26 / 32;
    dayLabel_ = makeLabel("Level: 0", u / 2, labelScale);
    takeoffsLabel_ = makeLabel("Takeoffs: 0", 1.5f * u, labelScale);
    landingsLabel_ = makeLabel("Landings: 0", 2.5f * u, labelScale);
    scoreLabel_ = makeLabel("Score: 0", 2 * u, labelScale);
    salaryLabel_ = makeLabel("Cash: $0", 3.5f * u, labelScale);
    if (!dayLabel_ || !takeoffsLabel_ || !landingsLabel_ || !scoreLabel_ || !salaryLabel_) return false;

    // The clock in the timer plate's display, between the pause and speed buttons.
    timeLabel_ = CCBitmapFontAtlas::bitmapFontAtlasWithString("", kFont);
    timeLabel_->setScale(0.6f * k);
    timeLabel_->setPosition(CGPointMake(W - 115 * k, 26 * k));
    addChild(timeLabel_.get(), 1);

    multiplayerLabel_ = imageSprite("multiplayer.png");
    multiplayerLabel_->setScale(labelScale);
    multiplayerLabel_->setPosition(CGPointMake(20, yTop_));
    multiplayerLabel_->setVisible(false);  // shown by refresh() while a peer is connected
    addChild(multiplayerLabel_.get(), 1);
    return true;
}

std::string HUDNode::clockText(int hour, int minute) {
    // %.2i pads the minute to two digits: hour 0 and minute 5 give "12:05 am"; hour 13 and minute
    // 30 give "1:30 pm".
    if (hour == 0) return ns::format("12:%.2i am", minute);
    if (hour == 12) return ns::format("12:%.2i pm", minute);
    if (hour >= 13) return ns::format("%i:%.2i pm", hour - 12, minute);
    return ns::format("%i:%.2i am", hour, minute);
}

void HUDNode::refresh(const GameModel& model) {
    landingsLabel_->setString(ns::format("Landings: %i", model.landings));
    takeoffsLabel_->setString(ns::format("Takeoffs: %i", model.takeoffs));
    // The score label gets landings plus take-offs but is hidden just below; the cash label shows
    // model.score.
    scoreLabel_->setString(ns::format("Score: %i", model.landings + model.takeoffs));
    salaryLabel_->setString(ns::format("Cash: $%i", model.score));
    // This replaces the "Level" text that init put there.
    dayLabel_->setString(ns::format("Day: %i", model.elapsedTime.getDay()));

    scoreLabel_->setVisible(false);
    landingsLabel_->setVisible(true);
    takeoffsLabel_->setVisible(true);
    multiplayerLabel_->setVisible(BlueTooth::network()->hasConnection());

    salaryLabel_->setColor(model.score <= 10000 ? ccc3(255, 0, 0) : ccc3(255, 255, 255));
    timeLabel_->setString(clockText(model.elapsedTime.getHour(), model.elapsedTime.getMinute(30)));
}

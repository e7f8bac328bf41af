/*
 * Draws one aircraft and keeps it in step with the model every frame. init builds a node four
 * radii square whose sprite sheet holds the shadow, day body, night body and selection ring,
 * beside the two taxi badges and the money text; it fails when the sheet or the font is missing.
 * update, scheduled by init, reads the aircraft's height, heading, position, banking, state and
 * time, and redraws the banking frames only when the amount has moved by more than 0.001.
 * startFade and dayNightTransitionEnded share night_ and dayNightTransition_: a fade makes the
 * three body sprites visible, and its end hides the ones that faded out.
 */
#include "game/scene/AircraftNode.h"

#include <cmath>

#include "engine/actions/CCInstantAction.h"
#include "engine/actions/CCIntervalAction.h"
#include "game/scene/SceneConstants.h"
#include "game/scene/SpriteManager.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"

namespace {

constexpr float R = Aircraft::RADIUS;

// A sprite of the sheet by name; an empty one (logged) when the data lacks
// it, so that the node still works.
CCSprite* sheetSprite(SpriteManager* sprites, const char* name, CCSpriteSheet* sheet) {
    if (CCSprite* s = sprites->spriteWithName(name, sheet)) return s;
    ns::Log("Sprite \"%s\" is missing", name);
    // An empty-rect sprite of the same sheet, so that it can still be added to the sheet.
    return sheet->createSpriteWithRect(CGRectZero);
}

CCSprite* plainSprite(SpriteManager* sprites, const char* name) {
    if (CCSprite* s = sprites->spriteWithName(name)) return s;
    ns::Log("Sprite \"%s\" is missing", name);
    return CCSprite::sprite();
}

// Loops until none is left, because the day sprite carries two tagged actions: its fade and the
// end call.
void stopFades(CCNode* node) {
    while (node->getActionByTag(kDayNightFadeTag)) node->stopActionByTag(kDayNightFadeTag);
}

CCAction* tagged(CCAction* action) {
    action->setTag(kDayNightFadeTag);
    return action;
}

CCFiniteTimeAction* fade(bool in, float duration) {
    return in ? static_cast<CCFiniteTimeAction*>(CCFadeIn::actionWithDuration(duration))
              : static_cast<CCFiniteTimeAction*>(CCFadeOut::actionWithDuration(duration));
}

}  // namespace

bool AircraftNode::init() {
    if (!CCNode::init()) return false;
    SpriteManager* sprites = SpriteManager::instance();

    setContentSize(CGSizeMake(4 * R, 4 * R));
    setAnchorPoint(CGPointMake(0.5f, 0.5f));
    setIsRelativeAnchorPoint(true);

    spriteSheet_ = sprites->spriteSheetWithName("plane sprite sheet");
    if (!spriteSheet_) {
        ns::Log("AircraftNode: no \"plane sprite sheet\"");
        return false;
    }
    spriteSheet_->setContentSize(CGSizeMake(4 * R, 4 * R));
    spriteSheet_->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    spriteSheet_->setPosition(CGPointMake(2 * R, 2 * R));

    daySprite_ = sheetSprite(sprites, "plane level", spriteSheet_.get());
    const float w = daySprite_->contentSize().width;
    // Scales the body to two radii wide; if the sprite were 32 wide and R were 4, s = 8 / 32 =
    // 0.25. A zero-width sprite keeps scale 1.
    const float s = w > 0 ? 2 * R / w : 1.0f;
    // The body is anchored at its left edge, and s * w is 2R, so x = 2R - R puts the scaled body's
    // middle on the node's centre.
    const CGPoint bodyPosition = CGPointMake(2 * R - s * w / 2, 2 * R);
    daySprite_->setAnchorPoint(CGPointMake(0, 0.5f));
    daySprite_->setPosition(bodyPosition);
    daySprite_->setScale(s);

    nightSprite_ = sheetSprite(sprites, "plane level night", spriteSheet_.get());
    nightSprite_->setAnchorPoint(CGPointMake(0, 0.5f));
    nightSprite_->setPosition(bodyPosition);
    nightSprite_->setScale(s);
    nightSprite_->setOpacity(0);
    // Stays hidden and transparent until a fade to night shows it.
    nightSprite_->setVisible(false);

    shadowSprite_ = sheetSprite(sprites, "shadow level", spriteSheet_.get());
    shadowSprite_->setPosition(CGPointMake(2 * R, 2 * R));
    shadowSprite_->setScale(s);

    selectedSprite_ = sheetSprite(sprites, "plane selection", spriteSheet_.get());
    selectedSprite_->setVisible(false);
    selectedSprite_->setPosition(CGPointMake(2 * R, 2 * R));
    selectedSprite_->setScale(s);

    requestingTaxiSprite_ = plainSprite(sprites, "requesting taxi");
    requestingTaxiSprite_->setVisible(false);
    // The badge goes to the right of the body, at 3R plus half its unscaled width, and is drawn at
    // twice the body's scale.
    requestingTaxiSprite_->setPosition(CGPointMake(3 * R + requestingTaxiSprite_->contentSize().width / 2, 2 * R));
    requestingTaxiSprite_->setScale(2 * s);
    requestingTaxiRedSprite_ = plainSprite(sprites, "requesting taxi red");
    requestingTaxiRedSprite_->setVisible(false);
    requestingTaxiRedSprite_->setPosition(
        CGPointMake(3 * R + requestingTaxiRedSprite_->contentSize().width / 2, 2 * R));
    requestingTaxiRedSprite_->setScale(2 * s);

    scrollingText_ = CCBitmapFontAtlas::bitmapFontAtlasWithString("", "Helvetica-Bold32.fnt");
    if (!scrollingText_) return false;
    scrollingText_->setContentSize(CGSizeMake(128, 24));
    scrollingText_->setScale(0.5625f);
    scrollingText_->setVisible(false);
    // Lifts the text one depth unit, in front of the node's other parts.
    scrollingText_->setVertexZ(1.0f);

    // The shadow first, so that it is drawn under the body.
    spriteSheet_->addChild(shadowSprite_.get());
    spriteSheet_->addChild(daySprite_.get());
    spriteSheet_->addChild(nightSprite_.get());
    spriteSheet_->addChild(selectedSprite_.get());
    addChild(spriteSheet_.get());
    addChild(requestingTaxiSprite_.get());
    addChild(requestingTaxiRedSprite_.get());
    addChild(scrollingText_.get());

    schedule(NS_SEL(AircraftNode::update));
    return true;
}

void AircraftNode::setAircraft(const std::shared_ptr<Aircraft>& aircraft) {
    aircraft_ = aircraft;
    const ccColor3B tint = aircraft_ && aircraft_->departing ? ccc3(255, 255, 255) : ccc3(220, 220, 255);
    daySprite_->setColor(tint);
    nightSprite_->setColor(tint);
    // Far from any real amount: the next update shows the right frames.
    lastBankingAmount_ = 1000.0f;
}

void AircraftNode::setSelected(bool selected) {
    selected_ = selected;
    selectedSprite_->setVisible(selected);
}

void AircraftNode::update(float) {
    if (!aircraft_) return;
    const Aircraft& a = *aircraft_;
    const float h = a.height;
    const CGSize size = contentSize();

    const float b = a.getBankingAmount();
    if (std::fabs(lastBankingAmount_ - b) > 0.001f) {
        updateBanking(b);
        lastBankingAmount_ = b;
    }

    setPosition(CGPointMake(a.location.x, a.location.y));
    // The node's depth rises with the height; the value given to the shadow works out to -h, which
    // undoes that rise.
    const float z = float(GROUND_DEPTH) + 1 + h;
    setVertexZ(z);
    // The shadow stays on the ground plane whatever the body's depth.
    shadowSprite_->setVertexZ(float(GROUND_DEPTH) + 1 - z);

    // k = 1.3 - 0.4 * (C - h) / C for cruising height C: 0.9 on the ground, 1.1 at half of C.
    // Nothing clamps it, so above C the body grows past 1.3.
    const float k = 1.3f + (Aircraft::CRUISING_HEIGHT - h) * -0.39999998f / Aircraft::CRUISING_HEIGHT;
    spriteSheet_->setScale(k);
    const float angle = std::atan2(a.direction.y, a.direction.x);
    // Radians to degrees, negated because the node's rotation turns the other way from atan2's
    // angle.
    spriteSheet_->setRotation(-(angle * 57.29578f));
    // The body moves h/16 left and h/8 up; at h = 80 that is 5 left and 10 up.
    spriteSheet_->setPosition(CGPointMake(size.width / 2 - 0.0625f * h, size.height / 2 + 0.125f * h));

    // The shadow's fixed offset on screen, taken back through the sheet's
    // rotation and scale into the sheet's own space.
    CGAffineTransform t = CGAffineTransformScale(CGAffineTransformMakeRotation(angle), k, k);
    // At h = 40 the screen offset is (10, -20), right of and below the centre, before it is taken
    // into the sheet's space.
    const CGPoint offset = CGPointApplyAffineTransform(CGPointMake(0.25f * h, -0.5f * h), CGAffineTransformInvert(t));
    shadowSprite_->setPosition(CGPointMake(size.width / 2 + offset.x, size.height / 2 + offset.y));

    if (a.state != Aircraft::AT_GATE) {
        requestingTaxiSprite_->setVisible(false);
        requestingTaxiRedSprite_->setVisible(false);
    } else {
        // After more than 30 units of the aircraft's time at the gate, the red badge replaces the
        // plain one.
        const bool late = a.time > 30.0f;
        requestingTaxiRedSprite_->setVisible(late);
        requestingTaxiSprite_->setVisible(!late);
    }
    // Hiding the sheet hides the shadow and the selection ring with the body.
    spriteSheet_->setVisible(a.state != Aircraft::CRASHED);
}

void AircraftNode::setFrame(CCSprite* sprite, const char* name, int frame) {
    SpriteManager* sprites = SpriteManager::instance();
    // A missing frame is logged and the sprite keeps its previous rect.
    if (std::optional<CGRect> rect = sprites->frameRectInTexture(name, frame, sprite->texture()))
        sprite->setTextureRect(*rect);
    else
        ns::Log("Sprite \"%s\" has no frame %i", name, frame);
}

void AircraftNode::updateBanking(float amount) {
    // The frame count of "plane left" is used for every set, right and night included.
    const int n = int(SpriteManager::instance()->numberOfFramesForSpriteWithName("plane left"));
    if (n < 1) return;
    // With n = 5: an amount of 0.05 gives i = 2 (right frame 2, flipped); -0.3 gives -15, clamped
    // to -4 (left frame 4). Truncation sends amounts closer to 0 than 0.1 / n to left frame 0.
    int i = int(double(n) * (double(amount) / 0.1));
    if (i >= n)
        i = n - 1;
    else if (i <= -n)
        i = 1 - n;
    // Frame 0 is always taken from the left set; the right set is used only for 1 and up, with the
    // day body and the shadow flipped.
    if (i <= 0) {
        setFrame(daySprite_.get(), "plane left", -i);
        setFrame(nightSprite_.get(), "plane left night", -i);
        setFrame(shadowSprite_.get(), "shadow left", -i);
        daySprite_->setFlipY(false);
        shadowSprite_->setFlipY(false);
    } else {
        setFrame(daySprite_.get(), "plane right", i);
        setFrame(nightSprite_.get(), "plane right night", i);
        setFrame(shadowSprite_.get(), "shadow right", i);
        daySprite_->setFlipY(true);
        shadowSprite_->setFlipY(true);
    }
}

void AircraftNode::showScrollingText(const std::string& text, ccColor3B color) {
    const CGSize size = contentSize();
    const float h = aircraft_ ? aircraft_->height : 0.0f;
    scrollingText_->setString(text);
    scrollingText_->setColor(color);
    scrollingText_->setVisible(true);
    scrollingText_->setOpacity(255);
    // The text starts R above the centre, lowered by h / 8.
    const float y0 = size.height / 2 + R - 0.125f * h;
    scrollingText_->setPosition(CGPointMake(size.width / 2, y0));
    // Stops the previous rise and fade, which would otherwise keep acting on the restarted text.
    scrollingText_->stopAllActions();
    scrollingText_->runAction(CCMoveTo::actionWithDuration(2.0f, CGPointMake(size.width / 2, y0 + 20)));
    scrollingText_->runAction(
        CCSequence::actionOne(CCDelayTime::actionWithDuration(1.0f), CCFadeOut::actionWithDuration(1.0f)));
}

void AircraftNode::setDayAnimated(float duration) { startFade(false, duration); }

void AircraftNode::setNightAnimated(float duration) { startFade(true, duration); }

void AircraftNode::startFade(bool toNight, float duration) {
    // A cross-fade that still runs would otherwise finish after this one and
    // leave its own end state.
    for (CCSprite* s : {daySprite_.get(), nightSprite_.get(), shadowSprite_.get()}) {
        stopFades(s);
        s->setVisible(true);
    }
    // Set before either branch, since the immediate switch calls dayNightTransitionEnded at once,
    // which reads night_.
    night_ = toNight;
    dayNightTransition_ = true;
    if (duration <= 0) {
        daySprite_->setOpacity(toNight ? 0 : 255);
        shadowSprite_->setOpacity(toNight ? 0 : 255);
        nightSprite_->setOpacity(toNight ? 255 : 0);
        dayNightTransitionEnded();
        return;
    }
    // Toward night the day body and its shadow fade out while the night body fades in; toward day
    // the opposite.
    daySprite_->runAction(tagged(fade(!toNight, duration)));
    nightSprite_->runAction(tagged(fade(toNight, duration)));
    shadowSprite_->runAction(tagged(fade(!toNight, duration)));
    // The end call is tagged as well, so a newer fade cancels it rather than letting it hide
    // sprites in the middle of that fade.
    daySprite_->runAction(tagged(CCSequence::actionOne(
        CCDelayTime::actionWithDuration(duration),
        CCCallFunc::actionWithTarget(this, NS_SEL(AircraftNode::dayNightTransitionEnded)))));
}

void AircraftNode::dayNightTransitionEnded() {
    dayNightTransition_ = false;
    // Hides what faded to transparent: at night the day body and the shadow, by day the night
    // body.
    if (night_) {
        daySprite_->setVisible(false);
        shadowSprite_->setVisible(false);
    } else {
        nightSprite_->setVisible(false);
    }
}

std::string AircraftNode::description() const {
    return ns::format("<%@ = %@ | Tag = %i | Selected = %i | Night = %i>", className(), addressString(), tag(),
                      int(selected_), int(night_));
}

/*
 * Lays out command buttons in a vertical column whose cursor (x_, y_) starts near the top corner
 * on the chosen side and moves down by each button's scaled height plus a gap. Every offset is
 * multiplied by scale_, which comes from the window width. updateCommands compares the rule set
 * with the one last shown and rebuilds the buttons only when they differ.
 */
#include "game/scene/ControlNode.h"

#include "engine/base/CCDirector.h"
#include "game/scene/Commands.h"
#include "kova/KOVAPreferences.h"

namespace {

constexpr float kSideInset = 42.666668f;  // 128/3
constexpr float kTopInset = 85.333336f;   // 256/3
constexpr float kGap = 21.333334f;        // 64/3

// Width times 1/1024: a 1024-wide window gives 1, a 2048-wide one gives 2.
float windowScale() { return CCDirector::sharedDirector()->winSize().width * 0.0009765625f; }

}  // namespace

bool ControlNode::init() {
    if (!CCNode::init()) return false;
    scale_ = windowScale();
    setContentSize(CCDirector::sharedDirector()->winSize());
    left_ = KOVAPreferences::instance()->getBoolPreference("ControlsLeft", false);
    resetXY();
    return true;
}

void ControlNode::onEnter() {
    // Refreshed on each entry; buttons already placed keep their position and scale until
    // repositionButtons or a rebuild.
    scale_ = windowScale();
    CCNode::onEnter();
}

void ControlNode::resetXY() {
    // x_ is the column's outer edge: the inset is measured from the left or the right side.
    x_ = left_ ? scale_ * kSideInset : contentSize().width - scale_ * kSideInset;
    y_ = contentSize().height - scale_ * kTopInset;
}

void ControlNode::setLeft() {
    left_ = true;
    repositionButtons();
}

void ControlNode::setRight() {
    left_ = false;
    repositionButtons();
}

void ControlNode::place(ActionButton* b) {
    const CGSize size = b->contentSize();
    const float half = scale_ * size.width / 2;
    // Example: a 60x60 button at scale 1 on the right sits centred 30 left of x_ and 30 below y_;
    // y_ then drops by 60 + 64/3 ≈ 81.3.
    b->setPosition(CGPointMake(left_ ? x_ + half : x_ - half, y_ - scale_ * size.height / 2));
    y_ -= scale_ * (size.height + kGap);
}

void ControlNode::addButton(ActionButton* button) {
    buttons_.emplace_back(button);
    addChild(button);
    place(button);
    // Placement already multiplies the unscaled content size by scale_, so setting the scale
    // afterwards does not shift the button.
    button->setScale(scale_);
}

void ControlNode::repositionButtons() {
    resetXY();
    for (const auto& b : buttons_) place(b.get());
}

void ControlNode::removeAllButtons() {
    // A button may be removed from inside its own press: the list is
    // emptied first and each button held until it is off the panel.
    std::vector<ns::Ref<ActionButton>> old;
    old.swap(buttons_);
    for (const auto& b : old) b->removeFromParentAndCleanup(true);
    resetXY();
}

void ControlNode::setSelectedAircraft(const std::shared_ptr<Aircraft>& aircraft) {
    selected_ = aircraft;
    currentActionSet_.reset();
    if (!aircraft) removeAllButtons();
}

void ControlNode::updateCommands(const std::shared_ptr<GameModel>& model, ns::Invocation* afterAction) {
    std::shared_ptr<Aircraft> aircraft = selected_.lock();
    if (!aircraft || !model) return;
    if (aircraft->time - aircraft->stateStartTime < 1.0f) return;  // the panel keeps its buttons
    std::set<int> commands = commandsFor(aircraft, *model);
    // An equal set keeps the existing buttons, so they are not recreated every step.
    if (currentActionSet_ && *currentActionSet_ == commands) return;
    removeAllButtons();
    for (int command : commands)
        addButton(ActionButton::buttonWithAction(command, aircraft, model, afterAction));
    // An empty set is stored too, so an aircraft with no commands leaves an empty panel without
    // rebuilding on each step.
    currentActionSet_ = std::move(commands);
}

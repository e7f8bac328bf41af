/*
 * Builds and runs a command-panel button for one aircraft and one command. init points the
 * button's own press at doAction and keeps the aircraft, the model and the after-action
 * invocation. setAction takes its images from the command number, which indexes kImageStems, so
 * the valid numbers run 0 to 6. A press checks again that the command applies, runs it through
 * runCommand, then calls the after-action invocation in every case.
 */
#include "game/scene/ActionButton.h"

#include "game/scene/Commands.h"
#include "game/scene/ControlNode.h"
#include "platform/foundation/Format.h"

namespace {

const char* const kImageStems[] = {"slowDown", "goAround", "taxi", "lineUp", "takeOff", "cross", "doNotCross"};

}  // namespace

ActionButton* ActionButton::buttonWithAction(int action, const std::shared_ptr<Aircraft>& aircraft,
                                             const std::shared_ptr<GameModel>& gameModel, ns::Invocation* invocation) {
    return ns::create<ActionButton>(action, aircraft, gameModel, invocation);
}

bool ActionButton::init(int action, const std::shared_ptr<Aircraft>& aircraft,
                        const std::shared_ptr<GameModel>& gameModel, ns::Invocation* invocation) {
    if (!Button::init()) return false;
    // The invocation does not retain the button (no cycle).
    setPressInvocation(ns::Invocation::invocationWithTarget(this, NS_SEL(ActionButton::doAction)));
    setAction(action);
    aircraft_ = aircraft;
    gameModel_ = gameModel;
    actionInvocation_ = invocation;
    return true;
}

std::string ActionButton::normalImageForAction(int action) {
    // Numbers outside 0..6 would read past the seven stems, so they give an empty name; action 2,
    // for example, gives "taxi-up.png".
    if (action < 0 || action > 6) return {};
    return std::string(kImageStems[action]) + "-up.png";
}

std::string ActionButton::highlightedImageForAction(int action) {
    if (action < 0 || action > 6) return {};
    return std::string(kImageStems[action]) + "-dn.png";
}

void ActionButton::setAction(int action) {
    action_ = action;
    setImageName(normalImageForAction(action), 0);
    setImageName(highlightedImageForAction(action), 1);
}

bool ActionButton::commandApplies() const {
    if (!aircraft_ || !gameModel_) return false;
    // Without a ControlNode parent the selection check is skipped and only the rules decide.
    if (auto* panel = dynamic_cast<ControlNode*>(parent()); panel && panel->selectedAircraft() != aircraft_)
        return false;
    return commandsFor(aircraft_, *gameModel_).count(action_) != 0;
}

void ActionButton::doAction() {
    // Keeps the button alive through the command and the invocation, which empties the panel that
    // holds it.
    ns::Ref<ActionButton> self(this);
    if (commandApplies()) runCommand(action_, *aircraft_, *gameModel_);
    // Runs even when the command did not apply, so a stale press still deselects.
    if (ns::Ref<ns::Invocation> after = actionInvocation_) after->invoke();
}

std::string ActionButton::description() const {
    return ns::format("<%@ = %@ | Tag = %i | Action = %i>", className(), addressString(), tag(), action_);
}

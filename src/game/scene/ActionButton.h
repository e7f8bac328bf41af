// ActionButton: a command-panel button bound to one aircraft and one
// command. Pressing it runs the command (and, for a go-around, charges its
// cost), then the after-action invocation (the play controller's deselect,
// which empties the panel).
//
// The panel keeps its buttons for a second after the aircraft's state
// changes, so a press may come when the command no longer applies (a
// go-around just after touchdown, a crossing just after a crash). At press
// time the command runs only when the rules still give it for the
// aircraft's state and, inside a panel, its aircraft is still the panel's
// selected one; otherwise the press only deselects.
#pragma once

#include <memory>
#include <string>

#include "game/model/Aircraft.h"
#include "game/model/GameModel.h"
#include "game/scene/Button.h"

class ActionButton : public Button {
public:
    static ActionButton* buttonWithAction(int action, const std::shared_ptr<Aircraft>& aircraft,
                                          const std::shared_ptr<GameModel>& gameModel, ns::Invocation* invocation);
    bool init(int action, const std::shared_ptr<Aircraft>& aircraft, const std::shared_ptr<GameModel>& gameModel,
              ns::Invocation* invocation);

    int action() const { return action_; }
    // Stores the command and shows its images.
    void setAction(int action);
    const std::shared_ptr<Aircraft>& aircraft() const { return aircraft_; }
    const std::shared_ptr<GameModel>& gameModel() const { return gameModel_; }
    ns::Invocation* actionInvocation() const { return actionInvocation_.get(); }
    void setActionInvocation(ns::Invocation* invocation) { actionInvocation_ = invocation; }

    // The images of a command (empty for other numbers).
    static std::string normalImageForAction(int action);
    static std::string highlightedImageForAction(int action);

    // The press: the command when it still applies, then the after-action
    // invocation.
    void doAction();

    std::string description() const override;

private:
    bool commandApplies() const;

    int action_ = -1;
    std::shared_ptr<Aircraft> aircraft_;
    std::shared_ptr<GameModel> gameModel_;
    ns::Ref<ns::Invocation> actionInvocation_;
};

// ControlNode: the command panel, a column of ActionButtons at the top left
// or top right of the window, 256/3 points (times the window's scale) below
// the top edge, 128/3 in from the side, 64/3 between buttons.
//
// The panel also keeps which aircraft is selected and the set of commands
// its buttons show: updateCommands() (once per game step) rebuilds the
// buttons when the set the rules give changes, but not before the aircraft
// has been in its state for a second.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "engine/nodes/CCNode.h"
#include "game/model/Aircraft.h"
#include "game/model/GameModel.h"
#include "game/scene/ActionButton.h"
#include "platform/foundation/Invocation.h"
#include "platform/foundation/Ref.h"

class ControlNode : public CCNode {
public:
    static ControlNode* node() { return ns::create<ControlNode>(); }
    // Window-sized; the side from the preference "ControlsLeft" (default right).
    bool init();
    void onEnter() override;

    void resetXY();
    void setLeft();
    void setRight();
    bool left() const { return left_; }
    float scale() const { return scale_; }
    float x() const { return x_; }
    float y() const { return y_; }

    void addButton(ActionButton* button);
    void removeAllButtons();
    void repositionButtons();
    const std::vector<ns::Ref<ActionButton>>& buttons() const { return buttons_; }

    // The selection (not kept alive by the panel). A new aircraft forgets the
    // shown command set, so the next update rebuilds; none empties the panel.
    std::shared_ptr<Aircraft> selectedAircraft() const { return selected_.lock(); }
    void setSelectedAircraft(const std::shared_ptr<Aircraft>& aircraft);
    // The commands the buttons stand for; nothing after a new selection.
    const std::optional<std::set<int>>& currentActionSet() const { return currentActionSet_; }

    // The command-set step: with an aircraft selected for at least 1 s in
    // its state, the buttons become the commands the rules give (in
    // ascending order, each with `afterAction`) when that set differs from
    // the one shown.
    void updateCommands(const std::shared_ptr<GameModel>& model, ns::Invocation* afterAction);

private:
    void place(ActionButton* button);

    std::vector<ns::Ref<ActionButton>> buttons_;
    float x_ = 0, y_ = 0;
    float scale_ = 1;
    bool left_ = false;
    std::weak_ptr<Aircraft> selected_;
    std::optional<std::set<int>> currentActionSet_;
};

// CCGridBase: the off-screen grid effect a node may carry (CCNode::grid).
// A node whose grid is active wraps its drawing in beforeDraw()/afterDraw()
// and leaves its camera to the grid. Nothing in the engine core sets a grid;
// the grid effects derive from this class and do the drawing.
#pragma once

#include "platform/foundation/Object.h"

class CCNode;

class CCGridBase : public ns::Object {
public:
    bool init() { return true; }

    virtual bool active() const { return active_; }
    virtual void setActive(bool active) { active_ = active; }

    // Starts rendering into the grid's own texture.
    virtual void beforeDraw() {}
    // Ends rendering into the texture and draws the grid for `target`.
    virtual void afterDraw(CCNode* target) {}

private:
    bool active_ = false;
};

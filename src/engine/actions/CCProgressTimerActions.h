// Actions on a CCProgressTimer's percentage. The target must be a progress
// timer ("Progress: target must be a CCProgressTimer").
#pragma once

#include "engine/actions/CCIntervalAction.h"

// From the timer's percentage at start (100 counts as 0) to `percent`.
class CCProgressTo : public CCIntervalAction {
public:
    static CCProgressTo* actionWithDuration(float duration, float percent) {
        return ns::create<CCProgressTo>(duration, percent);
    }
    using CCIntervalAction::init;
    bool init(float duration, float percent);
    void startWithTarget(CCNode* target) override;
    void update(float t) override;
    CCProgressTo* copy() const override;

protected:
    float to_ = 0, from_ = 0;
};

class CCProgressFromTo : public CCIntervalAction {
public:
    static CCProgressFromTo* actionWithDuration(float duration, float from, float to) {
        return ns::create<CCProgressFromTo>(duration, from, to);
    }
    using CCIntervalAction::init;
    bool init(float duration, float from, float to);
    void startWithTarget(CCNode* target) override;
    void update(float t) override;
    // From `to` back to `from`.
    CCIntervalAction* reverse() override;
    CCProgressFromTo* copy() const override;

private:
    float to_ = 0, from_ = 0;
};

// CCActionManager: owns every running action and steps them once per frame
// from its scheduler update (priority 0).
//
// Per target it keeps a record (keyed by the target's whole address, in the
// order targets were first added) with the target retained and its actions
// retained in the order they were added. An action's step may add or remove
// any action — itself and all actions of its own target included — or purge
// the manager: the action being stepped is held until its step returns, the
// walk neither skips nor repeats an action, and a record emptied during its
// own step is freed after that step.
#pragma once

#include <vector>

#include "platform/foundation/Object.h"

struct ccArray;

class CCAction;
class CCNode;

class CCActionManager : public ns::Object {
public:
    // Use sharedManager(); a second live instance fails the singleton assertion.
    CCActionManager();

    static CCActionManager* sharedManager();
    // Takes the manager off the scheduler, removes all actions and drops the
    // shared instance; the next sharedManager() makes a fresh one.
    static void purgeSharedManager();

    // Registers for a per-frame update with the shared scheduler.
    bool init();

    // Appends the action to the target's list and starts it. `paused` only
    // applies when the target has no record yet.
    void addAction(CCAction* action, CCNode* target, bool paused);
    void removeAllActions();
    void removeAllActionsFromTarget(CCNode* target);
    // Removal by the caller does not stop the action.
    void removeAction(CCAction* action);
    void removeActionByTag(int tag, CCNode* target);
    CCAction* getActionByTag(int tag, CCNode* target) const;
    unsigned numberOfRunningActionsInTarget(CCNode* target) const;

    void pauseTarget(CCNode* target);
    void resumeTarget(CCNode* target);
    void pauseAllActionsForTarget(CCNode* target) { pauseTarget(target); }
    void resumeAllActionsForTarget(CCNode* target) { resumeTarget(target); }

    // Whether the manager keeps a record for the target (tests, diagnostics).
    bool hasRecordForTarget(CCNode* target) const;

    // The per-frame step.
    void update(float dt);

    struct HashElement;

protected:
    ~CCActionManager() override;

private:
    void removeActionAtIndex(unsigned index, HashElement* element);
    void deleteHashElement(HashElement* element);
    HashElement* find(CCNode* target) const;
    // Releases an action, a target or an emptied list now, or after the
    // outermost walk (update, removeAllActions) when one runs, so that code
    // run by a release never meets a walk in progress.
    void releaseLater(ns::Object* obj);
    void beginWalk() { ++walkDepth_; }
    void endWalk();
    void stepCurrentAction(HashElement* element, float dt);
    void endActionTurn(HashElement* element);
    void endTargetTurn(HashElement* element);

    HashElement* targets_ = nullptr;
    HashElement* currentTarget_ = nullptr;
    bool currentTargetSalvaged_ = false;
    int walkDepth_ = 0;
    std::vector<ns::Object*> deferred_;
    std::vector<ccArray*> deferredLists_;
};

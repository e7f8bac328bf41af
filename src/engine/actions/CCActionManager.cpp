/*
 * Keeps every running action, grouped by target node, in a uthash table keyed by the node's
 * address. The single shared manager is scheduled for updates by the scheduler and steps each
 * unpaused target's actions once per frame, removing those that report done. Removals can happen
 * while a step is running, from the action itself or from code it calls. To cope with that, a walk
 * depth postpones releases and list frees until the outermost walk ends, the current action gets
 * an extra retain, and the record being walked is marked instead of deleted and removed when its
 * turn ends.
 */
#include "engine/actions/CCActionManager.h"

#include <uthash.h>

#include "engine/actions/CCAction.h"
#include "engine/nodes/CCNode.h"
#include "engine/base/CCScheduler.h"
#include "engine/support/ccCArray.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Ref.h"

// One record per target: its action list, the position of the step loop, the action being stepped,
// and whether that action was removed during its turn and is held by an extra retain.
struct CCActionManager::HashElement {
    ccArray* actions;
    CCNode* target;  // hash key, retained
    unsigned actionIndex;
    CCAction* currentAction;
    bool currentActionSalvaged;
    bool paused;
    UT_hash_handle hh;
};

namespace {
// Set by sharedManager; the constructor asserts that no second instance is made.
CCActionManager* gSharedManager = nullptr;
}

CCActionManager::CCActionManager() {
    NS_ASSERT(gSharedManager == nullptr, "Attempted to allocate a second instance of a singleton.");
}

CCActionManager* CCActionManager::sharedManager() {
    if (!gSharedManager) {
        gSharedManager = new CCActionManager();
        gSharedManager->init();
    }
    return gSharedManager;
}

// The global pointer is cleared first, so a call to sharedManager during the teardown makes a
// fresh manager. The extra retain keeps this one alive while the scheduler drops it and its
// actions are removed. The two releases balance that hold and the reference taken by new.
void CCActionManager::purgeSharedManager() {
    CCActionManager* m = gSharedManager;
    if (!m) return;
    gSharedManager = nullptr;
    m->retain();
    CCScheduler::sharedScheduler()->unscheduleUpdateForTarget(m);
    m->removeAllActions();
    m->release();  // our hold
    m->release();  // the shared reference
}

// Priority 0, not paused: update runs every frame from the moment the manager is made.
bool CCActionManager::init() {
    CCScheduler::sharedScheduler()->scheduleUpdateForTarget(this, 0, false);
    return true;
}

// Records kept alive by a removal during a step are deleted here. They are deleted inside a walk,
// so all their releases happen together at endWalk.
CCActionManager::~CCActionManager() {
    removeAllActions();
    // Records left by a purge during a step are freed here.
    beginWalk();
    HashElement *e, *tmp;
    HASH_ITER(hh, targets_, e, tmp) deleteHashElement(e);
    endWalk();
    if (gSharedManager == this) gSharedManager = nullptr;
}

// Keyed by the pointer value itself; a null target simply finds nothing.
CCActionManager::HashElement* CCActionManager::find(CCNode* target) const {
    HashElement* e = nullptr;
    HASH_FIND_PTR(targets_, &target, e);
    return e;
}

bool CCActionManager::hasRecordForTarget(CCNode* target) const { return find(target) != nullptr; }

// Inside a walk, releases wait, so an action or target still in use higher up the call stack is
// not freed under it.
void CCActionManager::releaseLater(ns::Object* obj) {
    if (walkDepth_ > 0) {
        deferred_.push_back(obj);
    } else {
        obj->release();
    }
}

// Only the outermost walk flushes. The vectors are swapped out first, so a release that re-enters
// the manager sees empty ones. Lists are freed before the objects are released.
void CCActionManager::endWalk() {
    if (--walkDepth_ > 0) return;
    std::vector<ccArray*> lists;
    lists.swap(deferredLists_);
    std::vector<ns::Object*> objs;
    objs.swap(deferred_);
    for (ccArray* a : lists) ccArrayFree(a);
    for (ns::Object* o : objs) o->release();
}

// The record is unlinked and freed first. Its actions are released last to first, and the target
// is released last, all through releaseLater.
void CCActionManager::deleteHashElement(HashElement* element) {
    HASH_DEL(targets_, element);
    ccArray* actions = element->actions;
    CCNode* target = element->target;
    free(element);
    if (actions) {
        while (actions->num > 0) releaseLater(ccArrayDetachObjectAtIndex(actions, actions->num - 1));
        if (walkDepth_ > 0) {
            deferredLists_.push_back(actions);
        } else {
            ccArrayFree(actions);
        }
    }
    releaseLater(target);
}

// Only a new record takes the paused flag; for an existing record the argument is ignored. The
// target is retained once per record, not once per action.
void CCActionManager::addAction(CCAction* action, CCNode* target, bool paused) {
    NS_ASSERT(action != nullptr, "Argument action must be non-nil");
    NS_ASSERT(target != nullptr, "Argument target must be non-nil");

    HashElement* element = find(target);
    if (!element) {
        element = static_cast<HashElement*>(calloc(1, sizeof(HashElement)));
        if (!element) throw std::bad_alloc();
        element->paused = paused;
        element->target = target;
        target->retain();
        HASH_ADD_PTR(targets_, target, element);
    }

    if (!element->actions) {
        element->actions = ccArrayNew(4);
    } else if (element->actions->num == element->actions->max) {
        // A full list doubles: a list with max 4 gains 4 more slots, making 8.
        ccArrayEnsureExtraCapacity(element->actions, element->actions->max);
    }
    NS_ASSERT(!ccArrayContainsObject(element->actions, action), "runAction: Action already running");

    ccArrayAppendObject(element->actions, action);
    // The action is started only after it is in the list, so removing it from inside
    // startWithTarget finds it.
    action->startWithTarget(target);
}

// The walk keeps releases and list frees pending until every record has been visited, so iteration
// over the table stays valid.
void CCActionManager::removeAllActions() {
    beginWalk();
    HashElement *e, *tmp;
    HASH_ITER(hh, targets_, e, tmp) {
        // Only `e` itself can leave the table here; releases wait for the end.
        removeAllActionsFromTarget(e->target);
    }
    endWalk();
}

// If the action being stepped is in this list, it gets the salvage retain so its step can finish.
// The record being walked is only marked; endTargetTurn deletes it.
void CCActionManager::removeAllActionsFromTarget(CCNode* target) {
    if (!target) return;
    HashElement* element = find(target);
    if (!element) return;
    if (element->actions && element->currentAction && !element->currentActionSalvaged &&
        ccArrayContainsObject(element->actions, element->currentAction)) {
        element->currentAction->retain();
        element->currentActionSalvaged = true;
    }
    if (element->actions) {
        // Last to first, as emptying the list does.
        while (element->actions->num > 0)
            releaseLater(ccArrayDetachObjectAtIndex(element->actions, element->actions->num - 1));
    }
    if (currentTarget_ == element) {
        currentTargetSalvaged_ = true;
    } else {
        deleteHashElement(element);
    }
}

// Example: removing index 2 while index 2 is stepped leaves actionIndex 1, and the loop's ++ lands
// on the action that moved into slot 2.
void CCActionManager::removeActionAtIndex(unsigned index, HashElement* element) {
    CCAction* action = static_cast<CCAction*>(element->actions->arr[index]);
    if (action == element->currentAction && !element->currentActionSalvaged) {
        element->currentAction->retain();
        element->currentActionSalvaged = true;
    }
    releaseLater(ccArrayDetachObjectAtIndex(element->actions, index));
    // Keep the step loop on the next action (may wrap below 0; the loop's
    // increment brings it back).
    if (element->actionIndex >= index) element->actionIndex--;
    if (element->actions->num == 0) {
        if (currentTarget_ == element) {
            currentTargetSalvaged_ = true;
        } else {
            deleteHashElement(element);
        }
    }
}

// The lookup uses the original target because stop() has already cleared target_ by the time a
// finished action is removed.
void CCActionManager::removeAction(CCAction* action) {
    if (!action) return;
    HashElement* element = find(action->originalTarget());
    if (!element || !element->actions) return;
    unsigned index = ccArrayGetIndexOfObject(element->actions, action);
    if (index != NSNotFound) removeActionAtIndex(index, element);
}

// Removes only the first action matching both the tag and the target.
void CCActionManager::removeActionByTag(int tag, CCNode* target) {
    NS_ASSERT(tag != kCCActionTagInvalid, "Invalid tag");
    NS_ASSERT(target != nullptr, "Target should be ! nil");
    HashElement* element = find(target);
    if (!element || !element->actions) return;
    for (unsigned i = 0; i < element->actions->num; ++i) {
        auto* a = static_cast<CCAction*>(element->actions->arr[i]);
        if (a->tag() == tag && a->originalTarget() == target) {
            removeActionAtIndex(i, element);
            return;
        }
    }
}

// Returns the first action with the tag, or null when the target has no record or no such action.
CCAction* CCActionManager::getActionByTag(int tag, CCNode* target) const {
    NS_ASSERT(tag != kCCActionTagInvalid, "Invalid tag");
    HashElement* element = find(target);
    if (!element || !element->actions) return nullptr;
    for (unsigned i = 0; i < element->actions->num; ++i) {
        auto* a = static_cast<CCAction*>(element->actions->arr[i]);
        if (a->tag() == tag) return a;
    }
    return nullptr;
}

unsigned CCActionManager::numberOfRunningActionsInTarget(CCNode* target) const {
    HashElement* element = find(target);
    return element && element->actions ? element->actions->num : 0;
}

// Does nothing for a target with no record, so pausing before any action is added has no effect.
void CCActionManager::pauseTarget(CCNode* target) {
    if (HashElement* e = find(target)) e->paused = true;
}

void CCActionManager::resumeTarget(CCNode* target) {
    if (HashElement* e = find(target)) e->paused = false;
}

void CCActionManager::update(float dt) {
    // An action may purge the manager: keep it alive until the walk ends.
    ns::Ref<CCActionManager> hold(this);
    // The walk state is restored however the walk ends: an action that
    // throws must not leave the manager deferring every release for good.
    beginWalk();
    // The destructor restores the state of any walk this update is nested in and runs endWalk on
    // every exit path, the throwing one included.
    struct Walk {
        CCActionManager* manager;
        HashElement* savedTarget;
        bool savedSalvaged;
        ~Walk() {
            manager->currentTarget_ = savedTarget;
            manager->currentTargetSalvaged_ = savedSalvaged;
            manager->endWalk();
        }
    } walk{this, currentTarget_, currentTargetSalvaged_};

    for (HashElement* element = targets_; element;) {
        currentTarget_ = element;
        currentTargetSalvaged_ = false;

        if (!element->paused) {
            // The count is reread on every pass, because actions may add or remove entries of this
            // list while they step.
            for (element->actionIndex = 0; element->actions && element->actionIndex < element->actions->num;
                 element->actionIndex++) {
                element->currentAction = static_cast<CCAction*>(element->actions->arr[element->actionIndex]);
                element->currentActionSalvaged = false;
                // On a throw, the salvage hold and an emptied record are settled before the
                // exception goes on.
                try {
                    stepCurrentAction(element, dt);
                } catch (...) {
                    endActionTurn(element);
                    endTargetTurn(element);
                    throw;
                }
                endActionTurn(element);
            }
        }

        // The next record is read first, because endTargetTurn may delete this one.
        auto* next = static_cast<HashElement*>(element->hh.next);
        endTargetTurn(element);
        element = next;
    }
}

// Steps the element's current action; a finished one is stopped and removed.
void CCActionManager::stepCurrentAction(HashElement* element, float dt) {
    // A done action is stopped, then looked up by index afresh, because its stop() may have moved
    // or removed it.
    CCAction* action = element->currentAction;
    action->step(dt);
    if (element->currentActionSalvaged || !action->isDone()) return;
    action->stop();
    // stop() may have removed it (then endActionTurn drops the hold taken),
    // or changed the list: look the action up again.
    if (element->currentActionSalvaged) return;
    element->currentAction = nullptr;
    unsigned index = ccArrayGetIndexOfObject(element->actions, action);
    if (index != NSNotFound) removeActionAtIndex(index, element);
}

// After an action's turn: the hold taken when it was removed during the
// turn is dropped.
void CCActionManager::endActionTurn(HashElement* element) {
    // This drops the retain taken when the action was removed during its own turn.
    if (element->currentActionSalvaged) element->currentAction->release();
    element->currentAction = nullptr;
    element->currentActionSalvaged = false;
}

// After a target's actions: a record emptied during its own turn goes now.
void CCActionManager::endTargetTurn(HashElement* element) {
    // A record that gained actions during its turn is kept; only one still empty is deleted.
    if (currentTargetSalvaged_ && (!element->actions || element->actions->num == 0)) deleteHashElement(element);
    currentTargetSalvaged_ = false;
}

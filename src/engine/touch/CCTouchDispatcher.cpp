/*
 * Routes the touches of each phase to registered handlers. Targeted handlers, kept sorted by
 * priority, are offered each touch alone; standard handlers then receive the touches no swallowing
 * targeted handler took. Registration changes asked for while isLocked() holds are queued in
 * pending_. applyPending applies them when dispatchDepth_, which counts nested touches calls,
 * falls back to zero, even when a callback throws. sharedDispatcher creates the one shared
 * instance on demand.
 */
#include "engine/touch/CCTouchDispatcher.h"

#include <algorithm>
#include <exception>
#include <mutex>

#include "platform/foundation/Exception.h"

namespace {
CCTouchDispatcher* gSharedDispatcher = nullptr;
std::mutex gSharedDispatcherLock;

// The standard and targeted operations of each phase.
void callStandard(CCStandardTouchDelegate* d, int phase, const TouchSet& touches, UIEvent* event) {
    switch (phase) {
        case kCCTouchBegan: d->ccTouchesBegan(touches, event); break;
        case kCCTouchMoved: d->ccTouchesMoved(touches, event); break;
        case kCCTouchEnded: d->ccTouchesEnded(touches, event); break;
        default: d->ccTouchesCancelled(touches, event); break;
    }
}

// Began has no case here, because dispatch asks that phase through ccTouchBegan.
void callTargeted(CCTargetedTouchDelegate* d, int phase, UITouch* touch, UIEvent* event) {
    switch (phase) {
        case kCCTouchMoved: d->ccTouchMoved(touch, event); break;
        case kCCTouchEnded: d->ccTouchEnded(touch, event); break;
        case kCCTouchCancelled: d->ccTouchCancelled(touch, event); break;
        default: break;
    }
}
}  // namespace

CCTouchDispatcher::CCTouchDispatcher() {
    // Construction fails while a shared dispatcher already exists.
    NS_ASSERT(gSharedDispatcher == nullptr, "Attempted to allocate a second instance of a singleton.");
}

CCTouchDispatcher::~CCTouchDispatcher() {
    // Clearing the shared pointer lets a later sharedDispatcher call create a new one.
    if (gSharedDispatcher == this) gSharedDispatcher = nullptr;
}

CCTouchDispatcher* CCTouchDispatcher::sharedDispatcher() {
    // The lock covers only the lazy creation here.
    std::lock_guard lock(gSharedDispatcherLock);
    if (!gSharedDispatcher) gSharedDispatcher = ns::make<CCTouchDispatcher>();
    return gSharedDispatcher;
}

bool CCTouchDispatcher::init() {
    targetedHandlers_.reserve(8);
    standardHandlers_.reserve(4);
    pending_.reserve(8);
    dispatchEvents_ = true;
    return true;
}

// ---- registration -------------------------------------------------------------------

void CCTouchDispatcher::addTargetedDelegate(CCTargetedTouchDelegate* delegate, int priority, bool swallowsTouches) {
    addHandler(CCTargetedTouchHandler::handlerWithDelegate(delegate, priority, swallowsTouches));
}

void CCTouchDispatcher::addStandardDelegate(CCStandardTouchDelegate* delegate, int priority) {
    addHandler(CCStandardTouchHandler::handlerWithDelegate(delegate, priority));
}

// Targeted and standard handlers go to separate lists, told apart by dynamic_cast.
void CCTouchDispatcher::addHandler(CCTouchHandler* handler) {
    if (isLocked()) {
        pending_.push_back({Pending::Kind::Add, handler, nullptr});
    } else if (auto* targeted = dynamic_cast<CCTargetedTouchHandler*>(handler)) {
        forceAddHandler(targeted, targetedHandlers_);
    } else {
        forceAddHandler(static_cast<CCStandardTouchHandler*>(handler), standardHandlers_);
    }
}

// index counts the handlers with a strictly lower priority value, so the list stays in ascending
// order and lower values are dispatched first. A newcomer goes ahead of handlers with equal
// priority: in [-1, 0, 0, 5] a new 0 lands at index 1. The whole list is checked before inserting,
// so a duplicate delegate throws and leaves the list unchanged. The check is per list, so one
// delegate can appear in both lists.
template <class H> void CCTouchDispatcher::forceAddHandler(H* handler, std::vector<ns::Ref<H>>& list) {
    std::size_t index = 0;
    for (const ns::Ref<H>& h : list) {
        if (h->priority() < handler->priority()) ++index;
        if (h->delegate() == handler->delegate())
            throw ns::Exception("NSInvalidArgumentException", "Delegate already added to touch dispatcher.");
    }
    list.insert(list.begin() + std::ptrdiff_t(index), ns::Ref<H>(handler));
}

void CCTouchDispatcher::removeDelegate(ns::Object* delegate) {
    // A null delegate is ignored.
    if (!delegate) return;
    if (isLocked())
        pending_.push_back({Pending::Kind::Remove, nullptr, delegate});
    else
        forceRemoveDelegate(delegate);
}

// At most one handler per list can match, because forceAddHandler refuses duplicates.
void CCTouchDispatcher::forceRemoveDelegate(ns::Object* delegate) {
    // The handler may hold the last reference to the delegate; keep it for the call.
    ns::Ref<ns::Object> keep(delegate);
    auto t = std::find_if(targetedHandlers_.begin(), targetedHandlers_.end(),
                          [delegate](const auto& h) { return h->delegate() == delegate; });
    if (t != targetedHandlers_.end()) targetedHandlers_.erase(t);
    auto s = std::find_if(standardHandlers_.begin(), standardHandlers_.end(),
                          [delegate](const auto& h) { return h->delegate() == delegate; });
    if (s != standardHandlers_.end()) standardHandlers_.erase(s);
}

void CCTouchDispatcher::removeAllDelegates() {
    if (isLocked())
        pending_.push_back({Pending::Kind::RemoveAll, nullptr, nullptr});
    else
        forceRemoveAllDelegates();
}

void CCTouchDispatcher::forceRemoveAllDelegates() {
    // Moved out first: a delegate's destructor may call back into the dispatcher.
    auto standard = std::move(standardHandlers_);
    standardHandlers_.clear();
    auto targeted = std::move(targetedHandlers_);
    targetedHandlers_.clear();
}

void CCTouchDispatcher::setPriority(int, ns::Object*) {
    // Always fails, so priorities stay as they were when each delegate was added.
    NS_ASSERT(false, "Set priority no implemented yet. Don't forget to report this bug!");
}

// ---- events -------------------------------------------------------------------------

void CCTouchDispatcher::touchesBegan(const TouchSet& t, UIEvent* e) {
    // While dispatchEvents_ is false, events are dropped.
    if (dispatchEvents_) touches(t, e, kCCTouchBegan);
}
void CCTouchDispatcher::touchesMoved(const TouchSet& t, UIEvent* e) {
    if (dispatchEvents_) touches(t, e, kCCTouchMoved);
}
void CCTouchDispatcher::touchesEnded(const TouchSet& t, UIEvent* e) {
    if (dispatchEvents_) touches(t, e, kCCTouchEnded);
}
void CCTouchDispatcher::touchesCancelled(const TouchSet& t, UIEvent* e) {
    if (dispatchEvents_) touches(t, e, kCCTouchCancelled);
}

void CCTouchDispatcher::touches(const TouchSet& set, UIEvent* event, int phase) {
    NS_ASSERT(phase >= 0 && phase <= 3, "Invalid idx value");
    // Keeps the dispatcher alive in case a callback drops its last reference.
    ns::Ref<CCTouchDispatcher> self(this);
    ++dispatchDepth_;
    try {
        dispatch(set, event, phase);
    } catch (...) {
        // A callback failed: the lists must not stay locked, and what it queued
        // is still applied (a second failure from the queue is dropped, the
        // first one goes on).
        if (--dispatchDepth_ == 0) {
            try {
                applyPending();
            } catch (...) {
            }
        }
        throw;
    }
    // Only the outermost dispatch applies the queue, so nested dispatches started from callbacks
    // leave it alone.
    if (--dispatchDepth_ == 0) applyPending();
}

void CCTouchDispatcher::dispatch(const TouchSet& set, UIEvent* event, int phase) {
    const int bit = 1 << phase;
    // A copy is needed only when both lists are non-empty, because swallowing may then remove
    // touches before the standard handlers run; otherwise they see set itself.
    const bool copy = !targetedHandlers_.empty() && !standardHandlers_.empty();
    TouchSet forStandard;
    if (copy) forStandard = set;
    const TouchSet& standardSet = copy ? forStandard : set;

    if (!targetedHandlers_.empty()) {
        for (UITouch* touch : set) {
            for (const ns::Ref<CCTargetedTouchHandler>& handler : targetedHandlers_) {
                bool claimed = false;
                // ccTouchBegan is asked of every handler reached, whatever its enabledSelectors.
                if (phase == kCCTouchBegan) {
                    claimed = handler->targetedDelegate()->ccTouchBegan(touch, event);
                    if (claimed) handler->claim(touch);
                } else if (handler->hasClaimed(touch)) {
                    claimed = true;
                    // Keep the touch alive: the callback may drop the last reference.
                    ns::Ref<UITouch> keep(touch);
                    // The phase bit gates only the callback. Ended and cancelled unclaim the touch
                    // even when the delegate skips those phases.
                    if (handler->enabledSelectors() & bit)
                        callTargeted(handler->targetedDelegate(), phase, touch, event);
                    if (phase == kCCTouchEnded || phase == kCCTouchCancelled) handler->unclaim(touch);
                }
                // A swallowing handler that has the touch stops it here, so lower-priority
                // targeted handlers and all standard handlers never see it. If handler A at -1
                // swallows and claims touch T in began, handler B at 0 gets no ccTouchBegan for T.
                if (claimed && handler->swallowsTouches()) {
                    if (copy) std::erase(forStandard, touch);
                    break;
                }
            }
        }
    }

    // Skipped when swallowing took every touch. Each standard handler with the phase bit set gets
    // the whole remaining set.
    if (!standardHandlers_.empty() && !standardSet.empty()) {
        for (const ns::Ref<CCStandardTouchHandler>& handler : standardHandlers_) {
            if (handler->enabledSelectors() & bit) callStandard(handler->standardDelegate(), phase, standardSet, event);
        }
    }
}

void CCTouchDispatcher::applyPending() {
    // Applied in the order the changes were asked for; a failed registration
    // does not stop the ones after it, and its error is raised at the end.
    std::exception_ptr failure;
    // Loops because applying entries can queue new ones. Each batch is moved out, so new entries
    // go to a fresh pending_.
    while (!pending_.empty()) {
        std::vector<Pending> work = std::move(pending_);
        pending_.clear();
        for (Pending& p : work) {
            try {
                switch (p.kind) {
                    case Pending::Kind::Add:
                        // Goes through addHandler, which queues the handler again if still locked,
                        // or throws for a duplicate delegate.
                        addHandler(p.handler.get());
                        break;
                    case Pending::Kind::Remove:
                        forceRemoveDelegate(p.delegate.get());
                        break;
                    case Pending::Kind::RemoveAll:
                        forceRemoveAllDelegates();
                        break;
                }
            } catch (...) {
                // Only the first error is kept; later ones are dropped.
                if (!failure) failure = std::current_exception();
            }
        }
    }
    if (failure) std::rethrow_exception(failure);
}
